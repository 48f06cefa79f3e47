// One Huffman table of a JPEG DHT segment (ITU-T T.81 B.2.4.2) with its codes generated as T.81
// Annex C does, shared by the lossless and the 12-bit decoders. Each decoder builds its own fast
// lookups from the codes (ForEachShortCode) and leaves the longer ones to FindLong.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace calyxa {

class TJPEGHuffmanCode {
public:
    static constexpr int kMaxSymbols = 256;

    // The 16 counts (BITS: codes of length 1 to 16) and their symbols (HUFFVAL), as many as the
    // counts add up to; the caller has checked that they are there and at most kMaxSymbols.
    // Generates the code of each symbol: consecutive within a length, doubled at each step to a
    // longer length (T.81 C.2, Figures C.1 and C.2).
    void Assign(const uint8_t* counts, const uint8_t* symbols);

    // More codes of some length than its bits hold (the generated codes overflow): a table T.81
    // does not allow; the codes that do not fit are never found.
    bool Overflows() const { return fOverflows; }
    int Size() const { return fSize; }
    int LongestLength() const { return fLongest; }
    uint8_t Symbol(int index) const { return fSymbols[static_cast<size_t>(index)]; }

    // f(first, count, length, symbol) for each code of at most `bits` bits, in the order of the
    // table: the values of the next `bits` bits that begin with the code are first .. first +
    // count - 1. Codes that overflow their length are left out.
    template <class F>
    void ForEachShortCode(unsigned bits, F f) const
    {
        for (int i = 0; i < fSize; ++i) {
            const unsigned length = fLengths[static_cast<size_t>(i)];
            if (length > bits)
                continue;
            const uint32_t first = fCodes[static_cast<size_t>(i)] << (bits - length);
            const uint32_t count = 1u << (bits - length);
            if (first + count > (1u << bits))
                continue;
            f(first, count, length, fSymbols[static_cast<size_t>(i)]);
        }
    }

    // T.81 F.2.2.3 (DECODE) from length `from` on: peek holds the next 16 bits at its bottom.
    // Returns length << 8 | symbol for the code of the shortest length that matches, 0 when no
    // code of length `from` to 16 does.
    uint32_t FindLong(uint32_t peek, int from) const;

private:
    std::array<uint8_t, 17> fCounts{};      // [l]: codes of length l
    std::array<uint16_t, 17> fFirstIndex{}; // [l]: index of the first code of length l
    std::array<uint32_t, 17> fFirstCode{};  // [l]: the code of that entry
    std::array<uint32_t, kMaxSymbols> fCodes{};
    std::array<uint8_t, kMaxSymbols> fLengths{};
    std::array<uint8_t, kMaxSymbols> fSymbols{};
    int fSize = 0;
    int fLongest = 0;
    bool fOverflows = false;
};

} // namespace calyxa

// A Modality or VOI lookup table (PS3.3 C.11.1.1.1, C.11.2.1.1): LUT Descriptor (entries, first
// value mapped, bits an entry) and LUT Data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace calyxa {

class TLookupTable {
public:
    // The table of a LUT Descriptor's three values and the LUT Data's bytes (in the data set's byte
    // order: bigEndian for explicit VR big endian). An entry count of 0 means 65536. Entries of 8
    // bits stand one a byte when the data holds exactly one byte an entry (rounded up to an even
    // length), otherwise one a 16-bit word like entries of 16 bits. Data shorter than the
    // descriptor says makes a table of the entries it holds. No table without data, with bits
    // outside 1 .. 16, or with entries above 65536.
    static std::optional<TLookupTable> Make(uint32_t entries, int32_t firstMapped, int bits,
                                            std::span<const uint8_t> data, bool bigEndian);

    size_t Entries() const { return fData.size(); }
    int32_t FirstMapped() const { return fFirst; }
    int Bits() const { return fBits; }
    // The largest output the descriptor's bits allow: 2^bits - 1.
    double MaxOutput() const { return static_cast<double>((uint32_t(1) << fBits) - 1); }
    // The entry of input x: the first entry below the first value mapped, the last above the last
    // (PS3.3 C.11.1.1.1); a fractional input takes the entry of the whole number below it.
    double operator()(double x) const;
    // The smallest and the largest entry.
    uint16_t Lowest() const { return fLowest; }
    uint16_t Highest() const { return fHighest; }

private:
    int32_t fFirst = 0;
    int fBits = 16;
    std::vector<uint16_t> fData;
    uint16_t fLowest = 0;
    uint16_t fHighest = 0;
};

} // namespace calyxa

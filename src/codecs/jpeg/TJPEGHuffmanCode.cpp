/*
 * Numbers the codes upwards within each length and keeps, per length, the first code and its
 * index, so that FindLong reaches a symbol by one subtraction instead of a search through the
 * table. Until Assign has run, FindLong returns 0.
 */
#include "TJPEGHuffmanCode.h"

namespace calyxa {

void TJPEGHuffmanCode::Assign(const uint8_t* counts, const uint8_t* symbols)
{
    *this = TJPEGHuffmanCode{};
    uint32_t code = 0;
    int index = 0;
    for (int l = 1; l <= 16; ++l) {
        fCounts[static_cast<size_t>(l)] = counts[l - 1];
        fFirstIndex[static_cast<size_t>(l)] = static_cast<uint16_t>(index);
        fFirstCode[static_cast<size_t>(l)] = code;
        for (int c = 0; c < counts[l - 1] && index < kMaxSymbols; ++c, ++index) {
            fCodes[static_cast<size_t>(index)] = code++;
            fLengths[static_cast<size_t>(index)] = static_cast<uint8_t>(l);
            fSymbols[static_cast<size_t>(index)] = symbols[index];
        }
        // code is now one past the last one given out, so equality still fits: at l = 2, four
        // codes leave 4 and pass, five leave 5 and do not.
        if (code > (uint32_t{1} << l))
            fOverflows = true; // the codes of this length do not fit in it
        if (counts[l - 1] != 0)
            fLongest = l;
        code <<= 1;
    }
    fSize = index;
}

uint32_t TJPEGHuffmanCode::FindLong(uint32_t peek, int from) const
{
    for (int l = from < 1 ? 1 : from; l <= fLongest; ++l) {
        const auto ul = static_cast<size_t>(l);
        const uint32_t code = (peek & 0xFFFF) >> (16 - l);
        if (fCounts[ul] != 0 && code >= fFirstCode[ul] && code - fFirstCode[ul] < fCounts[ul])
            return static_cast<uint32_t>(l) << 8 | fSymbols[fFirstIndex[ul] + (code - fFirstCode[ul])];
    }
    return 0;
}

} // namespace calyxa

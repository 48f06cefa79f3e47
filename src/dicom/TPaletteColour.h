// The red, green and blue lookup tables of a PALETTE COLOR image, read from its data set, and the
// lookup of an index value.
#pragma once

#include "TIEBitmap.h"
#include "TIEDICOMTags.h"

#include <array>
#include <cstdint>
#include <vector>

namespace calyxa {

class TPaletteColour {
public:
    // Reads the three tables from the tag list: each descriptor (entry count, 0 meaning 65536; the
    // first mapped index; 8 or 16 bits an entry) with its table data, or its segmented table data
    // when there is no plain one. signedIndices: the first mapped index is a signed number
    // (Pixel Representation 1). Returns false when a table is missing or holds no entry.
    bool Load(const TIEDICOMTags& tags, bool littleEndian, bool signedIndices);

    // The display colour of an index: each table's entry for it, the first entry below the first
    // mapped index and the last above the table's end, scaled to 8 bits.
    void Lookup(int64_t index, uint8_t& red, uint8_t& green, uint8_t& blue) const
    {
        red = Entry(0, index);
        green = Entry(1, index);
        blue = Entry(2, index);
    }

    // Replaces a buffer of indices (ie8g or ie16g, unsigned) by their colours (ie24RGB).
    void ToColour(TIEBitmap& indices) const;

    // Expands segmented table data (16-bit words: discrete, linear and indirect segments) into
    // at most maxEntries entries. Stops at the first segment that does not fit in the data.
    static std::vector<uint16_t> ExpandSegmented(const std::vector<uint16_t>& words, size_t maxEntries);

private:
    uint8_t Entry(int c, int64_t index) const
    {
        const std::vector<uint8_t>& t = fTable[static_cast<size_t>(c)];
        int64_t i = index - fFirst[static_cast<size_t>(c)];
        if (i < 0)
            i = 0;
        if (i >= static_cast<int64_t>(t.size()))
            i = static_cast<int64_t>(t.size()) - 1;
        return t[static_cast<size_t>(i)];
    }

    std::array<std::vector<uint8_t>, 3> fTable;
    std::array<int64_t, 3> fFirst = {0, 0, 0};
};

} // namespace calyxa

/*
 * Make validates the descriptor, unpacks the data into 16-bit entries and records their extremes;
 * the call operator then only turns an input into a clamped index.
 */
#include "TLookupTable.h"

#include <algorithm>
#include <cmath>

namespace calyxa {

std::optional<TLookupTable> TLookupTable::Make(uint32_t entries, int32_t firstMapped, int bits,
                                               std::span<const uint8_t> data, bool bigEndian)
{
    if (entries == 0)
        entries = 65536;
    if (entries > 65536 || bits < 1 || bits > 16 || data.empty())
        return std::nullopt;
    TLookupTable t;
    t.fFirst = firstMapped;
    t.fBits = bits;
    // With 255 entries of 8 bits, 255 or 256 bytes are read one an entry, while 510 bytes are read
    // as words.
    const bool bytes = bits <= 8 && (data.size() == entries || data.size() == entries + (entries & 1));
    const size_t have = bytes ? data.size() : data.size() / 2;
    // Drops the padding byte and any surplus data.
    const size_t n = std::min<size_t>(entries, have);
    if (n == 0)
        return std::nullopt;
    t.fData.resize(n);
    for (size_t i = 0; i < n; ++i) {
        if (bytes) {
            t.fData[i] = data[i];
        } else {
            const uint8_t a = data[2 * i];
            const uint8_t b = data[2 * i + 1];
            t.fData[i] = static_cast<uint16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
        }
    }
    const auto [lo, hi] = std::minmax_element(t.fData.begin(), t.fData.end());
    t.fLowest = *lo;
    t.fHighest = *hi;
    return t;
}

double TLookupTable::operator()(double x) const
{
    // With a first value of -1024, input -1000.5 floors to -1001 and takes entry 23.
    const double at = std::floor(x) - static_cast<double>(fFirst);
    if (!(at > 0)) // below the first value mapped, and NaN
        return fData.front();
    if (at >= static_cast<double>(fData.size() - 1))
        return fData.back();
    return fData[static_cast<size_t>(at)];
}

} // namespace calyxa

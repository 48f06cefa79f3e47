#include "JPEGUnstuffing.h"

#include <cstring>

namespace calyxa {

size_t UnstuffScan(const uint8_t* d, size_t size, size_t& pos, uint8_t* out, std::vector<size_t>& restarts,
                   TScanEnd end)
{
    const bool atMarker = end == TScanEnd::AtMarker;
    size_t r = pos, w = 0;
    while (r < size) {
        // The runs between FF bytes move as blocks.
        const auto* ff = static_cast<const uint8_t*>(std::memchr(d + r, 0xFF, size - r));
        const size_t run = ff ? static_cast<size_t>(ff - (d + r)) : size - r;
        std::memcpy(out + w, d + r, run);
        w += run;
        r += run;
        if (!ff)
            break;
        if (r + 1 >= size) { // FF as the very last byte
            if (!atMarker)
                out[w++] = 0xFF;
            r = size;
            break;
        }
        const uint8_t m = d[r + 1];
        if (m == 0x00) {
            out[w++] = 0xFF;
            r += 2;
        } else if (m >= 0xD0 && m <= 0xD7) {
            restarts.push_back(w);
            r += 2;
        } else if (atMarker ? m == 0xFF : m != 0xD9) {
            if (!atMarker)
                out[w++] = 0xFF; // the FF alone; the next byte is looked at afresh
            r += 1;
        } else {
            break; // the marker that ends the scan
        }
    }
    pos = r;
    return w;
}

} // namespace calyxa

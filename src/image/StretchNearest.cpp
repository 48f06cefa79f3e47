/*
 * Resizes a 24-bit picture by copying one source pixel to each destination pixel, without
 * blending. The column mapping is the same for every row, so it is worked out once as a table of
 * byte offsets, and the row loop then only finds its source row and copies three bytes a pixel.
 */
#include "StretchNearest.h"

#include "TScalerArgs.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace calyxa {

void StretchNearest(const TIEBitmap& src, TIEBitmap& dst)
{
    if (!TScalerArgs::Check(src, dst, "StretchNearest"))
        return;
    const int dw = dst.Width();
    const int dh = dst.Height();
    const int sw = src.Width();
    const int sh = src.Height();
    if (sw <= 0 || sh <= 0) {
        std::memset(dst.Memory(), 0, dst.DataSize());
        return;
    }
    if (&src == &dst)
        return; // the same size: every pixel maps onto itself

    // The source column of each destination column, as a byte offset in the row.
    std::vector<size_t> columns(static_cast<size_t>(dw));
    // The index stays below sw because 2x + 1 is less than 2 * dw. For sw = 5 and dw = 2 the
    // columns are 5 / 4 = 1 and 15 / 4 = 3, stored as offsets 3 and 9.
    for (int x = 0; x < dw; ++x)
        columns[static_cast<size_t>(x)] = 3
            * static_cast<size_t>((2 * static_cast<int64_t>(x) + 1) * sw / (2 * static_cast<int64_t>(dw)));
    for (int y = 0; y < dh; ++y) {
        const auto sy = static_cast<int>((2 * static_cast<int64_t>(y) + 1) * sh / (2 * static_cast<int64_t>(dh)));
        const uint8_t* in = src.Scanline(sy);
        uint8_t* out = dst.Scanline(y);
        for (int x = 0; x < dw; ++x, out += 3) {
            const uint8_t* p = in + columns[static_cast<size_t>(x)];
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
        }
    }
}

} // namespace calyxa

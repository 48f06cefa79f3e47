/*
 * Resizes a 24-bit picture by blending, for each destination pixel, the four source pixels around
 * a fixed-point position. Once the empty source and the shared buffer are dealt with, one pass
 * over dst advances fy per row and fx per pixel. The bits above the low 15 pick the source pixel,
 * and the low 15 become its blend weights.
 */
#include "ScaleBilinear.h"

#include "TScalerArgs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace calyxa {

void ScaleBilinear(const TIEBitmap& src, TIEBitmap& dst)
{
    if (!TScalerArgs::Check(src, dst, "ScaleBilinear"))
        return;
    const int dw = dst.Width();
    const int dh = dst.Height();
    const int sw = src.Width();
    const int sh = src.Height();
    if (sw <= 0 || sh <= 0) {
        std::memset(dst.Memory(), 0, dst.DataSize());
        return;
    }
    // Even at equal size pixels move (width 4 gives step 24576, so x = 1 samples column 0.75), so
    // the source must be copied before dst is overwritten.
    if (&src == &dst) {
        TIEBitmap copy;
        copy.Assign(src);
        ScaleBilinear(copy, dst);
        return;
    }

    constexpr int64_t kOne = 32768;
    constexpr int kShift = 15;
    // The source rows, top row first.
    std::vector<const uint8_t*> rows(static_cast<size_t>(sh));
    for (int y = 0; y < sh; ++y)
        rows[static_cast<size_t>(y)] = src.Scanline(y);

    // Dividing by dw keeps fx below sw - 1 whole pixels: sw = 5, dw = 2 gives 65536, so columns 0
    // and 2 are sampled.
    const int64_t step = (static_cast<int64_t>(sw - 1) * kOne) / dw;
    // A single column gives no step: its rows follow the heights instead.
    const int64_t rowStep = sw > 1 ? step : (static_cast<int64_t>(sh - 1) * kOne) / dh;
    const int lastRow = sh - 1;
    const int lastCol = sw - 1;

    int64_t fy = 0;
    for (int y = 0; y < dh; ++y, fy += rowStep) {
        const int iy = static_cast<int>(std::min<int64_t>(fy >> kShift, lastRow));
        const uint8_t* row0 = rows[static_cast<size_t>(iy)];
        const uint8_t* row1 = iy < lastRow ? rows[static_cast<size_t>(iy) + 1] : row0;
        const uint32_t wy = static_cast<uint32_t>(fy & (kOne - 1));
        const uint32_t wy1 = static_cast<uint32_t>(kOne) - wy;
        uint8_t* out = dst.Scanline(y);
        int64_t fx = 0;
        for (int x = 0; x < dw; ++x, fx += step, out += 3) {
            // ix + 1 stays within the row for every source at least two pixels wide; the
            // bounds keep a one-pixel-wide source to its only column.
            const int ix = static_cast<int>(std::min<int64_t>(fx >> kShift, lastCol));
            const int ix1 = std::min(ix + 1, lastCol);
            const uint32_t wx = static_cast<uint32_t>(fx & (kOne - 1));
            // Taking the other weights by subtraction makes the four add up to exactly 32768
            // despite truncation, so a blend cannot exceed 255. With wx = wy = 16384 each is 8192.
            const uint32_t w11 = (wx * wy) >> kShift;
            const uint32_t w10 = wy - w11;
            const uint32_t w01 = (wx * wy1) >> kShift;
            const uint32_t w00 = wy1 - w01;
            const uint8_t* p00 = row0 + 3 * static_cast<size_t>(ix);
            const uint8_t* p01 = row0 + 3 * static_cast<size_t>(ix1);
            const uint8_t* p10 = row1 + 3 * static_cast<size_t>(ix);
            const uint8_t* p11 = row1 + 3 * static_cast<size_t>(ix1);
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>((p00[c] * w00 + p01[c] * w01 + p10[c] * w10 + p11[c] * w11) >> kShift);
        }
    }
}

} // namespace calyxa

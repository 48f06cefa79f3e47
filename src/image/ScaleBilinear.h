// The integer bilinear scaler of the thumbnail display.
#pragma once

#include "TIEBitmap.h"

namespace calyxa {

// Scales the whole ie24RGB src into the whole ie24RGB dst, whose size is already set. Meant for
// shrinking into a size of (about) the same aspect ratio: positions are 15-bit fixed point
// (32768 is one pixel), one step for rows and columns alike, ((src width - 1) * 32768) div dst
// width; destination pixel (x, y) samples the source at (x * step, y * step), the row index
// lowered to the last row where it runs past it, and blends the four neighbours with weights
// that add up to 32768, truncating the result.
// Beyond that use, every size is safe: a source taller than any table, a destination larger
// than the source (it is enlarged by the same rule), a source one pixel wide (its rows are then
// stepped by the heights, ((src height - 1) * 32768) div dst height, as the widths give no step);
// positions are 64-bit. An empty dst is left alone; an empty src makes dst black; src and dst
// may be the same buffer. Raises EImageFormatError unless both are ie24RGB (or dst is empty).
// dst's alpha channel, if any, is left as it is.
void ScaleBilinear(const TIEBitmap& src, TIEBitmap& dst);

} // namespace calyxa

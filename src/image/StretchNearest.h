// A plain nearest-neighbour stretch, for pictures too small to blend.
#pragma once

#include "TIEBitmap.h"

namespace calyxa {

// Stretches the whole ie24RGB src over the whole ie24RGB dst, whose size is already set:
// destination pixel (x, y) takes the source pixel under its centre,
// ((2x + 1) * src width) div (2 * dst width), and the same for rows. An empty dst is left alone;
// an empty src makes dst black; src and dst may be the same buffer. Raises EImageFormatError
// unless both are ie24RGB (or dst is empty).
void StretchNearest(const TIEBitmap& src, TIEBitmap& dst);

} // namespace calyxa

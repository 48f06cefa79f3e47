// Resampling with a Lanczos filter of radius 3, for the thumbnails.
#pragma once

#include "TIEBitmap.h"

namespace calyxa {

// Resamples the whole ie24RGB src into the whole ie24RGB dst, whose size is already set, with
// the Lanczos-3 kernel L(t) = sinc(t) sinc(t / 3) for |t| < 3, 0 beyond. Pixel centres lie at
// i + 0.5: destination column x is centred on source position (x + 0.5) * s, s = src width /
// dst width. When shrinking (s > 1) the kernel is widened by s, so that it reaches 3 * s source
// pixels on each side and filters out what the smaller picture cannot hold; when enlarging it
// keeps its radius of 3. Source pixels outside the picture take no part and the weights are
// normalised to add up to 1. Rows are done the same way with the heights; the filter is applied
// across each row first, then down each column, in single-precision floating point, and each result is
// rounded and clamped to 0..255. The result is fully opaque: dst's alpha channel, if any, is set
// to 255. An empty dst is left alone; an empty src makes dst black; src and dst may be the same
// buffer. Raises EImageFormatError unless both are ie24RGB (or dst is empty); EOutOfMemory when
// the intermediate buffer (src height x dst width x 3 floats) exceeds TIEBitmap's allocation
// limit.
void ResampleLanczos3(const TIEBitmap& src, TIEBitmap& dst);

} // namespace calyxa

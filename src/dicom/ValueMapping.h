// The mapping of decoded samples to display values, in place in the context's image buffer:
// rescale, window and min/max stretch, and the inversion of MONOCHROME1. Every decoder of grey
// samples ends with it.
#pragma once

#include "TDICOMContext.h"
#include "TSampleBits.h"

#include <cstdint>
#include <span>

namespace calyxa {

// Rescale, window and min/max stretch, in place (16-bit grey; 8-bit over every sample).
void MapValues16(TDICOMContext& ctx);
void MapValues8(TDICOMContext& ctx);
// Samples wider than 16 bits (raw: the frame's samples as the data holds them, row by row) into
// the 16-bit buffer ctx.Bitmap: rescale and window as above, then the stretch of the smallest value
// to 0 and the largest to 65535 (all equal: 0, or the window's value when windowing).
void MapValues32(TDICOMContext& ctx, std::span<const uint32_t> raw, const TSampleBits& bits);
// Inverts every sample when the photometric interpretation is MONOCHROME1.
void InvertMonochrome1_16(TDICOMContext& ctx);
void InvertMonochrome1_8(TDICOMContext& ctx);

} // namespace calyxa

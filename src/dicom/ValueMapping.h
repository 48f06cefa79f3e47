// The mapping of decoded samples to display values, in place in the context's image buffer:
// rescale, window and min/max stretch, and the inversion of MONOCHROME1. Every decoder of grey
// samples ends with it.
#pragma once

#include "TDICOMContext.h"

namespace calyxa {

// Rescale, window and min/max stretch, in place (16-bit grey; 8-bit over every sample).
void MapValues16(TDICOMContext& ctx);
void MapValues8(TDICOMContext& ctx);
// Inverts every sample when the photometric interpretation is MONOCHROME1.
void InvertMonochrome1_16(TDICOMContext& ctx);
void InvertMonochrome1_8(TDICOMContext& ctx);

} // namespace calyxa

// The mapping of decoded samples to display values, in place in the read's image buffer, by the
// frame's grey pipeline (out.Grey: modality, VOI, the stretch over the full range) and the
// presentation's inversion (MONOCHROME1, Presentation LUT Shape INVERSE). Every decoder of grey
// samples ends with it.
#pragma once

#include "TImageDescription.h"
#include "TReadOutput.h"
#include "TSampleBits.h"

#include <cstdint>
#include <span>

namespace calyxa {

// Modality, VOI and the stretch, in place (16-bit grey; 8-bit over every sample).
void MapValues16(const TImageDescription& image, TReadOutput& out);
void MapValues8(const TImageDescription& image, TReadOutput& out);
// Samples wider than 16 bits (raw: the frame's samples as the data holds them, row by row) into
// the 16-bit buffer out.Bitmap, mapped as above.
void MapValues32(const TImageDescription& image, TReadOutput& out, std::span<const uint32_t> raw,
                 const TSampleBits& bits);
// Inverts every sample for MONOCHROME1 or Presentation LUT Shape INVERSE.
void InvertMonochrome1_16(const TImageDescription& image, TReadOutput& out);
void InvertMonochrome1_8(const TImageDescription& image, TReadOutput& out);

} // namespace calyxa

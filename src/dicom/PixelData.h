// Pixel data: the native/encapsulated test, the choice of decoder, native decoding and the
// mapping of stored values to display values.
#pragma once

#include "TDICOMContext.h"

namespace calyxa {

// Decodes one frame of the pixel data value at the stream's position into ctx.Bitmap.
void ReadPixelData(TDICOMContext& ctx);

// Native decoding of one frame from the stream's position (the first frame of native data, or
// the first data byte of a fragment for transfer syntaxes without a decoder of their own),
// followed by the mapping its format calls for.
void DecodeNativePixelData(TDICOMContext& ctx);

// Rescale, window and min/max stretch, in place (16-bit grey; 8-bit over every sample).
void MapValues16(TDICOMContext& ctx);
void MapValues8(TDICOMContext& ctx);
// Inverts every sample when the photometric interpretation is MONOCHROME1.
void InvertMonochrome1_16(TDICOMContext& ctx);
void InvertMonochrome1_8(TDICOMContext& ctx);

} // namespace calyxa

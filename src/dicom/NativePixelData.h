// Native (uncompressed) pixel data: one frame read from the stream's position into the image
// buffer, followed by the mapping its format calls for.
#pragma once

#include "TDICOMContext.h"

namespace calyxa {

// Decodes one frame from the stream's position (the first frame of native data, or the first data
// byte of a fragment for transfer syntaxes without a decoder of their own). Grey up to 16 bits and
// colour up to 8 bits, interleaved or planar; every other layout is left undecoded (status
// UnsupportedLayout). Data missing at the end repeats the last sample read.
void DecodeNativePixelData(TDICOMContext& ctx);

} // namespace calyxa

// Native (uncompressed) pixel data: one frame read from the stream's position into the image
// buffer, followed by the mapping its format calls for.
#pragma once

#include "TImageRead.h"

namespace calyxa {

// Decodes one frame from the stream's position (the value's first byte, or the first data byte of
// a fragment for transfer syntaxes without a decoder of their own). Of a multi-frame value the
// frame IOParams->ImageIndex selects (clamped to the frames there are); a frame that begins past
// the value's end fails (CutShort). Grey of 1, 8, 16 and 32 bits allocated, colour of 8,
// 16 and 32, interleaved or planar, RGB, YBR_FULL, YBR_FULL_422 and palette colour; the value is
// the Bits Stored bits ending at High Bit. Every other layout is left undecoded (status
// UnsupportedLayout). Data missing at the end repeats the last sample read. selectFrame false:
// the stream already stands at the frame (a fragment of encapsulated data).
void DecodeNativePixelData(TImageRead& ctx, bool selectFrame = true);

} // namespace calyxa

// JPEG XL pixel data (lossless, JPEG recompression, lossy) through libjxl.
#pragma once

#include "TDICOMContext.h"

#include <cstdint>
#include <span>

namespace calyxa {

// Decodes the JPEG XL codestream (or container) of one frame into ctx.Bitmap, mapped as native
// samples of the image's own size and bit depth: grey or colour (an alpha channel is dropped),
// up to 16 bits a sample. A signed data set's samples are taken as two's complement numbers of
// that depth. The basic info is checked before pixels are allocated, and every allocation libjxl
// makes is counted against the image buffer's allocation limit: past it the decode stops with
// EOutOfMemory (TooLarge). A stream libjxl refuses sets Aborting: CutShort when it ends too soon,
// Corrupt otherwise; floating-point samples and other layouts give UnsupportedLayout.
void DecodeJPEGXLFrame(TDICOMContext& ctx, std::span<const uint8_t> frame);

} // namespace calyxa

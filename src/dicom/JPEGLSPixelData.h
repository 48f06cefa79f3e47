// JPEG-LS pixel data (lossless and near-lossless) through CharLS.
#pragma once

#include "TDICOMContext.h"

#include <cstdint>
#include <span>

namespace calyxa {

// Decodes the JPEG-LS stream of one frame (its fragments joined) into ctx.Bitmap, mapped as
// native samples of the stream's own size, components and precision (2 to 16 bits; one or three
// components, interleaved by none, line or sample). A signed data set's samples are taken as two's
// complement numbers of that precision. The frame header is checked before any allocation: other
// layouts give UnsupportedLayout, a size above the allocation limit EOutOfMemory (TooLarge). A
// stream CharLS refuses sets Aborting: CutShort when it ends too soon, Corrupt otherwise.
void DecodeJPEGLSFrame(TDICOMContext& ctx, std::span<const uint8_t> frame);

} // namespace calyxa

// JPEG-LS frames (PS3.5 8.2.3, lossless and near-lossless) through CharLS.
#pragma once

#include "TFrameCodec.h"

#include <cstdint>
#include <span>

namespace calyxa {

// Decodes the JPEG-LS stream of one frame (its fragments joined) into out: the stream's own size,
// components and precision (2 to 16 bits; one or three components, interleaved by none, line or
// sample). With Pixel Representation 1 the samples are taken as two's complement numbers of that
// precision. The frame header is checked before any allocation: other layouts give
// UnsupportedLayout, a frame other than the description's Corrupt, a size above the allocation
// limit EOutOfMemory. A stream CharLS refuses: CutShort when it ends too soon, Corrupt otherwise.
TCodecStatus DecodeJPEGLSFrame(std::span<const uint8_t> frame, const TFrameDescription& description,
                               TDecodedFrame& out);

} // namespace calyxa

// JPEG XL frames (lossless, JPEG recompression, lossy) through libjxl.
#pragma once

#include "TFrameCodec.h"

#include <cstdint>
#include <span>

namespace calyxa {

// Decodes the JPEG XL codestream (or container) of one frame into out, at the image's own size and
// bit depth: grey or colour (an alpha channel is dropped, colour comes out as RGB), up to 16 bits a
// sample. With Pixel Representation 1 the samples are taken as two's complement numbers of that
// depth. The basic info is checked before pixels are allocated (a size other than the
// description's: Corrupt), and every allocation libjxl makes is counted against the image buffer's
// allocation limit: past it the decode stops with EOutOfMemory. A stream libjxl refuses: CutShort
// when it ends too soon, Corrupt otherwise; floating-point samples and other layouts give
// UnsupportedLayout.
TCodecStatus DecodeJPEGXLFrame(std::span<const uint8_t> frame, const TFrameDescription& description,
                               TDecodedFrame& out);

} // namespace calyxa

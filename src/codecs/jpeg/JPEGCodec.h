// The JPEG family of the transfer syntaxes of PS3.5 8.2.1 (ITU-T T.81): baseline and 8-bit extended
// JPEG through libjpeg, 12-bit extended JPEG and lossless JPEG by decoders of our own. Each takes
// the frame's JPEG stream (its fragments joined) from its start-of-image marker; the decoder stops
// at the end of the image.
#pragma once

#include "TFrameCodec.h"

#include <cstdint>
#include <span>

namespace calyxa {

// Baseline (process 1): out gets the JPEG's own size (which need not be the description's), one
// component of 8 bits, or three as red, green, blue (YCbCr converted; the description's Photometric
// Interpretation says how samples without a colour marker are coded). A stream libjpeg refuses:
// Corrupt.
TCodecStatus DecodeBaselineJPEGFrame(std::span<const uint8_t> frame, const TFrameDescription& description,
                                     TDecodedFrame& out);

// Extended (processes 2 and 4): a frame of precision 12 by the 12-bit decoder (ExtendedJPEG.h) into
// 16-bit words of 12 bits, two's complement numbers sign-extended when the description's Pixel
// Representation is 1; three components as red, green, blue. Any other precision as baseline.
// The 12-bit frame must match the description (Corrupt otherwise); one or three components only.
TCodecStatus DecodeExtendedJPEGFrame(std::span<const uint8_t> frame, const TFrameDescription& description,
                                     TDecodedFrame& out);

// Lossless (processes 14 and 14 SV1) by the lossless decoder (LosslessJPEG.h): grey of up to 8 bits
// stored into bytes, of 9 to 16 into 16-bit words, colour of up to 8 bits into three bytes (by the
// description's Bits Stored; other layouts UnsupportedLayout); samples as the stream codes them
// (Precision 8 or 16, the word), not sign-extended. A frame of another process: UnsupportedLayout.
TCodecStatus DecodeLosslessJPEGFrame(std::span<const uint8_t> frame, const TFrameDescription& description,
                                     TDecodedFrame& out);

} // namespace calyxa

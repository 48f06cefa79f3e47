// High-Throughput JPEG 2000 frames (transfer syntaxes 1.2.840.10008.1.2.4.201, .202 and .203,
// PS3.5 8.2.14) through OpenJPH.
#pragma once

#include "TFrameCodec.h"

#include <cstdint>
#include <span>

namespace calyxa {

// Decodes the HTJ2K codestream of one frame (its fragments joined) into out, at the codestream's
// precision; Pixel Representation decides the signedness. The main header is checked before
// OpenJPH sees the data: a bare codestream (a JP2 or JPH file gives UnsupportedLayout), one or
// three components of 1 to 16 bits without subsampling (else UnsupportedLayout), at most 65535
// tiles and the description's Rows, Columns and Samples per Pixel (else Corrupt), within the
// image buffer's allocation limit (else EOutOfMemory); a tile-part that runs past the data, or a
// codestream without its end marker, gives CutShort. OpenJPH decodes in a helper process
// (THTJ2KWorkerPool; without one, a forked child, ChildProcessCall): a stream it refuses, or one
// that ends or hangs the helper, gives Corrupt. Three
// components come out as RGB, the colour transform (YBR_RCT, YBR_ICT) undone by the decoder. With
// a preview reduction in the description only the resolution levels that size needs are decoded.
TCodecStatus DecodeHTJ2KFrame(std::span<const uint8_t> frame, const TFrameDescription& description, TDecodedFrame& out);

} // namespace calyxa

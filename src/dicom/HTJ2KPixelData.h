// High-Throughput JPEG 2000 pixel data (transfer syntaxes 1.2.840.10008.1.2.4.201, .202 and .203,
// PS3.5 8.2.14) through OpenJPH.
#pragma once

#include "TDICOMContext.h"

#include <cstdint>
#include <span>

namespace calyxa {

// Decodes the HTJ2K codestream of one frame (its fragments joined) into ctx.Bitmap, mapped as
// native samples of the codestream's precision; Pixel Representation decides their signedness.
// The main header is checked before OpenJPH sees the data: a bare codestream (a JP2 or JPH file
// gives UnsupportedLayout), one or three components of 1 to 16 bits without subsampling (else
// UnsupportedLayout), at most 65535 tiles (else Corrupt), a size that is the data set's Rows,
// Columns and Samples per Pixel (else Corrupt) and within the image buffer's allocation limit
// (else EOutOfMemory, TooLarge); a tile-part that runs past the data, or a codestream without its end
// marker, sets Aborting with CutShort. OpenJPH decodes in a child process (ChildProcessCall): a
// stream it refuses, or one that ends the child, sets Aborting with Corrupt. Three components come out as RGB, the colour
// transform (YBR_RCT, YBR_ICT) undone by the decoder. With a preview size asked for
// (IOParams->PreviewSize) only the resolution levels that size needs are decoded.
void DecodeHTJ2KFrame(TDICOMContext& ctx, std::span<const uint8_t> frame);

} // namespace calyxa

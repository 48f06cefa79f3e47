// JPEG 2000 frames (PS3.5 8.2.4: J2K codestreams, and JP2 files some writers wrap them in)
// through OpenJPEG.
#pragma once

#include "TFrameCodec.h"

#include <cstdint>
#include <span>

namespace calyxa {

// Decodes the JPEG 2000 codestream of one frame (its fragments joined) into out, at the
// codestream's own precision; Pixel Representation decides the signedness. Three components come out as
// RGB; a reversible or irreversible colour transform (YBR_RCT, YBR_ICT) is undone by the decoder.
// The main header is checked before OpenJPEG sees the data: one or three components of 1 to 16
// bits without subsampling (others: UnsupportedLayout), at most 65535 tiles and the description's
// size and samples (else Corrupt), and the decode's memory within the image buffer's allocation
// limit (else EOutOfMemory). A stream OpenJPEG refuses: CutShort when the codestream has no end
// marker, Corrupt otherwise. With a preview reduction in the description only the resolution
// levels that size needs are decoded.
TCodecStatus DecodeJPEG2000Frame(std::span<const uint8_t> frame, const TFrameDescription& description,
                                 TDecodedFrame& out);

} // namespace calyxa

// JPEG 2000 pixel data (J2K codestreams and JP2 files) through OpenJPEG.
#pragma once

#include "TDICOMContext.h"

#include <cstdint>
#include <span>

namespace calyxa {

// Decodes the JPEG 2000 codestream of one frame (its fragments joined) into ctx.Bitmap, mapped
// as native samples of the codestream's own size, components, precision and signedness: where
// these disagree with the data set (Rows, Columns, Bits Stored, Pixel Representation) the
// codestream holds, since what was encoded is what the pixels are. Three components come out as
// RGB; a reversible or irreversible colour transform (YBR_RCT, YBR_ICT) is undone by the decoder.
// The main header is checked before OpenJPEG sees the data: one or three components of 1 to 16
// bits without subsampling (others: UnsupportedLayout), at most 65535 tiles (else Corrupt), and
// the decode's memory within the image buffer's allocation limit (else EOutOfMemory, TooLarge).
// A stream OpenJPEG refuses sets Aborting: CutShort when the codestream has no end marker,
// Corrupt otherwise. With a preview size asked for (IOParams->PreviewSize) only the resolution
// levels that size needs are decoded.
void DecodeJPEG2000Frame(TDICOMContext& ctx, std::span<const uint8_t> frame);

} // namespace calyxa

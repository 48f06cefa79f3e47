// Pixel data: the one place that tells native from encapsulated data, finds the selected frame and
// hands it to the decoder the decoder table names for it (TPixelDecoder.h). The decoders
// and the value mapping know nothing of this choice.
#pragma once

#include "TImageRead.h"

namespace calyxa {

// Decodes one frame of the pixel data value at the stream's position into ctx.Output.Bitmap. An
// encapsulated value (one that begins with an item tag) goes through ReadEncapsulatedPixelData;
// any other is decoded from its first byte by the decoder of the transfer syntax. Sets the
// status of a frame the reader does not decode (UnsupportedLayout) or that has no pixels
// (NotAnImage), or why the decode failed (CutShort, Corrupt).
void ReadPixelData(TImageRead& ctx);

// Entered after the first item tag (FFFE,E000) has been read: finds the selected frame's
// first fragment through the basic offset table (PS3.5 A.4, Tables A.4-1 and A.4-2; clamping
// IOParams->ImageIndex to the frames there are) and decodes it by the transfer syntax. Without a
// table the frame is found by walking the items (FindFrameWithoutOffsetTable), else frame 0 shows
// and ImageIndex becomes 0.
// When no item tag stands where the fragment should begin, fails (CutShort when the data ends
// there, Corrupt otherwise) and decodes nothing. The JPEG decoders read on through the
// frame's further fragments; RLE stays within the first.
void ReadEncapsulatedPixelData(TImageRead& ctx);

// Decodes one frame with the decoder of the transfer syntax (an unknown syntax: native), from the
// stream's position: the first data byte of the selected
// fragment, or the first byte of a value that is not encapsulated. A compression the reader has
// no decoder for is read as native samples, with the status UnsupportedLayout.
void DecodeFrameByTransferSyntax(TImageRead& ctx);

} // namespace calyxa

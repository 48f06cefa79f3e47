// Encapsulated pixel data: locating a frame's first fragment, RLE, baseline JPEG, lossless JPEG.
#pragma once

#include "TDICOMContext.h"
#include "TStream.h"

#include <cstdint>
#include <span>

namespace calyxa {

// Entered after the first item tag (FFFE,E000) has been read: finds the selected frame's
// first fragment through the basic offset table (clamping IOParams->ImageIndex to the frames
// there are) and decodes it by the transfer syntax. Without a table the next item is frame 0.
// When no item tag stands where the fragment should begin, sets Aborting and decodes nothing.
// The JPEG decoders read on through the frame's further fragments; RLE stays within the first.
void ReadEncapsulatedPixelData(TDICOMContext& ctx);

// Decodes one frame with the decoder of the transfer syntax (baseline JPEG, lossless JPEG, RLE,
// anything else native), from the stream's position: the first data byte of the selected
// fragment, or the first byte of a value that is not encapsulated.
void DecodeFrameByTransferSyntax(TDICOMContext& ctx);

// Decodes PackBits runs from the stream's position into out until at least n bytes are out or
// the stream ends. Never writes past out's end. Leaves the stream after the last byte used.
void DecodeRLESegment(TStream& stream, std::span<uint8_t> out, int64_t n);

} // namespace calyxa

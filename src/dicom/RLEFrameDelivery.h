// The reader's side of RLE frames (PS3.5 Annex G): the byte planes the RLE codec decoded put
// together into the image buffer and mapped as RLE samples are (SampleSources.h).
#pragma once

#include "TImageRead.h"
#include "TDecodedFrame.h"

namespace calyxa {

// Whether an RLE frame of this layout goes into ctx.Output.Bitmap as the codec writes it: 8-bit grey of
// ctx's size, whose one plane is the buffer's samples (a frame in the codec's lent memory,
// InLentMemory, is in the buffer already).
bool RLEFrameTakenInPlace(const TImageRead& ctx, const TDecodedFrame& layout);

// frame holds the RLE codec's byte planes of ctx's Width x Height pixels (one plane for each byte
// of each sample, most significant first, PS3.5 G.2). Grey of 8, 16 and 32 bits allocated, RGB,
// YBR_FULL and palette colour are put into ctx.Output.Bitmap and mapped; a layout the reader does not show
// gives the status UnsupportedLayout and leaves the buffer alone.
void DeliverRLEFrame(TImageRead& ctx, const TDecodedFrame& frame);

} // namespace calyxa

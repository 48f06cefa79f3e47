// The reader's side of the JPEG family (PS3.5 8.2.1): the samples the JPEG codecs decoded put into
// the image buffer and mapped as JPEG samples are (SampleSources.h).
#pragma once

#include "TImageRead.h"
#include "TDecodedFrame.h"

namespace calyxa {

// Whether a JPEG frame of this layout goes into ctx.Output.Bitmap as the codec writes it: grey of 8 or 16
// bits, which both deliveries store as it is (a frame in the codec's lent memory, InLentMemory, is
// in the buffer already).
bool JPEGFrameTakenInPlace(const TImageRead& ctx, const TDecodedFrame& layout);

// Baseline and extended JPEG: the frame at its own size (which need not be the data set's); grey
// mapped (JPEGGrey8, or JPEGGrey16 for 12 bits) when the data set has one sample a pixel, colour
// as red, green, blue of 8 bits (12-bit samples by their top 8 bits), unmapped.
void DeliverJPEGFrame(TImageRead& ctx, const TDecodedFrame& frame);

// Lossless JPEG: palette colour indices shown through the palette's tables; signed grey samples of
// fewer bits than their word extended from Bits Stored bits; grey mapped (JPEGGrey8 or JPEGGrey16);
// colour unmapped.
void DeliverLosslessJPEGFrame(TImageRead& ctx, const TDecodedFrame& frame);

} // namespace calyxa

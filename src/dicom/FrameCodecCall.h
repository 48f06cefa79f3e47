// The reader's side of the codec interface: the frame's description made from the image's
// description, the codec called on the frame's bytes, its status taken as the read's and its samples
// handed on as native samples.
#pragma once

#include "TImageRead.h"
#include "TDecodedFrame.h"
#include "TFrameCodec.h"
#include "TFrameDescription.h"
#include "TImageDescription.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace calyxa {

// How the reader shows the decoded frames of a coding that it does not take as native samples.
struct TFrameDelivery {
    // Puts a decoded frame into ctx.Output.Bitmap and maps it; nullptr: as native samples
    // (DeliverDecodedFrame). A frame InLentMemory is in ctx.Output.Bitmap already.
    void (*Deliver)(TImageRead& ctx, const TDecodedFrame& frame) = nullptr;
    // Whether Deliver takes a frame of this layout (its size, components, precision, planes) in
    // ctx.Output.Bitmap as the codec wrote it, grey of 8 or 16 bits: the codec then decodes into the image
    // buffer itself. nullptr: never.
    bool (*TakesInPlace)(const TImageRead& ctx, const TDecodedFrame& layout) = nullptr;
    // The frame is its first fragment alone (RLE, PS3.5 A.4.2), not its fragments joined.
    bool FirstFragmentOnly = false;
};

// The delivery of the frames of the transfer syntax uid: the RLE and JPEG codings' own, an empty
// one (native samples) for every other.
TFrameDelivery FrameDeliveryOf(std::string_view uid);

// The description of the selected frame a codec gets: the image's Rows, Columns and sample layout,
// and the preview reduction the caller's preview size allows (PreviewReduction; previewSize 0: the
// full image).
TFrameDescription FrameDescriptionOf(const TImageDescription& image, int previewSize);

// The read's status for a codec's.
TReadStatus ReadStatusOf(TCodecStatus status);

// Decodes frame with codec and puts the result into ctx.Output.Bitmap by the delivery of ctx's transfer
// syntax (FrameDeliveryOf; DeliverDecodedFrame when it has none). The codec decodes into
// ctx.Output.Bitmap itself when the delivery takes its layout in place, otherwise into memory of
// its own; a decode that does not end Done leaves no half-written picture (ctx.Output.Bitmap
// emptied, when the codec had it). This is the one place where a codec's status becomes the
// read's: UnsupportedLayout, CutShort and Corrupt become the read's status (the last two a failed
// decode).
// EOutOfMemory from the codec passes on to the reader, which reports TooLarge.
void DecodeWithCodec(TImageRead& ctx, const TFrameCodec& codec, std::span<const uint8_t> frame);

// Puts the frame into ctx.Output.Bitmap through the native decoder, the frame's own size, layout,
// precision and signedness (not the data set's) taking the place of the data set's; the status
// the native decoder gives (a layout it does not take: UnsupportedLayout) becomes ctx's.
void DeliverDecodedFrame(TImageRead& ctx, const TDecodedFrame& frame);

// The size a decoder may deliver instead of the full one when the caller asked for a preview of
// previewSize (IOParams->PreviewSize): the smallest power-of-two reduction of width x height, by at
// most maxFactor halvings, that still covers the fit of the full size into the preview box. 0
// without a preview request (previewSize 0 or less).
int PreviewReduction(int previewSize, int width, int height, int maxFactor);

} // namespace calyxa

#include "PixelData.h"

#include "ByteOrder.h"
#include "CodecRegistry.h"
#include "FrameBytes.h"
#include "FrameCodecCall.h"
#include "NativePixelData.h"
#include "TFrameLocation.h"
#include "TPixelDecoder.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace calyxa {

namespace {

// Reads a little-endian 32-bit number; bytes past the end of the stream read as zero.
uint32_t ReadU32(TStream& s)
{
    uint8_t b[4] = {0, 0, 0, 0};
    s.Read(b, 4);
    return LoadLE32(b);
}

// Decodes the frame whose data starts at the stream's position and is firstLength bytes long
// (a fragment, or the rest of a value that is not encapsulated) with the decoder of the transfer
// syntax; an encapsulated frame's further fragments follow it.
void ChooseDecoder(TImageRead& ctx, int64_t firstLength, bool encapsulated, int64_t frameEnd)
{
    const TPixelDecoder decoder = PixelDecoderOf(ctx.Source.TransferSyntax);
    if (!decoder.Exists() || decoder.Value) {
        // Encapsulated data stands at its frame already.
        DecodeNativePixelData(ctx, !encapsulated);
        // A compression without a decoder: the buffer gets what the reader has always shown for
        // it, the compressed bytes taken as samples.
        if (!decoder.Exists())
            ctx.SetStatus(TReadStatus::UnsupportedLayout);
        return;
    }
    if (!ctx.Output.Bitmap)
        return;
    const TFrameCodec* codec = FindFrameCodec(ctx.Source.TransferSyntax);
    if (!codec) { // a row that names a codec the registry lacks
        ctx.SetStatus(TReadStatus::UnsupportedLayout);
        return;
    }
    const bool firstFragmentOnly = FrameDeliveryOf(ctx.Source.TransferSyntax).FirstFragmentOnly;
    const std::vector<uint8_t> frame = GatherFrameBytes(*ctx.Source.Stream, firstLength, encapsulated, frameEnd,
                                                        ctx.Image.NumberOfFrames > 1, firstFragmentOnly);
    DecodeWithCodec(ctx, *codec, frame);
}

void DecodeFrame(TImageRead& ctx, int64_t firstLength, bool encapsulated, int64_t frameEnd = -1)
{
    ChooseDecoder(ctx, firstLength, encapsulated, frameEnd);
    // A frame of no pixels (Rows or Columns of 0) is no image either.
    if (ctx.Status == TReadStatus::Done && ctx.Output.Bitmap && ctx.Output.Bitmap->IsEmpty())
        ctx.SetStatus(TReadStatus::NotAnImage);
}

} // namespace

void ReadPixelData(TImageRead& ctx)
{
    TStream& s = *ctx.Source.Stream;
    const int64_t start = s.Position();
    uint8_t item[4] = {0, 0, 0, 0};
    if (s.Read(item, 4) == 4 && IsItemTag(item)) {
        ReadEncapsulatedPixelData(ctx);
    } else {
        s.SetPosition(start);
        // A compressed transfer syntax whose value is not encapsulated: its decoder reads from
        // the first byte of the value.
        DecodeFrameByTransferSyntax(ctx);
    }
}

void ReadEncapsulatedPixelData(TImageRead& ctx)
{
    if (!ctx.Source.Stream)
        return;
    const uint32_t tableLength = ReadU32(*ctx.Source.Stream);
    const std::optional<int> wanted = ctx.Output.IOParams ? std::optional<int>(ctx.Output.IOParams->ImageIndex)
                                                          : std::optional<int>();
    const TFrameLocation frame = TFrameLocation::Find(*ctx.Source.Stream, tableLength, ctx.Image.NumberOfFrames,
                                                      wanted);
    // The index names the frame shown.
    if (ctx.Output.IOParams && frame.Shown)
        ctx.Output.IOParams->ImageIndex = *frame.Shown;
    if (frame.Located != TReadStatus::Done) {
        ctx.SetStatus(frame.Located);
        return;
    }
    const uint32_t fragmentLength = ReadU32(*ctx.Source.Stream);
    DecodeFrame(ctx, fragmentLength, true, frame.End);
}

void DecodeFrameByTransferSyntax(TImageRead& ctx)
{
    if (!ctx.Source.Stream)
        return;
    DecodeFrame(ctx, std::max<int64_t>(ctx.Source.Stream->Size() - ctx.Source.Stream->Position(), 0), false);
}

} // namespace calyxa

#include "PixelData.h"

#include "BaselineJPEGPixelData.h"
#include "ByteOrder.h"
#include "ExtendedJPEGPixelData.h"
#include "FrameWithoutOffsetTable.h"
#include "LosslessJPEGPixelData.h"
#include "NativePixelData.h"
#include "RLEPixelData.h"
#include "TFragmentStream.h"
#include "TransferSyntax.h"

#include <algorithm>
#include <cstdint>

namespace calyxa {

namespace {

bool IsItemTag(const uint8_t tag[4]) { return tag[0] == 0xFE && tag[1] == 0xFF && tag[2] == 0x00 && tag[3] == 0xE0; }

// Reads a little-endian 32-bit number; bytes past the end of the stream read as zero.
uint32_t ReadU32(TStream& s)
{
    uint8_t b[4] = {0, 0, 0, 0};
    s.Read(b, 4);
    return LoadLE32(b);
}

// The stream stands after the length of the first item (the basic offset table). Moves it to
// the item tag of the selected frame's first fragment and reads that tag. Returns Done when it
// is an item tag, CutShort when the data ends before a whole tag, Corrupt for anything else.
// Only the table entry of the selected frame is read, and only when it lies within the table,
// within FrameCount entries and within the stream.
TReadStatus LocateFrame(TDICOMContext& ctx, uint32_t tableLength)
{
    TStream& s = *ctx.Stream;
    if (tableLength != 0) {
        const int64_t tableStart = s.Position();
        const int64_t available = std::max<int64_t>(s.Size() - tableStart, 0);
        const int64_t entries = std::min<int64_t>(
            {std::max<int64_t>(ctx.FrameCount, 0), tableLength / 4, available / 4});
        int64_t index = 0;
        if (ctx.IOParams) {
            // Clamped to the frames there are: a larger index shows the last frame, a negative
            // one (or a frame count of 0) frame 0; the index then names the frame shown.
            const int clamped = std::max(std::min(ctx.IOParams->ImageIndex, ctx.FrameCount - 1), 0);
            ctx.IOParams->ImageIndex = clamped;
            index = clamped;
        }
        uint32_t offset = 0; // no entry for the frame: the item after the table
        if (index < entries) {
            s.SetPosition(tableStart + 4 * index);
            offset = ReadU32(s);
        }
        s.SetPosition(tableStart + static_cast<int64_t>(tableLength) + static_cast<int64_t>(offset));
    } else if (ctx.IOParams && ctx.FrameCount > 1) {
        // No table: the frame found by its items, else frame 0; the index names the frame shown.
        const int index = std::max(std::min(ctx.IOParams->ImageIndex, ctx.FrameCount - 1), 0);
        const int64_t at = index > 0 ? FindFrameWithoutOffsetTable(s, ctx.FrameCount, index) : -1;
        ctx.IOParams->ImageIndex = at >= 0 ? index : 0;
        if (at >= 0)
            s.SetPosition(at);
    }
    uint8_t tag[4] = {0, 0, 0, 0};
    if (s.Read(tag, 4) != 4)
        return TReadStatus::CutShort;
    return IsItemTag(tag) ? TReadStatus::Done : TReadStatus::Corrupt;
}

// Decodes the frame whose data starts at the stream's position and is firstLength bytes long
// (a fragment, or the rest of a value that is not encapsulated) with the decoder of the transfer
// syntax; followItems joins the data of the items after it for the JPEG decoders.
void ChooseDecoder(TDICOMContext& ctx, int64_t firstLength, bool followItems)
{
    const TPixelEncoding encoding = PixelEncodingOf(ctx.TransferSyntax);
    if (encoding == TPixelEncoding::Native || encoding == TPixelEncoding::NoDecoder) {
        // Encapsulated data stands at its frame already.
        DecodeNativePixelData(ctx, !followItems);
        // A compression without a decoder: the buffer gets what the reader has always shown for
        // it, the compressed bytes taken as samples.
        if (encoding == TPixelEncoding::NoDecoder)
            ctx.SetStatus(TReadStatus::UnsupportedLayout);
        return;
    }
    if (!ctx.Bitmap)
        return;
    if (encoding == TPixelEncoding::RLE) {
        DecodeRLEFrame(ctx, firstLength);
        return;
    }
    TFragmentStream data(*ctx.Stream, firstLength, followItems);
    if (encoding == TPixelEncoding::BaselineJPEG)
        DecodeBaselineJPEGFrame(ctx, data);
    else if (encoding == TPixelEncoding::ExtendedJPEG)
        DecodeExtendedJPEGFrame(ctx, data);
    else
        DecodeLosslessJPEGFrame(ctx, data);
}

void DecodeFrame(TDICOMContext& ctx, int64_t firstLength, bool followItems)
{
    ChooseDecoder(ctx, firstLength, followItems);
    // A frame of no pixels (Rows or Columns of 0) is no image either.
    if (ctx.Status == TReadStatus::Done && ctx.Bitmap && ctx.Bitmap->IsEmpty())
        ctx.SetStatus(TReadStatus::NotAnImage);
}

} // namespace

void ReadPixelData(TDICOMContext& ctx)
{
    TStream& s = *ctx.Stream;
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

void ReadEncapsulatedPixelData(TDICOMContext& ctx)
{
    if (!ctx.Stream)
        return;
    const uint32_t tableLength = ReadU32(*ctx.Stream);
    const TReadStatus located = LocateFrame(ctx, tableLength);
    if (located != TReadStatus::Done) {
        ctx.SetAborting(located);
        return;
    }
    const uint32_t fragmentLength = ReadU32(*ctx.Stream);
    DecodeFrame(ctx, fragmentLength, true);
}

void DecodeFrameByTransferSyntax(TDICOMContext& ctx)
{
    if (!ctx.Stream)
        return;
    DecodeFrame(ctx, std::max<int64_t>(ctx.Stream->Size() - ctx.Stream->Position(), 0), false);
}

} // namespace calyxa

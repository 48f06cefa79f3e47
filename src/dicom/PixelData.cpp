#include "PixelData.h"

#include "ByteOrder.h"
#include "Errors.h"
#include "FrameWithoutOffsetTable.h"
#include "NativePixelData.h"
#include "TFragmentStream.h"
#include "TransferSyntax.h"

#include <algorithm>
#include <cstdint>
#include <vector>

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

// Where the selected frame's data ends in the stream, when the basic offset table says so: the
// position of the next frame's first item tag. -1 when it is not known (no table, the last frame,
// an entry out of order or past the stream).
struct TFrameBounds {
    TReadStatus Located = TReadStatus::Done;
    int64_t End = -1;
};

// The stream stands after the length of the first item (the basic offset table). Moves it to
// the item tag of the selected frame's first fragment and reads that tag. Located is Done when it
// is an item tag, CutShort when the data ends before a whole tag, Corrupt for anything else.
// Only the table entries of the selected frame and the one after it are read, and only when they
// lie within the table, within FrameCount entries and within the stream.
TFrameBounds LocateFrame(TDICOMContext& ctx, uint32_t tableLength)
{
    TStream& s = *ctx.Stream;
    TFrameBounds bounds;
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
        const int64_t itemsStart = tableStart + static_cast<int64_t>(tableLength);
        if (index < entries) {
            s.SetPosition(tableStart + 4 * index);
            offset = ReadU32(s);
            if (index + 1 < entries) {
                const uint32_t next = ReadU32(s);
                if (next > offset)
                    bounds.End = itemsStart + static_cast<int64_t>(next);
            }
        }
        s.SetPosition(itemsStart + static_cast<int64_t>(offset));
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
        bounds.Located = TReadStatus::CutShort;
    else if (!IsItemTag(tag))
        bounds.Located = TReadStatus::Corrupt;
    return bounds;
}

bool EndsWithEOI(const std::vector<uint8_t>& d)
{
    const size_t n = d.size();
    if (n >= 2 && d[n - 2] == 0xFF && d[n - 1] == 0xD9)
        return true;
    return n >= 3 && d[n - 3] == 0xFF && d[n - 2] == 0xD9 && d[n - 1] == 0x00; // padded to even length
}

// Appends up to `length` bytes from the stream (no more than it holds) to out; false when fewer
// came. The whole frame may not pass the allocation limit of an image buffer.
bool AppendBytes(TStream& s, std::vector<uint8_t>& out, int64_t length)
{
    const int64_t available = std::max<int64_t>(s.Size() - s.Position(), 0);
    const int64_t want = std::min(std::max<int64_t>(length, 0), available);
    if (static_cast<uint64_t>(out.size()) + static_cast<uint64_t>(want) > TIEBitmap::AllocationLimit())
        throw EOutOfMemory();
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(want));
    const int64_t got = std::max<int64_t>(s.Read(out.data() + at, want), 0);
    out.resize(at + static_cast<size_t>(got));
    return got == length;
}

// The compressed bytes of the selected frame, its fragments joined: from the first fragment (its
// data at the stream's position, firstLength bytes) on, while the items lie before the frame's
// end by the offset table; without that bound, every fragment of a single-frame image, or the
// fragments up to the first that ends with an end-of-image marker FF D9 (a JPEG-LS or JPEG 2000
// codestream's end) of a multi-frame one. Not encapsulated: the rest of the value.
std::vector<uint8_t> GatherFrame(TDICOMContext& ctx, int64_t firstLength, bool encapsulated, int64_t frameEnd)
{
    TStream& s = *ctx.Stream;
    std::vector<uint8_t> frame;
    if (!AppendBytes(s, frame, firstLength) || !encapsulated)
        return frame;
    for (;;) {
        if (frameEnd >= 0 ? s.Position() >= frameEnd : (ctx.FrameCount > 1 && EndsWithEOI(frame)))
            break;
        uint8_t h[8];
        const int64_t at = s.Position();
        if (s.Read(h, 8) != 8 || !IsItemTag(h)) {
            s.SetPosition(at);
            break;
        }
        if (!AppendBytes(s, frame, static_cast<int64_t>(LoadLE32(h + 4))))
            break;
    }
    return frame;
}

// Decodes the frame whose data starts at the stream's position and is firstLength bytes long
// (a fragment, or the rest of a value that is not encapsulated) with the decoder of the transfer
// syntax; an encapsulated frame's further fragments follow it.
void ChooseDecoder(TDICOMContext& ctx, int64_t firstLength, bool encapsulated, int64_t frameEnd)
{
    const TPixelDecoder decoder = PixelDecoderOf(ctx.TransferSyntax);
    if (!decoder.Exists() || decoder.Value) {
        // Encapsulated data stands at its frame already.
        DecodeNativePixelData(ctx, !encapsulated);
        // A compression without a decoder: the buffer gets what the reader has always shown for
        // it, the compressed bytes taken as samples.
        if (!decoder.Exists())
            ctx.SetStatus(TReadStatus::UnsupportedLayout);
        return;
    }
    if (!ctx.Bitmap)
        return;
    if (decoder.Fragment) {
        decoder.Fragment(ctx, firstLength);
    } else if (decoder.Fragments) {
        TFragmentStream data(*ctx.Stream, firstLength, encapsulated);
        decoder.Fragments(ctx, data);
    } else {
        const std::vector<uint8_t> frame = GatherFrame(ctx, firstLength, encapsulated, frameEnd);
        decoder.Frame(ctx, frame);
    }
}

void DecodeFrame(TDICOMContext& ctx, int64_t firstLength, bool encapsulated, int64_t frameEnd = -1)
{
    ChooseDecoder(ctx, firstLength, encapsulated, frameEnd);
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
    const TFrameBounds bounds = LocateFrame(ctx, tableLength);
    if (bounds.Located != TReadStatus::Done) {
        ctx.SetAborting(bounds.Located);
        return;
    }
    const uint32_t fragmentLength = ReadU32(*ctx.Stream);
    DecodeFrame(ctx, fragmentLength, true, bounds.End);
}

void DecodeFrameByTransferSyntax(TDICOMContext& ctx)
{
    if (!ctx.Stream)
        return;
    DecodeFrame(ctx, std::max<int64_t>(ctx.Stream->Size() - ctx.Stream->Position(), 0), false);
}

} // namespace calyxa

#include "EncapsulatedPixelData.h"

#include "LosslessJPEG.h"
#include "PixelData.h"
#include "TFragmentStream.h"
#include "TJPEGReader.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace calyxa {

namespace {

constexpr std::string_view kBaselineJPEG = "1.2.840.10008.1.2.4.50";
constexpr std::string_view kLosslessJPEG = "1.2.840.10008.1.2.4.70";
constexpr std::string_view kLosslessJPEG14 = "1.2.840.10008.1.2.4.57";
constexpr std::string_view kRLE = "1.2.840.10008.1.2.5";

// Reads a little-endian 32-bit number; bytes past the end of the stream read as zero.
uint32_t ReadU32(TStream& s)
{
    uint8_t b[4] = {0, 0, 0, 0};
    s.Read(b, 4);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16)
        | (static_cast<uint32_t>(b[3]) << 24);
}

uint32_t LE32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
        | (static_cast<uint32_t>(p[3]) << 24);
}

// The stream stands after the length of the first item (the basic offset table). Moves it to
// the item tag of the selected frame's first fragment and reads that tag; false when it is not
// an item tag. Only the table entry of the selected frame is read, and only when it lies within
// the table, within FrameCount entries and within the stream.
bool LocateFrame(TDICOMContext& ctx, uint32_t tableLength)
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
    }
    uint8_t tag[4] = {0, 0, 0, 0};
    return s.Read(tag, 4) == 4 && tag[0] == 0xFE && tag[1] == 0xFF && tag[2] == 0x00 && tag[3] == 0xE0;
}

// PackBits runs from the stream's position up to the stream position end, read in blocks.
// Counts bytes out as the runs say; writes only those that fall within out. Returns how many
// bytes from the start of out it wrote (a literal cut by the end of the data leaves a gap,
// and nothing after it is written).
int64_t DecodeRuns(TStream& s, int64_t end, std::span<uint8_t> out, int64_t n)
{
    const int64_t start = s.Position();
    if (n <= 0 || start < 0 || start >= end)
        return 0;
    constexpr size_t kBlock = 64 * 1024;
    constexpr size_t kLongestRun = 129; // a control byte and 128 literal bytes
    std::vector<uint8_t> buf(kBlock);
    size_t have = 0; // bytes in buf
    size_t at = 0;   // next byte to decode
    int64_t fed = start; // stream position after the bytes in buf
    bool ended = false;
    uint8_t* const o = out.data();
    const auto cap = static_cast<int64_t>(out.size());
    int64_t count = 0;
    int64_t written = 0;
    while (count < n) {
        if (have - at < kLongestRun && !ended) {
            // Keep what is left and fill the block up, so that a whole run lies in it.
            std::memmove(buf.data(), buf.data() + at, have - at);
            have -= at;
            at = 0;
            const int64_t want = std::min<int64_t>(static_cast<int64_t>(kBlock - have), end - fed);
            const int64_t got = want > 0 ? s.Read(buf.data() + have, want) : 0;
            if (got > 0) {
                have += static_cast<size_t>(got);
                fed += got;
            }
            if (got < want || fed >= end)
                ended = true;
        }
        if (at >= have)
            break;
        const auto k = static_cast<int8_t>(buf[at++]);
        if (k >= 0) {
            // k + 1 bytes as they are; at the end of the data only those that are there.
            const int64_t len = k + 1;
            const int64_t there = std::min<int64_t>(len, static_cast<int64_t>(have - at));
            if (count < cap)
                std::memcpy(o + count, buf.data() + at, static_cast<size_t>(std::min(there, cap - count)));
            at += static_cast<size_t>(there);
            written = count + there;
            count += len;
        } else if (k != -128) {
            if (at >= have)
                break;
            const int64_t len = 1 - k;
            const uint8_t v = buf[at++];
            if (count < cap)
                std::memset(o + count, v, static_cast<size_t>(std::min(len, cap - count)));
            count += len;
            written = count;
        }
        // -128: no operation.
    }
    s.SetPosition(fed - static_cast<int64_t>(have - at));
    return std::min(written, cap);
}

// The image buffer format of RLE and lossless JPEG data: grey up to 8 or 16 bits, colour up to 8 bits;
// ienull for every other layout (left undecoded).
TIEPixelFormat EncapsulatedFormat(int samplesPerPixel, int bitsStored)
{
    if (samplesPerPixel == 1 && bitsStored <= 8)
        return TIEPixelFormat::ie8g;
    if (samplesPerPixel == 1 && bitsStored <= 16)
        return TIEPixelFormat::ie16g;
    if (samplesPerPixel == 3 && bitsStored <= 8)
        return TIEPixelFormat::ie24RGB;
    return TIEPixelFormat::ienull;
}

// A scratch plane of width x height bytes. It is an image buffer of its own: held to the same
// limit (EOutOfMemory above it), and large ones get the buffer's huge-page memory.
uint8_t* ScratchPlane(TIEBitmap& plane, const TDICOMContext& ctx)
{
    plane.Allocate(ctx.Width, ctx.Height, TIEPixelFormat::ie8g);
    return plane.Memory();
}

// The stream stands at the first byte of an RLE fragment (its header) of fragmentLength bytes.
// Segments are decoded within the fragment; an offset at or past its end leaves the plane 0.
void DecodeRLE(TDICOMContext& ctx, int64_t fragmentLength)
{
    TStream& s = *ctx.Stream;
    const int spp = ctx.SamplesPerPixel;
    const int bits = ctx.BitsStored;
    const TIEPixelFormat format = EncapsulatedFormat(spp, bits);
    if (format == TIEPixelFormat::ienull)
        return;

    const int64_t p0 = s.Position();
    const int64_t length = std::clamp<int64_t>(std::min(fragmentLength, s.Size() - p0), 0, INT64_MAX);
    const int64_t end = p0 + length;
    // Segment count (ignored), then the segment offsets; the first three are used.
    uint8_t header[64] = {};
    s.Read(header, std::min<int64_t>(length, 64));
    const uint32_t offsets[3] = {LE32(header + 4), LE32(header + 8), LE32(header + 12)};

    TIEBitmap& bmp = *ctx.Bitmap;
    bmp.Allocate(ctx.Width, ctx.Height, format);
    const int64_t n = static_cast<int64_t>(ctx.Width) * ctx.Height;
    if (n == 0)
        return; // an empty image: nothing to decode or map

    // Decodes segment i (1 to 3) into the n bytes of plane; what its runs do not reach is 0,
    // and so is the whole plane when its offset lies outside the fragment.
    auto segment = [&](int i, uint8_t* plane) {
        int64_t written = 0;
        if (offsets[i] < length) {
            s.SetPosition(p0 + offsets[i]);
            written = DecodeRuns(s, end, std::span<uint8_t>(plane, static_cast<size_t>(n)), n);
        }
        std::memset(plane + written, 0, static_cast<size_t>(n - written));
    };

    if (format == TIEPixelFormat::ie8g) {
        // The rows of the buffer are packed: the plane goes straight into it.
        segment(0, bmp.Memory());
        MapValues8(ctx);
        InvertMonochrome1_8(ctx);
    } else if (format == TIEPixelFormat::ie16g) {
        TIEBitmap highPlane, lowPlane;
        const uint8_t* high = ScratchPlane(highPlane, ctx);
        const uint8_t* low = ScratchPlane(lowPlane, ctx);
        segment(0, highPlane.Memory());
        segment(1, lowPlane.Memory());
        auto* px = reinterpret_cast<uint16_t*>(bmp.Memory());
        for (int64_t i = 0; i < n; ++i)
            px[i] = static_cast<uint16_t>((high[i] << 8) | low[i]);
        MapValues16(ctx);
        InvertMonochrome1_16(ctx);
    } else {
        // Segments 1, 2, 3 are red, green, blue; a pixel holds blue, green, red.
        TIEBitmap scratch;
        uint8_t* plane = ScratchPlane(scratch, ctx);
        uint8_t* px = bmp.Memory();
        for (int c = 0; c < 3; ++c) {
            segment(c, plane);
            uint8_t* d = px + (2 - c);
            for (int64_t i = 0; i < n; ++i, d += 3)
                *d = plane[i];
        }
        MapValues8(ctx);
        InvertMonochrome1_8(ctx);
    }
}

void DecodeBaselineJPEG(TDICOMContext& ctx, TStream& data)
{
    TIEBitmap& bmp = *ctx.Bitmap;
    // What the reader learns about the JPEG stays in this record, away from the caller's.
    TJPEGInfo info;
    TJPEGReader reader(data);
    if (!reader.Read(bmp, info)) {
        ctx.SetAborting();
        return;
    }
    if (ctx.SamplesPerPixel != 1 || bmp.PixelFormat() != TIEPixelFormat::ie8g)
        return;
    // The buffer has the JPEG's size, which need not be the data set's: the mapping walks the
    // buffer as it is.
    struct SizeRestore {
        TDICOMContext& c;
        int w, h;
        ~SizeRestore()
        {
            c.Width = w;
            c.Height = h;
        }
    } restore{ctx, ctx.Width, ctx.Height};
    ctx.Width = bmp.Width();
    ctx.Height = bmp.Height();
    MapValues8(ctx);
    InvertMonochrome1_8(ctx);
}

void DecodeLossless(TDICOMContext& ctx, TStream& data)
{
    const int spp = ctx.SamplesPerPixel;
    const int bits = ctx.BitsStored;
    const TIEPixelFormat format = EncapsulatedFormat(spp, bits);
    if (format == TIEPixelFormat::ienull)
        return;

    TIEBitmap& bmp = *ctx.Bitmap;
    bmp.Allocate(ctx.Width, ctx.Height, format);

    const size_t samples = static_cast<size_t>(ctx.Width) * static_cast<size_t>(ctx.Height) * static_cast<size_t>(spp);
    const TLosslessFrameShape expected{ctx.Width, ctx.Height, spp};
    std::span<uint16_t> out16;
    std::span<uint8_t> out8;
    if (format == TIEPixelFormat::ie16g)
        out16 = std::span<uint16_t>(reinterpret_cast<uint16_t*>(bmp.Memory()), samples);
    else
        out8 = std::span<uint8_t>(bmp.Memory(), samples);
    // All the data there is from the fragment on (the frame's further fragments joined on); the
    // decoder stops at the end of the image.
    const int64_t count = std::max<int64_t>(data.Size() - data.Position(), 0);
    if (!DecodeLosslessJPEG(data, out16, out8, count, &expected)) {
        ctx.SetAborting();
        return;
    }
    // The decoder writes rows from the top into the buffer's packed rows, which lie top-down
    // in memory: the image stands right side up as it is.
    if (format == TIEPixelFormat::ie8g) {
        MapValues8(ctx);
        InvertMonochrome1_8(ctx);
    } else if (format == TIEPixelFormat::ie16g) {
        MapValues16(ctx);
        InvertMonochrome1_16(ctx);
    } else {
        bmp.SwapRedBlue(); // the decoder writes red, green, blue
    }
}

// Decodes the frame whose data starts at the stream's position and is firstLength bytes long
// (a fragment, or the rest of a value that is not encapsulated); followItems joins the data of
// the items after it for the JPEG decoders.
void DecodeFrame(TDICOMContext& ctx, int64_t firstLength, bool followItems)
{
    const std::string& ts = ctx.TransferSyntax;
    const bool jpeg = ts == kBaselineJPEG;
    const bool lossless = ts == kLosslessJPEG || ts == kLosslessJPEG14;
    const bool rle = ts == kRLE;
    if (!jpeg && !lossless && !rle) {
        DecodeNativePixelData(ctx);
        return;
    }
    if (!ctx.Bitmap)
        return;
    if (rle) {
        DecodeRLE(ctx, firstLength);
        return;
    }
    TFragmentStream data(*ctx.Stream, firstLength, followItems);
    if (jpeg)
        DecodeBaselineJPEG(ctx, data);
    else
        DecodeLossless(ctx, data);
}

} // namespace

void ReadEncapsulatedPixelData(TDICOMContext& ctx)
{
    if (!ctx.Stream)
        return;
    const uint32_t tableLength = ReadU32(*ctx.Stream);
    if (!LocateFrame(ctx, tableLength)) {
        ctx.SetAborting();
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

void DecodeRLESegment(TStream& stream, std::span<uint8_t> out, int64_t n)
{
    DecodeRuns(stream, stream.Size(), out, n);
}

} // namespace calyxa

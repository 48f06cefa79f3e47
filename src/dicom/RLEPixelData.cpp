#include "RLEPixelData.h"

#include "ByteOrder.h"
#include "ColourSpace.h"
#include "SampleSources.h"
#include "TSampleBits.h"
#include "TSampleFrame.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace calyxa {

namespace {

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

// A scratch plane of width x height bytes. It is an image buffer of its own: held to the same
// limit (EOutOfMemory above it), and large ones get the buffer's huge-page memory.
uint8_t* ScratchPlane(TIEBitmap& plane, const TDICOMContext& ctx)
{
    plane.Allocate(ctx.Width, ctx.Height, TIEPixelFormat::ie8g);
    return plane.Memory();
}

} // namespace

void DecodeRLEFrame(TDICOMContext& ctx, int64_t fragmentLength)
{
    if (!ctx.Stream || !ctx.Bitmap)
        return;
    TStream& s = *ctx.Stream;
    const TSampleBits bits = TSampleBits::Of(ctx);
    const int spp = ctx.SamplesPerPixel;
    if (!bits.Valid() || bits.Allocated() == 1 || (spp != 1 && spp != 3)) {
        ctx.SetStatus(TReadStatus::UnsupportedLayout);
        return;
    }
    const int sampleBytes = bits.Allocated() / 8;
    const bool grey = spp == 1 && PhotometricOf(ctx.PhotometricInterpretation) != TPhotometric::PaletteColor;

    const int64_t p0 = s.Position();
    const int64_t length = std::clamp<int64_t>(std::min(fragmentLength, s.Size() - p0), 0, INT64_MAX);
    const int64_t end = p0 + length;
    // Segment count (ignored), then the fifteen segment offsets: one segment for each byte of each
    // sample, most significant byte first, sample by sample.
    uint8_t header[64] = {};
    s.Read(header, std::min<int64_t>(length, 64));
    uint32_t offsets[15];
    for (int i = 0; i < 15; ++i)
        offsets[i] = LoadLE32(header + 4 + 4 * i);

    const int64_t n = static_cast<int64_t>(std::max(ctx.Width, 0)) * std::max(ctx.Height, 0);

    // Decodes segment i into the n bytes of plane; what its runs do not reach is 0, and so is the
    // whole plane when its offset lies outside the fragment.
    auto segment = [&](int i, uint8_t* plane) {
        int64_t written = 0;
        if (offsets[i] < length) {
            s.SetPosition(p0 + offsets[i]);
            written = DecodeRuns(s, end, std::span<uint8_t>(plane, static_cast<size_t>(n)), n);
        }
        std::memset(plane + written, 0, static_cast<size_t>(n - written));
    };

    TIEBitmap& bmp = *ctx.Bitmap;
    if (grey && sampleBytes == 1) {
        // The rows of the buffer are packed: the plane goes straight into it.
        bmp.Allocate(ctx.Width, ctx.Height, TIEPixelFormat::ie8g);
        if (n == 0)
            return;
        uint8_t* p = bmp.Memory();
        segment(0, p);
        if (!bits.IsWholeSample())
            for (int64_t i = 0; i < n; ++i)
                p[i] = static_cast<uint8_t>(bits.Value(p[i]));
        FinishFrame(ctx, TSampleSource::RLEGrey8);
        return;
    }
    if (grey && sampleBytes == 2 && bits.Stored() > 8) {
        bmp.Allocate(ctx.Width, ctx.Height, TIEPixelFormat::ie16g);
        if (n == 0)
            return;
        TIEBitmap highPlane, lowPlane;
        const uint8_t* high = ScratchPlane(highPlane, ctx);
        const uint8_t* low = ScratchPlane(lowPlane, ctx);
        segment(0, highPlane.Memory());
        segment(1, lowPlane.Memory());
        auto* px = reinterpret_cast<uint16_t*>(bmp.Memory());
        for (int64_t i = 0; i < n; ++i)
            px[i] = static_cast<uint16_t>((high[i] << 8) | low[i]);
        if (!bits.IsWholeSample())
            for (int64_t i = 0; i < n; ++i)
                px[i] = static_cast<uint16_t>(bits.Value(px[i]));
        FinishFrame(ctx, TSampleSource::RLEGrey16);
        return;
    }

    const TPhotometric photometric = PhotometricOf(ctx.PhotometricInterpretation);
    if (spp == 3 && sampleBytes == 1 && bits.IsWholeSample() && photometric != TPhotometric::OtherYBR) {
        // Segments 1, 2, 3 are red, green, blue (or Y, Cb, Cr); a pixel holds blue, green, red.
        bmp.Allocate(ctx.Width, ctx.Height, TIEPixelFormat::ie24RGB);
        if (n == 0)
            return;
        TIEBitmap scratch;
        uint8_t* plane = ScratchPlane(scratch, ctx);
        uint8_t* px = bmp.Memory();
        for (int c = 0; c < 3; ++c) {
            segment(c, plane);
            uint8_t* d = px + (2 - c);
            for (int64_t i = 0; i < n; ++i, d += 3)
                *d = plane[i];
        }
        if (photometric == TPhotometric::YBRFull || photometric == TPhotometric::YBRFull422) {
            YBRFullToRGB(px, static_cast<size_t>(n));
        } else {
            FinishFrame(ctx, TSampleSource::RLEColour);
        }
        return;
    }

    // Every other layout: the samples assembled from their byte segments, then stored by layout.
    TSampleFrame frame(ctx.Width, ctx.Height, spp);
    if (n > 0) {
        TIEBitmap scratch;
        uint8_t* plane = ScratchPlane(scratch, ctx);
        for (int c = 0; c < spp; ++c)
            for (int b = 0; b < sampleBytes; ++b) {
                segment(c * sampleBytes + b, plane);
                const int shift = 8 * (sampleBytes - 1 - b);
                for (int64_t i = 0; i < n; ++i)
                    frame.At(static_cast<size_t>(i), c) |= static_cast<uint32_t>(plane[i]) << shift;
            }
    }
    frame.StoreInto(ctx, TFrameSource::RLE);
}

void DecodeRLESegment(TStream& stream, std::span<uint8_t> out, int64_t n)
{
    DecodeRuns(stream, stream.Size(), out, n);
}

} // namespace calyxa

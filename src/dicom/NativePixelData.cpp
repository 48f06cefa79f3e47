#include "NativePixelData.h"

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

uint8_t ShiftSample(uint8_t b, int bitsStored)
{
    const int shift = 8 - bitsStored;
    if (shift >= 8)
        return 0;
    return static_cast<uint8_t>(b << shift);
}

// Reads up to `count` bytes into out; bytes past the end of the stream are not written.
size_t ReadSome(TStream& s, uint8_t* out, size_t count)
{
    const int64_t got = s.Read(out, static_cast<int64_t>(count));
    return got > 0 ? static_cast<size_t>(got) : 0;
}

// The frame is read in one piece straight into the image memory (rows are packed and
// top-down). Past the end of the data every sample repeats the one before it.
void DecodeGrey8(TImageRead& ctx, const TSampleBits& bits)
{
    TIEBitmap& bmp = *ctx.Output.Bitmap;
    bmp.Allocate(ctx.Image.Columns, ctx.Image.Rows, TIEPixelFormat::ie8g);
    uint8_t* p = bmp.Memory();
    const size_t n = bmp.DataSize();
    const size_t got = ReadSome(*ctx.Source.Stream, p, n);
    if (WillMap(ctx.Image, ctx.Output, TSampleSource::NativeGrey8)) {
        // The stored values as they are, for the mapping.
        if (!bits.IsWholeSample())
            for (size_t i = 0; i < got; ++i)
                p[i] = static_cast<uint8_t>(bits.Value(p[i]));
    } else if (!bits.IsWholeSample()) {
        // The stored bits of each byte, shifted up to 8 bits.
        uint8_t lut[256];
        for (int b = 0; b < 256; ++b)
            lut[b] = ShiftSample(static_cast<uint8_t>(bits.Unsigned(static_cast<uint32_t>(b))), ctx.Image.BitsStored);
        for (size_t i = 0; i < got; ++i)
            p[i] = lut[p[i]];
    }
    if (got < n)
        std::fill(p + got, p + n, got > 0 ? p[got - 1] : 0);
    FinishFrame(ctx.Image, ctx.Output, TSampleSource::NativeGrey8);
}

void DecodeGrey16(TImageRead& ctx, const TSampleBits& bits)
{
    TIEBitmap& bmp = *ctx.Output.Bitmap;
    bmp.Allocate(ctx.Image.Columns, ctx.Image.Rows, TIEPixelFormat::ie16g);
    auto* p = reinterpret_cast<uint16_t*>(bmp.Memory());
    const size_t n = bmp.DataSize() / 2;
    const size_t got = ReadSome(*ctx.Source.Stream, bmp.Memory(), 2 * n) / 2;
    SamplesToHostOrder16(p, got, ctx.Source.LittleEndian);
    if (!bits.IsWholeSample())
        for (size_t i = 0; i < got; ++i)
            p[i] = static_cast<uint16_t>(bits.Value(p[i]));
    if (got < n)
        std::fill(p + got, p + n, got > 0 ? p[got - 1] : 0);
    FinishFrame(ctx.Image, ctx.Output, TSampleSource::NativeGrey16);
}

void DecodeColourPlanar(TImageRead& ctx)
{
    TIEBitmap& bmp = *ctx.Output.Bitmap;
    bmp.Allocate(ctx.Image.Columns, ctx.Image.Rows, TIEPixelFormat::ie24RGB);
    const size_t n = static_cast<size_t>(ctx.Image.Columns) * static_cast<size_t>(ctx.Image.Rows);
    if (n == 0)
        return; // an empty image has no memory to address the channels in
    std::vector<uint8_t> plane(n);
    uint8_t last = 0;
    // Red plane, then green, then blue; each pixel stores blue, green, red.
    for (int k = 0; k < 3; ++k) {
        const size_t got = ReadSome(*ctx.Source.Stream, plane.data(), n);
        if (got > 0)
            last = plane[got - 1];
        std::fill(plane.begin() + static_cast<ptrdiff_t>(got), plane.end(), last);
        uint8_t* px = bmp.Memory() + (2 - k);
        for (size_t i = 0; i < n; ++i, px += 3)
            *px = ShiftSample(plane[i], ctx.Image.BitsStored);
    }
}

void DecodeColourInterleaved(TImageRead& ctx)
{
    TIEBitmap& bmp = *ctx.Output.Bitmap;
    bmp.Allocate(ctx.Image.Columns, ctx.Image.Rows, TIEPixelFormat::ie24RGB);
    uint8_t* mem = bmp.Memory();
    const size_t n = bmp.DataSize() / 3;
    const size_t pixels = ReadSome(*ctx.Source.Stream, mem, 3 * n) / 3;
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t* p = mem + 3 * i;
        const uint8_t r = ShiftSample(p[0], ctx.Image.BitsStored);
        const uint8_t g = ShiftSample(p[1], ctx.Image.BitsStored);
        const uint8_t b = ShiftSample(p[2], ctx.Image.BitsStored);
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
    // A partial pixel at the end counts as not read: the last whole pixel repeats.
    uint8_t last[3] = {0, 0, 0};
    if (pixels > 0)
        std::memcpy(last, mem + 3 * (pixels - 1), 3);
    for (size_t i = pixels; i < n; ++i)
        std::memcpy(mem + 3 * i, last, 3);
}

// `bytes` bytes of one frame, read from the stream; the bytes the data does not have repeat the
// last whole unit of sampleBytes read (none read: 0).
std::vector<uint8_t> ReadFrameBytes(TStream& s, size_t bytes, size_t sampleBytes)
{
    std::vector<uint8_t> data(bytes, 0);
    const size_t got = ReadSome(s, data.data(), bytes);
    if (got < bytes && sampleBytes > 0) {
        const size_t whole = got / sampleBytes * sampleBytes;
        for (size_t i = whole; i < bytes; ++i)
            data[i] = whole >= sampleBytes ? data[whole - sampleBytes + (i - whole) % sampleBytes] : 0;
    }
    return data;
}

inline uint32_t LoadSample(const uint8_t* p, int bytes, bool littleEndian)
{
    switch (bytes) {
    case 1: return p[0];
    case 2: return littleEndian ? LoadLE16(p) : Swap16(LoadLE16(p));
    default: return littleEndian ? LoadLE32(p) : Swap32(LoadLE32(p));
    }
}

// Every layout the direct paths above do not take: packed bits, 32-bit samples, samples wider
// than their stored bits need, colour of more than 8 bits, YBR_FULL_422, palette colour. The
// stream stands at the frame's first byte (firstBit: the bit within it where packed bits begin).
void DecodeThroughSampleFrame(TImageRead& ctx, const TSampleBits& bits, int firstBit)
{
    const int spp = ctx.Image.SamplesPerPixel;
    TSampleFrame frame(ctx.Image.Columns, ctx.Image.Rows, spp);
    const size_t n = frame.Pixels();
    if (bits.Allocated() == 1) {
        const size_t bytes = (static_cast<size_t>(firstBit) + n + 7) / 8;
        const std::vector<uint8_t> data = ReadFrameBytes(*ctx.Source.Stream, bytes, 1);
        for (size_t i = 0; i < n; ++i) {
            const size_t bit = static_cast<size_t>(firstBit) + i;
            frame.At(i, 0) = (data[bit / 8] >> (bit % 8)) & 1u; // least significant bit first
        }
    } else if (spp == 3 && bits.Allocated() == 8
               && PhotometricOf(ctx.Image.PhotometricInterpretation) == TPhotometric::YBRFull422) {
        // Y1 Y2 Cb Cr for each two pixels.
        const size_t pairs = (n + 1) / 2;
        const std::vector<uint8_t> data = ReadFrameBytes(*ctx.Source.Stream, 4 * pairs, 4);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* q = &data[4 * (i / 2)];
            frame.At(i, 0) = q[i % 2];
            frame.At(i, 1) = q[2];
            frame.At(i, 2) = q[3];
        }
    } else if (bits.Allocated() == 32 && !(spp > 1 && ctx.Image.PlanarConfiguration == 1)) {
        // 32-bit samples in pixel order: straight into the frame.
        const size_t samples = n * static_cast<size_t>(spp);
        auto* p = reinterpret_cast<uint8_t*>(frame.Data());
        const size_t got = ReadSome(*ctx.Source.Stream, p, 4 * samples) / 4;
        uint32_t* raw = frame.Data();
        for (size_t i = 0; i < got; ++i)
            raw[i] = LoadSample(p + 4 * i, 4, ctx.Source.LittleEndian);
        for (size_t i = got; i < samples; ++i)
            raw[i] = i >= static_cast<size_t>(spp) ? raw[i - static_cast<size_t>(spp)] : 0;
    } else {
        const int sampleBytes = bits.Allocated() / 8;
        const size_t samples = n * static_cast<size_t>(spp);
        const std::vector<uint8_t> data = ReadFrameBytes(
            *ctx.Source.Stream, samples * static_cast<size_t>(sampleBytes),
            static_cast<size_t>(sampleBytes * (ctx.Image.PlanarConfiguration == 1 ? 1 : spp)));
        const bool planar = spp > 1 && ctx.Image.PlanarConfiguration == 1;
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < spp; ++c) {
                const size_t k = planar ? static_cast<size_t>(c) * n + i
                                        : i * static_cast<size_t>(spp) + static_cast<size_t>(c);
                frame.At(i, c) = LoadSample(&data[k * static_cast<size_t>(sampleBytes)], sampleBytes,
                                            ctx.Source.LittleEndian);
            }
    }
    frame.StoreInto(ctx, TFrameSource::Native);
}

// Moves the stream to the selected frame of a multi-frame value (IOParams->ImageIndex, clamped to
// the frames there are, and set to the frame shown). Returns false, with the status CutShort, when
// that frame begins past the end of the value. firstBit receives the bit where packed bits begin.
bool SelectFrame(TImageRead& ctx, int& firstBit)
{
    firstBit = 0;
    if (!ctx.Output.IOParams || ctx.Image.NumberOfFrames <= 1)
        return true;
    const int index = std::clamp(ctx.Output.IOParams->ImageIndex, 0, ctx.Image.NumberOfFrames - 1);
    ctx.Output.IOParams->ImageIndex = index;
    if (index == 0)
        return true;
    const uint64_t frameBits = ctx.Image.FrameBits();
    TStream& s = *ctx.Source.Stream;
    const int64_t start = s.Position();
    int64_t available = std::max<int64_t>(s.Size() - start, 0);
    if (ctx.Source.PixelDataLength >= 0)
        available = std::min(available, ctx.Source.PixelDataLength);
    // (A frame number far beyond any data would overflow the offset: it is past the end anyway.)
    const bool beyond = frameBits != 0 && static_cast<uint64_t>(index) > UINT64_MAX / frameBits;
    const uint64_t offsetBits = beyond ? 0 : frameBits * static_cast<uint64_t>(index);
    const uint64_t offset = offsetBits / 8;
    if (beyond || offset >= static_cast<uint64_t>(available)) {
        ctx.SetStatus(TReadStatus::CutShort);
        return false;
    }
    s.SetPosition(start + static_cast<int64_t>(offset));
    firstBit = static_cast<int>(offsetBits % 8);
    return true;
}

} // namespace

void DecodeNativePixelData(TImageRead& ctx, bool selectFrame)
{
    if (!ctx.Output.Bitmap || !ctx.Source.Stream)
        return;
    const TSampleBits bits = TSampleBits::Of(ctx.Image);
    const int spp = ctx.Image.SamplesPerPixel;
    if (!bits.Valid() || (spp != 1 && spp != 3)
        || (spp == 3 && ctx.Image.PlanarConfiguration != 0 && ctx.Image.PlanarConfiguration != 1)) {
        ctx.SetStatus(TReadStatus::UnsupportedLayout);
        return;
    }
    int firstBit = 0;
    if (selectFrame && !SelectFrame(ctx, firstBit))
        return;
    const TPhotometric photometric = PhotometricOf(ctx.Image.PhotometricInterpretation);
    const bool grey = spp == 1 && photometric != TPhotometric::PaletteColor;
    const bool plainColour = spp == 3 && photometric != TPhotometric::YBRFull && photometric != TPhotometric::YBRFull422
        && photometric != TPhotometric::OtherYBR;
    if (grey && bits.Allocated() == 8)
        DecodeGrey8(ctx, bits);
    else if (grey && bits.Allocated() == 16 && bits.Stored() > 8)
        DecodeGrey16(ctx, bits);
    else if (plainColour && bits.Allocated() == 8 && bits.IsWholeSample() && ctx.Image.PlanarConfiguration == 1)
        DecodeColourPlanar(ctx);
    else if (plainColour && bits.Allocated() == 8 && bits.IsWholeSample() && ctx.Image.PlanarConfiguration == 0)
        DecodeColourInterleaved(ctx);
    else
        DecodeThroughSampleFrame(ctx, bits, firstBit);
}

} // namespace calyxa

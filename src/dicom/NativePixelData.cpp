#include "NativePixelData.h"

#include "ByteOrder.h"
#include "ValueMapping.h"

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
void DecodeGrey8(TDICOMContext& ctx)
{
    TIEBitmap& bmp = *ctx.Bitmap;
    bmp.Allocate(ctx.Width, ctx.Height, TIEPixelFormat::ie8g);
    uint8_t* p = bmp.Memory();
    const size_t n = bmp.DataSize();
    const size_t got = ReadSome(*ctx.Stream, p, n);
    if (ctx.BitsStored != 8) {
        uint8_t lut[256];
        for (int b = 0; b < 256; ++b)
            lut[b] = ShiftSample(static_cast<uint8_t>(b), ctx.BitsStored);
        for (size_t i = 0; i < got; ++i)
            p[i] = lut[p[i]];
    }
    if (got < n)
        std::fill(p + got, p + n, got > 0 ? p[got - 1] : 0);
    InvertMonochrome1_8(ctx);
}

void DecodeGrey16(TDICOMContext& ctx)
{
    TIEBitmap& bmp = *ctx.Bitmap;
    bmp.Allocate(ctx.Width, ctx.Height, TIEPixelFormat::ie16g);
    auto* p = reinterpret_cast<uint16_t*>(bmp.Memory());
    const size_t n = bmp.DataSize() / 2;
    const size_t got = ReadSome(*ctx.Stream, bmp.Memory(), 2 * n) / 2;
    SamplesToHostOrder16(p, got, ctx.LittleEndian);
    if (got < n)
        std::fill(p + got, p + n, got > 0 ? p[got - 1] : 0);
    MapValues16(ctx);
    InvertMonochrome1_16(ctx);
}

void DecodeColourPlanar(TDICOMContext& ctx)
{
    TIEBitmap& bmp = *ctx.Bitmap;
    bmp.Allocate(ctx.Width, ctx.Height, TIEPixelFormat::ie24RGB);
    const size_t n = static_cast<size_t>(ctx.Width) * static_cast<size_t>(ctx.Height);
    if (n == 0)
        return; // an empty image has no memory to address the channels in
    std::vector<uint8_t> plane(n);
    uint8_t last = 0;
    // Red plane, then green, then blue; each pixel stores blue, green, red.
    for (int k = 0; k < 3; ++k) {
        const size_t got = ReadSome(*ctx.Stream, plane.data(), n);
        if (got > 0)
            last = plane[got - 1];
        std::fill(plane.begin() + static_cast<ptrdiff_t>(got), plane.end(), last);
        uint8_t* px = bmp.Memory() + (2 - k);
        for (size_t i = 0; i < n; ++i, px += 3)
            *px = ShiftSample(plane[i], ctx.BitsStored);
    }
}

void DecodeColourInterleaved(TDICOMContext& ctx)
{
    TIEBitmap& bmp = *ctx.Bitmap;
    bmp.Allocate(ctx.Width, ctx.Height, TIEPixelFormat::ie24RGB);
    uint8_t* mem = bmp.Memory();
    const size_t n = bmp.DataSize() / 3;
    const size_t pixels = ReadSome(*ctx.Stream, mem, 3 * n) / 3;
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t* p = mem + 3 * i;
        const uint8_t r = ShiftSample(p[0], ctx.BitsStored);
        const uint8_t g = ShiftSample(p[1], ctx.BitsStored);
        const uint8_t b = ShiftSample(p[2], ctx.BitsStored);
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

} // namespace

void DecodeNativePixelData(TDICOMContext& ctx)
{
    if (!ctx.Bitmap)
        return;
    if (ctx.SamplesPerPixel == 1 && ctx.BitsStored <= 8)
        DecodeGrey8(ctx);
    else if (ctx.SamplesPerPixel == 1 && ctx.BitsStored <= 16)
        DecodeGrey16(ctx);
    else if (ctx.SamplesPerPixel == 3 && ctx.BitsStored <= 8 && ctx.PlanarConfiguration == 1)
        DecodeColourPlanar(ctx);
    else if (ctx.SamplesPerPixel == 3 && ctx.BitsStored <= 8 && ctx.PlanarConfiguration == 0)
        DecodeColourInterleaved(ctx);
    else
        ctx.SetStatus(TReadStatus::UnsupportedLayout);
}

} // namespace calyxa

#include "RLEFrameDelivery.h"

#include "ColourSpace.h"
#include "SampleSources.h"
#include "TSampleBits.h"
#include "TSampleFrame.h"

#include <algorithm>
#include <cstring>

namespace calyxa {

namespace {

// The planes of a frame: plane i is pixels bytes from plane(i).
struct TPlanes {
    const TDecodedFrame& Frame;
    size_t Pixels;
    const uint8_t* operator()(int i) const { return Frame.Samples.data() + static_cast<size_t>(i) * Pixels; }
};

// 8-bit grey: the buffer's rows are packed, so the one plane is the buffer (the codec decoded into
// it when it was lent) or goes straight into it.
void DeliverGrey8(TImageRead& ctx, const TPlanes& planes, const TSampleBits& bits)
{
    const size_t n = planes.Pixels;
    if (!planes.Frame.InLentMemory()) {
        ctx.Output.Bitmap->Allocate(ctx.Image.Columns, ctx.Image.Rows, TIEPixelFormat::ie8g);
        if (n > 0)
            std::memcpy(ctx.Output.Bitmap->Memory(), planes(0), n);
    }
    if (n == 0)
        return;
    uint8_t* p = ctx.Output.Bitmap->Memory();
    if (!bits.IsWholeSample())
        for (size_t i = 0; i < n; ++i)
            p[i] = static_cast<uint8_t>(bits.Value(p[i]));
    FinishFrame(ctx.Image, ctx.Output, TSampleSource::RLEGrey8);
}

// 16-bit grey of more than 8 bits stored: the high and the low byte plane, joined.
void DeliverGrey16(TImageRead& ctx, const TPlanes& planes, const TSampleBits& bits)
{
    ctx.Output.Bitmap->Allocate(ctx.Image.Columns, ctx.Image.Rows, TIEPixelFormat::ie16g);
    const size_t n = planes.Pixels;
    if (n == 0)
        return;
    const uint8_t* high = planes(0);
    const uint8_t* low = planes(1);
    auto* px = reinterpret_cast<uint16_t*>(ctx.Output.Bitmap->Memory());
    for (size_t i = 0; i < n; ++i)
        px[i] = static_cast<uint16_t>((high[i] << 8) | low[i]);
    if (!bits.IsWholeSample())
        for (size_t i = 0; i < n; ++i)
            px[i] = static_cast<uint16_t>(bits.Value(px[i]));
    FinishFrame(ctx.Image, ctx.Output, TSampleSource::RLEGrey16);
}

// Three 8-bit samples: planes 0, 1, 2 are red, green, blue (or Y, Cb, Cr); a pixel of the buffer
// holds blue, green, red.
void DeliverColour24(TImageRead& ctx, const TPlanes& planes, TPhotometric photometric)
{
    ctx.Output.Bitmap->Allocate(ctx.Image.Columns, ctx.Image.Rows, TIEPixelFormat::ie24RGB);
    const size_t n = planes.Pixels;
    if (n == 0)
        return;
    uint8_t* px = ctx.Output.Bitmap->Memory();
    for (int c = 0; c < 3; ++c) {
        const uint8_t* plane = planes(c);
        uint8_t* d = px + (2 - c);
        for (size_t i = 0; i < n; ++i, d += 3)
            *d = plane[i];
    }
    if (photometric == TPhotometric::YBRFull || photometric == TPhotometric::YBRFull422)
        YBRFullToRGB(px, n);
    else
        FinishFrame(ctx.Image, ctx.Output, TSampleSource::RLEColour);
}

// Every other layout: the samples assembled from their byte planes, then stored by layout.
void DeliverAnyLayout(TImageRead& ctx, const TPlanes& planes, int spp, int sampleBytes)
{
    TSampleFrame frame(ctx.Image.Columns, ctx.Image.Rows, spp);
    const size_t n = planes.Pixels;
    for (int c = 0; c < spp && n > 0; ++c)
        for (int b = 0; b < sampleBytes; ++b) {
            const uint8_t* plane = planes(c * sampleBytes + b);
            const int shift = 8 * (sampleBytes - 1 - b);
            for (size_t i = 0; i < n; ++i)
                frame.At(i, c) |= static_cast<uint32_t>(plane[i]) << shift;
        }
    frame.StoreInto(ctx, TFrameSource::RLE);
}

// Whether the frame's planes fit the image's layout, which DeliverRLEFrame shows.
bool PlanesFit(const TImageDescription& image, const TSampleBits& bits, const TDecodedFrame& frame)
{
    const int spp = image.SamplesPerPixel;
    const auto pixels = static_cast<size_t>(image.Pixels());
    return bits.Valid() && bits.Allocated() != 1 && (spp == 1 || spp == 3) && frame.BytePlanes
        && frame.ByteCount() == pixels * static_cast<size_t>(spp * (bits.Allocated() / 8));
}

// 8-bit grey, not palette indices: the one plane is the buffer's samples.
bool IsGrey8(const TImageDescription& image, const TSampleBits& bits)
{
    return image.SamplesPerPixel == 1 && bits.Allocated() == 8
        && PhotometricOf(image.PhotometricInterpretation) != TPhotometric::PaletteColor;
}

} // namespace

bool RLEFrameTakenInPlace(const TImageRead& ctx, const TDecodedFrame& layout)
{
    const TSampleBits bits = TSampleBits::Of(ctx.Image);
    return PlanesFit(ctx.Image, bits, layout) && IsGrey8(ctx.Image, bits) && layout.Width == ctx.Image.Columns
        && layout.Height == ctx.Image.Rows;
}

void DeliverRLEFrame(TImageRead& ctx, const TDecodedFrame& frame)
{
    if (!ctx.Output.Bitmap)
        return;
    const TSampleBits bits = TSampleBits::Of(ctx.Image);
    const int spp = ctx.Image.SamplesPerPixel;
    const auto pixels = static_cast<size_t>(ctx.Image.Pixels());
    const int sampleBytes = bits.Allocated() / 8;
    if (!PlanesFit(ctx.Image, bits, frame) || frame.Samples.size() != frame.ByteCount()) {
        ctx.SetStatus(TReadStatus::UnsupportedLayout);
        return;
    }
    const TPhotometric photometric = PhotometricOf(ctx.Image.PhotometricInterpretation);
    const bool grey = spp == 1 && photometric != TPhotometric::PaletteColor;
    const TPlanes planes{frame, pixels};

    if (IsGrey8(ctx.Image, bits))
        DeliverGrey8(ctx, planes, bits);
    else if (grey && sampleBytes == 2 && bits.Stored() > 8)
        DeliverGrey16(ctx, planes, bits);
    else if (spp == 3 && sampleBytes == 1 && bits.IsWholeSample() && photometric != TPhotometric::OtherYBR)
        DeliverColour24(ctx, planes, photometric);
    else
        DeliverAnyLayout(ctx, planes, spp, sampleBytes);
}

} // namespace calyxa

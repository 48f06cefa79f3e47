#include "JPEGFrameDelivery.h"

#include "ColourSpace.h"
#include "SampleSources.h"
#include "TPaletteColour.h"
#include "TSampleBits.h"

#include <algorithm>
#include <cstring>

namespace calyxa {

namespace {

// The frame into ctx.Output.Bitmap at its own size: grey as bytes or 16-bit words, colour as blue, green,
// red of 8 bits (samples of more bits by their top 8). False for a frame of no other layout.
bool StoreFrame(TIEBitmap& bmp, const TDecodedFrame& f)
{
    const size_t pixels = static_cast<size_t>(f.Width) * static_cast<size_t>(f.Height);
    const size_t bytes = static_cast<size_t>(f.SampleBytes());
    if ((f.Components != 1 && f.Components != 3)
        || f.Samples.size() != pixels * bytes * static_cast<size_t>(f.Components))
        return false;
    if (f.Components == 1 && f.InLentMemory())
        return true; // the codec decoded into the buffer
    if (f.Components == 1) {
        bmp.Allocate(f.Width, f.Height, bytes == 1 ? TIEPixelFormat::ie8g : TIEPixelFormat::ie16g);
        if (pixels > 0)
            std::memcpy(bmp.Memory(), f.Samples.data(), f.Samples.size()); // packed rows, top-down
        return true;
    }
    bmp.Allocate(f.Width, f.Height, TIEPixelFormat::ie24RGB);
    uint8_t* px = bmp.Memory();
    if (bytes == 1) {
        const uint8_t* s = f.Samples.data();
        for (size_t i = 0; i < pixels; ++i, px += 3, s += 3) {
            px[0] = s[2];
            px[1] = s[1];
            px[2] = s[0];
        }
        return true;
    }
    const int shift = std::max(f.Precision - 8, 0);
    const auto* s = reinterpret_cast<const uint16_t*>(f.Samples.data());
    for (size_t i = 0; i < pixels; ++i, px += 3, s += 3) {
        px[0] = static_cast<uint8_t>(s[2] >> shift);
        px[1] = static_cast<uint8_t>(s[1] >> shift);
        px[2] = static_cast<uint8_t>(s[0] >> shift);
    }
    return true;
}

} // namespace

bool JPEGFrameTakenInPlace(const TImageRead&, const TDecodedFrame& layout)
{
    return layout.Components == 1 && !layout.BytePlanes && layout.SampleBytes() <= 2;
}

void DeliverJPEGFrame(TImageRead& ctx, const TDecodedFrame& frame)
{
    if (!ctx.Output.Bitmap)
        return;
    TIEBitmap& bmp = *ctx.Output.Bitmap;
    if (!StoreFrame(bmp, frame)) {
        ctx.SetStatus(TReadStatus::UnsupportedLayout);
        return;
    }
    if (ctx.Image.SamplesPerPixel != 1 || frame.Components != 1)
        return;
    // The buffer has the JPEG's size, which need not be the data set's: the mapping walks the
    // buffer as it is.
    struct SizeRestore {
        TImageRead& c;
        int w, h;
        ~SizeRestore()
        {
            c.Image.Columns = w;
            c.Image.Rows = h;
        }
    } restore{ctx, ctx.Image.Columns, ctx.Image.Rows};
    ctx.Image.Columns = bmp.Width();
    ctx.Image.Rows = bmp.Height();
    FinishFrame(ctx.Image, ctx.Output, frame.SampleBytes() == 1 ? TSampleSource::JPEGGrey8 : TSampleSource::JPEGGrey16);
}

void DeliverLosslessJPEGFrame(TImageRead& ctx, const TDecodedFrame& frame)
{
    if (!ctx.Output.Bitmap)
        return;
    TIEBitmap& bmp = *ctx.Output.Bitmap;
    if (!StoreFrame(bmp, frame)) {
        ctx.SetStatus(TReadStatus::UnsupportedLayout);
        return;
    }
    const int spp = ctx.Image.SamplesPerPixel;
    if (spp == 1 && PhotometricOf(ctx.Image.PhotometricInterpretation) == TPhotometric::PaletteColor) {
        // Indices: shown through the palette's tables, not mapped.
        TPaletteColour palette;
        if (ctx.Output.IOParams
            && palette.Load(ctx.Output.IOParams->DICOM_Tags, ctx.Source.LittleEndian, ctx.Image.IsSigned()))
            palette.ToColour(bmp);
        else
            ctx.SetStatus(TReadStatus::UnsupportedLayout);
        return;
    }
    if (frame.Components != 1)
        return; // colour: shown as decoded
    // Signed samples of fewer bits than their word come out as two's complement of Bits Stored bits:
    // extended to the word, as the value mapping reads them.
    const TSampleBits bits = TSampleBits::Of(ctx.Image);
    const auto n = static_cast<size_t>(bmp.Width()) * static_cast<size_t>(bmp.Height());
    if (bits.Valid() && bits.IsSigned() && bits.Stored() > 0) {
        const int bytes = bmp.PixelFormat() == TIEPixelFormat::ie16g ? 2 : 1;
        SignExtendSamples(std::span<uint8_t>(bmp.Memory(), n * static_cast<size_t>(bytes)), bytes, bits.Stored());
    }
    FinishFrame(ctx.Image, ctx.Output,
                bmp.PixelFormat() == TIEPixelFormat::ie8g ? TSampleSource::JPEGGrey8 : TSampleSource::JPEGGrey16);
}

} // namespace calyxa

/*
 * Holds one frame as raw 32-bit samples and writes it into the output bitmap. StoreInto picks the
 * path by sample count, photometric interpretation and stored bits, and TSampleBits extracts each
 * value. Palette and converted YBR pixels are final once written, while the other paths hand over
 * to FinishFrame or FinishWideFrame. Unsupported cases set the status and return before the bitmap
 * is allocated.
 */
#include "TSampleFrame.h"

#include "ColourSpace.h"
#include "Errors.h"
#include "SampleSources.h"
#include "TPaletteColour.h"

#include <algorithm>

namespace calyxa {

namespace {

// A sample's top 8 stored bits (fewer stored bits: shifted up, for native data).
inline uint8_t Top8(const TSampleBits& bits, uint32_t raw, bool shiftUp)
{
    // The 12-bit value 0xABC gives 0xAB. The 6-bit value 63 gives 252 when shifted up and stays 63
    // otherwise.
    const uint32_t u = bits.Unsigned(raw);
    if (bits.Stored() > 8)
        return static_cast<uint8_t>(u >> (bits.Stored() - 8));
    return static_cast<uint8_t>(shiftUp ? u << (8 - bits.Stored()) : u);
}

} // namespace

// Members are initialised in the order the header declares them, so fPixels is computed from sizes
// already clamped to 0 or more. Moving fPixels above them there would break this.
TSampleFrame::TSampleFrame(int width, int height, int samples)
    : fWidth(std::max(width, 0)), fHeight(std::max(height, 0)), fSamples(std::max(samples, 1)),
      fPixels(static_cast<size_t>(fWidth) * static_cast<size_t>(fHeight))
{
    const size_t n = fPixels * static_cast<size_t>(fSamples);
    // Dividing the limit, rather than multiplying n by the sample size, keeps this comparison from
    // wrapping. It comes before the assign, so an oversized frame throws without reserving memory.
    if (n > TIEBitmap::AllocationLimit() / sizeof(uint32_t))
        throw EOutOfMemory();
    fRaw.assign(n, 0);
}

void TSampleFrame::StoreInto(TImageRead& ctx, TFrameSource source) const
{
    TIEBitmap& bmp = *ctx.Output.Bitmap;
    const TSampleBits bits = TSampleBits::Of(ctx.Image);
    const TPhotometric photometric = PhotometricOf(ctx.Image.PhotometricInterpretation);
    const bool native = source == TFrameSource::Native;
    const size_t n = fPixels;

    if (fSamples == 1 && photometric == TPhotometric::PaletteColor) {
        TPaletteColour palette;
        // The palette lives in the tag list of IOParams, so without IOParams there is nothing to
        // load. The signedness passed here must match the indices read through bits.Value below,
        // or they would be offset from the wrong first index.
        if (!ctx.Output.IOParams
            || !palette.Load(ctx.Output.IOParams->DICOM_Tags, ctx.Source.LittleEndian, bits.IsSigned())) {
            ctx.SetStatus(TReadStatus::UnsupportedLayout);
            return;
        }
        bmp.Allocate(fWidth, fHeight, TIEPixelFormat::ie24RGB);
        uint8_t* px = bmp.Memory();
        for (size_t i = 0; i < n; ++i, px += 3)
            palette.Lookup(bits.Value(fRaw[i]), px[2], px[1], px[0]);
        return;
    }

    if (fSamples == 1) {
        if (bits.Allocated() == 1) {
            bmp.Allocate(fWidth, fHeight, TIEPixelFormat::ie8g);
            uint8_t* p = bmp.Memory();
            for (size_t i = 0; i < n; ++i)
                p[i] = fRaw[i] & 1 ? 255 : 0;
            FinishFrame(ctx.Image, ctx.Output, TSampleSource::Bits1);
        } else if (bits.Stored() <= 8) {
            bmp.Allocate(fWidth, fHeight, TIEPixelFormat::ie8g);
            uint8_t* p = bmp.Memory();
            const TSampleSource grey8 = native ? TSampleSource::NativeGrey8 : TSampleSource::RLEGrey8;
            // WillMap and FinishFrame must be given the same source. When mapping will follow, the
            // samples are stored as plain values; otherwise they are shifted up to fill 8 bits.
            const bool mapped = WillMap(ctx.Image, ctx.Output, grey8);
            for (size_t i = 0; i < n; ++i)
                p[i] = mapped ? static_cast<uint8_t>(bits.Value(fRaw[i])) : Top8(bits, fRaw[i], true);
            FinishFrame(ctx.Image, ctx.Output, grey8);
        } else if (bits.Stored() <= 16) {
            bmp.Allocate(fWidth, fHeight, TIEPixelFormat::ie16g);
            auto* p = reinterpret_cast<uint16_t*>(bmp.Memory());
            // The cast keeps the two's complement pattern of negative values: -5 is stored as
            // 0xFFFB.
            for (size_t i = 0; i < n; ++i)
                p[i] = static_cast<uint16_t>(bits.Value(fRaw[i]));
            FinishFrame(ctx.Image, ctx.Output, native ? TSampleSource::NativeGrey16 : TSampleSource::RLEGrey16);
        } else {
            bmp.Allocate(fWidth, fHeight, TIEPixelFormat::ie16g);
            // Values over 16 bits do not fit the bitmap's pixels, so the raw samples and their bit
            // layout are passed on instead of being copied first.
            FinishWideFrame(ctx.Image, ctx.Output, fRaw, bits);
        }
        return;
    }

    // Grey and palette frames have returned by now, so any sample count other than 3 is refused.
    if (fSamples != 3 || photometric == TPhotometric::OtherYBR) {
        ctx.SetStatus(TReadStatus::UnsupportedLayout);
        return;
    }
    bmp.Allocate(fWidth, fHeight, TIEPixelFormat::ie24RGB);
    uint8_t* px = bmp.Memory();
    // Samples 0, 1, 2 (red, green, blue; or Y, Cb, Cr) go to bytes 2, 1, 0 of the pixel.
    for (size_t i = 0; i < n; ++i, px += 3) {
        const uint32_t* s = &fRaw[3 * i];
        px[2] = Top8(bits, s[0], native);
        px[1] = Top8(bits, s[1], native);
        px[0] = Top8(bits, s[2], native);
    }
    // These pixels return without FinishFrame, so converted colour is not mapped, whichever source
    // it came from.
    if (photometric == TPhotometric::YBRFull || photometric == TPhotometric::YBRFull422) {
        YBRFullToRGB(bmp.Memory(), n);
        return;
    }
    FinishFrame(ctx.Image, ctx.Output, native ? TSampleSource::NativeColour : TSampleSource::RLEColour);
}

} // namespace calyxa

/*
 * Holds a codec's decoded samples and passes them to the native pixel decoder as if they had been
 * stored uncompressed. Samples is sized by Allocate, a signed frame of 9 to 15 bits is widened by
 * SignExtend once filled, and DeliverDecodedFrame comes last because it moves Samples out of the
 * frame.
 */
#include "TDecodedFrame.h"

#include "Errors.h"
#include "FitInBox.h"
#include "NativePixelData.h"
#include "TMemoryStream.h"

#include <limits>

namespace calyxa {

bool FitsAllocationLimit(int64_t width, int64_t height, int64_t components, int64_t bytesPerSample)
{
    if (width <= 0 || height <= 0 || components <= 0 || bytesPerSample <= 0)
        return true; // nothing to allocate
    // Floating point, since the product of four 64-bit factors could overflow an integer and wrap
    // to a small value that passes the limit.
    const long double bytes = static_cast<long double>(width) * static_cast<long double>(height)
        * static_cast<long double>(components) * static_cast<long double>(bytesPerSample);
    return bytes <= static_cast<long double>(TIEBitmap::AllocationLimit());
}

bool MatchesDataSet(const TDICOMContext& ctx, int64_t width, int64_t height, int64_t components)
{
    return width == ctx.Width && height == ctx.Height && components == ctx.SamplesPerPixel;
}

void TDecodedFrame::Allocate()
{
    if (!FitsAllocationLimit(Width, Height, Components, SampleBytes()))
        throw EOutOfMemory();
    Samples.assign(static_cast<size_t>(Width) * static_cast<size_t>(Height) * static_cast<size_t>(Components)
                       * static_cast<size_t>(SampleBytes()),
                   0);
}

void TDecodedFrame::SignExtend()
{
    if (SampleBytes() != 2 || Precision >= 16)
        return;
    // With Precision 12, sign is 0x0800 and high 0xF000: 0x0FFF becomes 0xFFFF (-1), while 0x07FF
    // stays. Signed is not consulted, so the caller must call this for signed frames only.
    const uint16_t sign = static_cast<uint16_t>(1u << (Precision - 1));
    const uint16_t high = static_cast<uint16_t>(0xFFFFu << Precision);
    for (size_t i = 0; i + 1 < Samples.size(); i += 2) {
        uint16_t v = static_cast<uint16_t>(Samples[i] | (Samples[i + 1] << 8));
        if (v & sign)
            v = static_cast<uint16_t>(v | high);
        Samples[i] = static_cast<uint8_t>(v);
        Samples[i + 1] = static_cast<uint8_t>(v >> 8);
    }
}

void DeliverDecodedFrame(TDICOMContext& ctx, TDecodedFrame& frame)
{
    TMemoryStream samples(std::move(frame.Samples));
    // A copy, so ctx keeps the data set's own description; its pointers still lead to the caller's
    // bitmap and Aborting flag.
    TDICOMContext native = ctx;
    native.Stream = &samples;
    native.StreamSize = samples.Size();
    native.LittleEndian = true;
    native.Width = frame.Width;
    native.Height = frame.Height;
    native.SamplesPerPixel = frame.Components;
    native.BitsStored = frame.Precision;
    native.HighBit = frame.Precision - 1; // decoded samples stand in their lowest bits
    native.PixelDataLength = -1;
    native.BitsAllocated = frame.SampleBytes() * 8;
    native.PixelRepresentation = frame.Signed ? 1 : 0;
    native.PlanarConfiguration = 0;
    if (!frame.Photometric.empty())
        native.PhotometricInterpretation = frame.Photometric;
    // Cleared so that a status ctx already had is not taken for this decode's result.
    native.Status = TReadStatus::Done;
    // The samples are the selected frame's alone.
    DecodeNativePixelData(native, false);
    if (native.Status != TReadStatus::Done)
        ctx.SetStatus(native.Status);
}

// Returns the number of halvings, not a divisor. For 1000 x 800 and a fit of 200 x 160, one
// halving gives 500 x 400, two give 250 x 200, and three would give 125 x 100, which is too small,
// so the result is 2.
int PreviewReduction(const TDICOMContext& ctx, int width, int height, int maxFactor)
{
    if (!ctx.IOParams || ctx.IOParams->PreviewSize <= 0 || width <= 0 || height <= 0)
        return 0;
    const int box = ctx.IOParams->PreviewSize;
    const TFitSize fit = FitInBox(width, height, box, box);
    int r = 0;
    while (r < maxFactor && r < 30) {
        // Rounds up, so an odd size of 5 halves to 3; 64 bits keep the added term from
        // overflowing.
        const int64_t w = (static_cast<int64_t>(width) + (int64_t(1) << (r + 1)) - 1) >> (r + 1);
        const int64_t h = (static_cast<int64_t>(height) + (int64_t(1) << (r + 1)) - 1) >> (r + 1);
        if (w < fit.Width || h < fit.Height)
            break;
        ++r;
    }
    return r;
}

} // namespace calyxa

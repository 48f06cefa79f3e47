#include "FrameCodecCall.h"

#include "FitInBox.h"
#include "JPEGFrameDelivery.h"
#include "NativePixelData.h"
#include "RLEFrameDelivery.h"
#include "TSpanStream.h"

#include <array>

namespace calyxa {

namespace {

// The codings whose frames the reader shows as it always has, not as native samples: RLE (its byte
// planes, mapped as RLE samples) and the JPEG family (at the JPEG's size, mapped as JPEG samples).
struct TDeliveryRow {
    std::string_view TransferSyntaxUID;
    TFrameDelivery Delivery;
};

constexpr TFrameDelivery kRLE{DeliverRLEFrame, RLEFrameTakenInPlace, true};
constexpr TFrameDelivery kJPEG{DeliverJPEGFrame, JPEGFrameTakenInPlace, false};
constexpr TFrameDelivery kLosslessJPEG{DeliverLosslessJPEGFrame, JPEGFrameTakenInPlace, false};

// The preview size the caller asked for (0: the full image).
int PreviewSizeOf(const TImageRead& ctx) { return ctx.Output.IOParams ? ctx.Output.IOParams->PreviewSize : 0; }

constexpr std::array<TDeliveryRow, 5> kDeliveries = {{
    {"1.2.840.10008.1.2.5", kRLE},             // RLE Lossless (PS3.5 A.4.2: one fragment a frame)
    {"1.2.840.10008.1.2.4.50", kJPEG},         // JPEG Baseline (Process 1)
    {"1.2.840.10008.1.2.4.51", kJPEG},         // JPEG Extended (Process 2 & 4)
    {"1.2.840.10008.1.2.4.57", kLosslessJPEG}, // JPEG Lossless (Process 14)
    {"1.2.840.10008.1.2.4.70", kLosslessJPEG}, // JPEG Lossless, First-Order Prediction (SV1)
}};

// The image buffer lent to the codec for a frame its delivery takes in place. A decode that does
// not end Done (a status, or an exception) takes the buffer back empty: no half-written picture.
class TImageBufferLoan final : public TSampleMemory {
public:
    TImageBufferLoan(TImageRead& ctx, const TFrameDelivery& delivery) : fCtx(ctx), fDelivery(delivery) { }
    TImageBufferLoan(const TImageBufferLoan&) = delete;
    TImageBufferLoan& operator=(const TImageBufferLoan&) = delete;
    ~TImageBufferLoan() override
    {
        if (fLent && !fKept)
            fCtx.Output.Bitmap->FreeImage();
    }

    std::span<uint8_t> Lend(const TDecodedFrame& frame) override
    {
        const int bytes = frame.SampleBytes();
        if (!fCtx.Output.Bitmap || !fDelivery.TakesInPlace || frame.Components != 1 || bytes > 2
            || !fDelivery.TakesInPlace(fCtx, frame))
            return {};
        fCtx.Output.Bitmap->Allocate(frame.Width, frame.Height,
                                     bytes == 1 ? TIEPixelFormat::ie8g : TIEPixelFormat::ie16g);
        fLent = true;
        return {fCtx.Output.Bitmap->Memory(), frame.ByteCount()};
    }
    // The decode ended Done: the buffer holds the frame.
    void Keep() { fKept = true; }

private:
    TImageRead& fCtx;
    const TFrameDelivery& fDelivery;
    bool fLent = false;
    bool fKept = false;
};

} // namespace

TFrameDelivery FrameDeliveryOf(std::string_view uid)
{
    for (const TDeliveryRow& row : kDeliveries)
        if (row.TransferSyntaxUID == uid)
            return row.Delivery;
    return {};
}

TFrameDescription FrameDescriptionOf(const TImageDescription& image, int previewSize)
{
    TFrameDescription d;
    d.Rows = image.Rows;
    d.Columns = image.Columns;
    d.SamplesPerPixel = image.SamplesPerPixel;
    d.BitsAllocated = image.BitsAllocated;
    d.BitsStored = image.BitsStored;
    d.PixelRepresentation = image.PixelRepresentation;
    d.PhotometricInterpretation = image.PhotometricInterpretation;
    d.PlanarConfiguration = image.PlanarConfiguration;
    d.PreviewReduction = PreviewReduction(previewSize, image.Columns, image.Rows, 32);
    return d;
}

TReadStatus ReadStatusOf(TCodecStatus status)
{
    switch (status) {
    case TCodecStatus::Done: return TReadStatus::Done;
    case TCodecStatus::UnsupportedLayout: return TReadStatus::UnsupportedLayout;
    case TCodecStatus::CutShort: return TReadStatus::CutShort;
    case TCodecStatus::Corrupt: return TReadStatus::Corrupt;
    }
    return TReadStatus::Corrupt;
}

void DecodeWithCodec(TImageRead& ctx, const TFrameCodec& codec, std::span<const uint8_t> frame)
{
    const TFrameDelivery delivery = FrameDeliveryOf(ctx.Source.TransferSyntax);
    TImageBufferLoan loan(ctx, delivery);
    TDecodedFrame out;
    out.Lender = &loan;
    const TCodecStatus status = codec.Decode(frame, FrameDescriptionOf(ctx.Image, PreviewSizeOf(ctx)), out);
    if (status == TCodecStatus::Done)
        loan.Keep();
    if (status == TCodecStatus::Done && delivery.Deliver)
        delivery.Deliver(ctx, out);
    else if (status == TCodecStatus::Done)
        DeliverDecodedFrame(ctx, out);
    else if (status == TCodecStatus::UnsupportedLayout)
        ctx.SetStatus(TReadStatus::UnsupportedLayout); // not a failure
    else
        ctx.SetStatus(ReadStatusOf(status));
}

void DeliverDecodedFrame(TImageRead& ctx, const TDecodedFrame& frame)
{
    TSpanStream samples(frame.Samples);
    TImageRead native = ctx;
    native.Source.Stream = &samples;
    native.Source.StreamSize = samples.Size();
    native.Source.LittleEndian = true;
    native.Image.Columns = frame.Width;
    native.Image.Rows = frame.Height;
    native.Image.SamplesPerPixel = frame.Components;
    native.Image.BitsStored = frame.Precision;
    native.Image.HighBit = frame.Precision - 1; // decoded samples stand in their lowest bits
    native.Source.PixelDataLength = -1;
    native.Image.BitsAllocated = frame.SampleBytes() * 8;
    native.Image.PixelRepresentation = frame.Signed ? 1 : 0;
    native.Image.PlanarConfiguration = 0;
    if (!frame.Photometric.empty())
        native.Image.PhotometricInterpretation = frame.Photometric;
    native.Status = TReadStatus::Done;
    // The samples are the selected frame's alone.
    DecodeNativePixelData(native, false);
    if (native.Status != TReadStatus::Done)
        ctx.SetStatus(native.Status);
}

int PreviewReduction(int previewSize, int width, int height, int maxFactor)
{
    if (previewSize <= 0 || width <= 0 || height <= 0)
        return 0;
    const int box = previewSize;
    const TFitSize fit = FitInBox(width, height, box, box);
    int r = 0;
    while (r < maxFactor && r < 30) {
        const int64_t w = (static_cast<int64_t>(width) + (int64_t(1) << (r + 1)) - 1) >> (r + 1);
        const int64_t h = (static_cast<int64_t>(height) + (int64_t(1) << (r + 1)) - 1) >> (r + 1);
        if (w < fit.Width || h < fit.Height)
            break;
        ++r;
    }
    return r;
}

} // namespace calyxa

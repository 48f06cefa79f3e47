#include "LosslessJPEGPixelData.h"

#include "ColourSpace.h"
#include "EncapsulatedFormat.h"
#include "LosslessJPEG.h"
#include "SampleSources.h"
#include "TPaletteColour.h"
#include "TSampleBits.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace calyxa {

namespace {

template <typename T>
void SignExtend(T* p, size_t n, int stored)
{
    const uint32_t mask = (1u << stored) - 1;
    const uint32_t sign = 1u << (stored - 1);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t u = p[i] & mask;
        p[i] = static_cast<T>((u ^ sign) - sign);
    }
}

} // namespace

void DecodeLosslessJPEGFrame(TDICOMContext& ctx, TStream& data)
{
    if (!ctx.Bitmap)
        return;
    const int spp = ctx.SamplesPerPixel;
    const TIEPixelFormat format = EncapsulatedFormat(spp, ctx.BitsStored);
    if (format == TIEPixelFormat::ienull) {
        ctx.SetStatus(TReadStatus::UnsupportedLayout);
        return;
    }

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
    const TReadStatus status = DecodeLosslessJPEG(data, out16, out8, count, &expected);
    if (status == TReadStatus::CutShort || status == TReadStatus::Corrupt) {
        ctx.SetAborting(status);
        return;
    }
    // A frame of another JPEG process is not decoded: the buffer keeps its zeros and is mapped
    // as a decoded one would be.
    if (status != TReadStatus::Done)
        ctx.SetStatus(status);
    if (status == TReadStatus::Done && spp == 1
        && PhotometricOf(ctx.PhotometricInterpretation) == TPhotometric::PaletteColor) {
        // Indices: shown through the palette's tables, not mapped.
        TPaletteColour palette;
        if (ctx.IOParams && palette.Load(ctx.IOParams->DICOM_Tags, ctx.LittleEndian, ctx.PixelRepresentation == 1))
            palette.ToColour(bmp);
        else
            ctx.SetStatus(TReadStatus::UnsupportedLayout);
        return;
    }
    // Signed samples of fewer bits than their word come out as two's complement of Bits Stored bits:
    // extended to the word, as the value mapping reads them.
    const TSampleBits bits = TSampleBits::Of(ctx);
    if (status == TReadStatus::Done && bits.Valid() && bits.IsSigned() && bits.Stored() > 0) {
        const auto n = static_cast<size_t>(ctx.Width) * static_cast<size_t>(ctx.Height);
        if (format == TIEPixelFormat::ie16g && bits.Stored() < 16)
            SignExtend(reinterpret_cast<uint16_t*>(bmp.Memory()), n, bits.Stored());
        else if (format == TIEPixelFormat::ie8g && bits.Stored() < 8)
            SignExtend(bmp.Memory(), n, bits.Stored());
    }
    // The decoder writes rows from the top into the buffer's packed rows, which lie top-down
    // in memory: the image stands right side up as it is.
    if (format == TIEPixelFormat::ie8g) {
        FinishFrame(ctx, TSampleSource::JPEGGrey8);
    } else if (format == TIEPixelFormat::ie16g) {
        FinishFrame(ctx, TSampleSource::JPEGGrey16);
    } else {
        bmp.SwapRedBlue(); // the decoder writes red, green, blue
    }
}

} // namespace calyxa

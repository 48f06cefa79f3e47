#include "ExtendedJPEGPixelData.h"

#include "BaselineJPEGPixelData.h"
#include "ExtendedJPEG.h"
#include "SampleSources.h"
#include "TMemoryBlock.h"
#include "TMemoryStream.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace calyxa {

namespace {

// True when the decoder delivered the frame; otherwise its status is ctx's (a layout it does not
// take is no failed decode: Aborting stays false).
bool Decoded(TDICOMContext& ctx, TReadStatus status)
{
    if (status == TReadStatus::Done)
        return true;
    if (status == TReadStatus::UnsupportedLayout)
        ctx.SetStatus(status);
    else
        ctx.SetAborting(status);
    return false;
}

} // namespace

void DecodeExtendedJPEGFrame(TDICOMContext& ctx, TStream& data)
{
    if (!ctx.Bitmap)
        return;
    // All the data there is from the fragment on (the frame's further fragments joined on); the
    // decoder stops at the end of the image.
    const int64_t wanted = std::max<int64_t>(data.Size() - data.Position(), 0);
    TMemoryBlock buffer(static_cast<size_t>(wanted));
    const int64_t got = wanted > 0 ? std::max<int64_t>(data.Read(buffer.get(), wanted), 0) : 0;
    const std::span<uint8_t> bytes(buffer.get(), static_cast<size_t>(got));

    if (JPEGFramePrecision(bytes) != 12) {
        TMemoryStream jpeg(std::span<const uint8_t>(bytes.data(), bytes.size()));
        DecodeBaselineJPEGFrame(ctx, jpeg);
        return;
    }

    const int spp = ctx.SamplesPerPixel;
    if (spp != 1 && spp != 3) {
        ctx.SetStatus(TReadStatus::UnsupportedLayout);
        return;
    }
    TIEBitmap& bmp = *ctx.Bitmap;
    bmp.Allocate(ctx.Width, ctx.Height, spp == 1 ? TIEPixelFormat::ie16g : TIEPixelFormat::ie24RGB);
    const size_t pixels = static_cast<size_t>(ctx.Width) * static_cast<size_t>(ctx.Height);
    if (pixels == 0)
        return; // no pixels: no image
    const TExtendedJPEGShape expected{ctx.Width, ctx.Height, spp};

    if (spp == 1) {
        // Straight into the buffer's packed rows, which lie top-down in memory.
        const std::span<uint16_t> out(reinterpret_cast<uint16_t*>(bmp.Memory()), pixels);
        if (!Decoded(ctx, DecodeExtendedJPEG12(bytes, out, expected)))
            return;
        // Signed samples are 12-bit two's complement in the JPEG stream.
        if (ctx.PixelRepresentation == 1)
            for (uint16_t& v : out)
                v = static_cast<uint16_t>(static_cast<int16_t>(static_cast<uint16_t>(v << 4)) >> 4);
        FinishFrame(ctx, TSampleSource::JPEGGrey16);
        return;
    }

    TMemoryBlock rgb(3 * pixels * sizeof(uint16_t));
    const std::span<uint16_t> out(reinterpret_cast<uint16_t*>(rgb.get()), 3 * pixels);
    if (!Decoded(ctx, DecodeExtendedJPEG12(bytes, out, expected)))
        return;
    // Red, green, blue of 12 bits each -> blue, green, red of 8.
    uint8_t* px = bmp.Memory();
    for (size_t i = 0; i < pixels; ++i, px += 3) {
        px[0] = static_cast<uint8_t>(out[3 * i + 2] >> 4);
        px[1] = static_cast<uint8_t>(out[3 * i + 1] >> 4);
        px[2] = static_cast<uint8_t>(out[3 * i] >> 4);
    }
}

} // namespace calyxa

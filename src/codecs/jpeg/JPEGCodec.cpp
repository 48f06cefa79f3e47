/*
 * Turns one compressed JPEG frame into packed, interleaved samples, with a separate entry point
 * for each JPEG process. Each sets the size, component count and precision of the output before
 * Allocate, then fills Samples and reports a status. The baseline path takes its geometry from the
 * decoded bitmap. The 12-bit and lossless paths take it from the description and have the decoder
 * hold the stream to it.
 */
#include "JPEGCodec.h"

#include "CodeString.h"
#include "ExtendedJPEG.h"
#include "LosslessJPEG.h"
#include "TIEBitmap.h"
#include "TJPEGReader.h"
#include "TMemoryStream.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace calyxa {

namespace {

// The colour the data set gives the samples (PS3.3 C.7.6.3.1.2), for a JPEG stream without a colour
// marker of its own: RGB, or one of the YBR interpretations.
TJPEGColourLabel ColourLabelOf(std::string_view photometric)
{
    const std::string v = NormalisedCodeString(photometric);
    if (v == "RGB")
        return TJPEGColourLabel::RGB;
    if (v.starts_with("YBR_"))
        return TJPEGColourLabel::YCbCr;
    return TJPEGColourLabel::Unknown;
}

} // namespace

TCodecStatus DecodeBaselineJPEGFrame(std::span<const uint8_t> frame, const TFrameDescription& description,
                                     TDecodedFrame& out)
{
    TJPEGReadOptions options;
    options.ColourLabel = ColourLabelOf(description.PhotometricInterpretation);
    TMemoryStream data(frame);
    TJPEGReader reader(data, options);
    TIEBitmap bmp;
    TJPEGInfo info; // what libjpeg learns about the stream stays here
    if (!reader.Read(bmp, info))
        return TCodecStatus::Corrupt;
    const TIEPixelFormat format = bmp.PixelFormat();
    // The copy below knows just these two layouts, one byte or three bytes a pixel. The check
    // comes before out is touched, so a refused frame leaves it as it was.
    if (format != TIEPixelFormat::ie8g && format != TIEPixelFormat::ie24RGB)
        return TCodecStatus::UnsupportedLayout;
    out.Width = bmp.Width();
    out.Height = bmp.Height();
    out.Components = format == TIEPixelFormat::ie8g ? 1 : 3;
    out.Precision = 8;
    out.Allocate();
    // Output rows are packed: 5 RGB pixels take 15 bytes, so row 2 starts at byte 30.
    const size_t row = static_cast<size_t>(out.Width) * static_cast<size_t>(out.Components);
    for (int y = 0; y < out.Height; ++y) {
        const uint8_t* s = bmp.Scanline(y);
        uint8_t* d = out.Samples.data() + static_cast<size_t>(y) * row;
        if (out.Components == 1) {
            std::memcpy(d, s, row);
            continue;
        }
        for (size_t x = 0; x < row; x += 3) { // the buffer's blue, green, red
            d[x] = s[x + 2];
            d[x + 1] = s[x + 1];
            d[x + 2] = s[x];
        }
    }
    return TCodecStatus::Done;
}

TCodecStatus DecodeExtendedJPEGFrame(std::span<const uint8_t> frame, const TFrameDescription& description,
                                     TDecodedFrame& out)
{
    // Tested before out is changed, so the baseline path starts from the caller's frame as given.
    if (JPEGFramePrecision(frame) != 12)
        return DecodeBaselineJPEGFrame(frame, description, out);
    const int spp = description.SamplesPerPixel;
    if (spp != 1 && spp != 3)
        return TCodecStatus::UnsupportedLayout;
    // A negative size becomes 0, so it never reaches the size_t arithmetic as a huge number.
    out.Width = std::max(description.Columns, 0);
    out.Height = std::max(description.Rows, 0);
    out.Components = spp;
    out.Precision = 12;
    out.Signed = description.PixelRepresentation == 1;
    out.Allocate();
    if (out.Samples.empty())
        return TCodecStatus::Done; // no pixels: no image
    const std::span<uint16_t> samples(reinterpret_cast<uint16_t*>(out.Samples.data()), out.Samples.size() / 2);
    const TCodecStatus status = DecodeExtendedJPEG12(frame, samples, {out.Width, out.Height, spp});
    // Only a complete decode is extended: 0x800 becomes 0xF800 (-2048), while 0x7FF stays 2047.
    if (status == TCodecStatus::Done && out.Signed)
        out.SignExtend(); // 12-bit two's complement in the stream
    return status;
}

TCodecStatus DecodeLosslessJPEGFrame(std::span<const uint8_t> frame, const TFrameDescription& description,
                                     TDecodedFrame& out)
{
    const int spp = description.SamplesPerPixel;
    const int stored = description.BitsStored;
    const bool eight = stored <= 8;
    if (!((spp == 1 && stored <= 16) || (spp == 3 && eight)))
        return TCodecStatus::UnsupportedLayout;
    out.Width = std::max(description.Columns, 0);
    out.Height = std::max(description.Rows, 0);
    out.Components = spp;
    // This is the word width, not the stored bits: 12 bits stored gives 16.
    out.Precision = eight ? 8 : 16;
    out.Signed = description.PixelRepresentation == 1;
    out.Allocate();
    // One span stays empty, which the decoder takes as no buffer. It chooses by the stream's own
    // precision, so a stream of precision 8 described with 12 bits stored needs out8, finds it
    // empty and returns Corrupt.
    std::span<uint16_t> out16;
    std::span<uint8_t> out8;
    if (eight)
        out8 = std::span<uint8_t>(out.Samples);
    else
        out16 = std::span<uint16_t>(reinterpret_cast<uint16_t*>(out.Samples.data()), out.Samples.size() / 2);
    // Buffer size alone would let a 20x10 stream pass for a 10x20 description; the shape makes
    // that Corrupt.
    const TLosslessFrameShape expected{out.Width, out.Height, spp};
    return DecodeLosslessJPEGBuffer(frame, out16, out8, &expected);
}

} // namespace calyxa

#include "BaselineJPEGPixelData.h"

#include "ColourSpace.h"
#include "SampleSources.h"
#include "TJPEGReader.h"

namespace calyxa {

void DecodeBaselineJPEGFrame(TDICOMContext& ctx, TStream& data)
{
    if (!ctx.Bitmap)
        return;
    TIEBitmap& bmp = *ctx.Bitmap;
    // What the reader learns about the JPEG stays in this record, away from the caller's.
    TJPEGInfo info;
    // The data set's word on the colour of the samples; the stream's own marks come first.
    TJPEGReadOptions options;
    switch (PhotometricOf(ctx.PhotometricInterpretation)) {
    case TPhotometric::RGB: options.ColourLabel = TJPEGColourLabel::RGB; break;
    case TPhotometric::YBRFull:
    case TPhotometric::YBRFull422:
    case TPhotometric::OtherYBR: options.ColourLabel = TJPEGColourLabel::YCbCr; break;
    default: break;
    }
    TJPEGReader reader(data, options);
    if (!reader.Read(bmp, info)) {
        ctx.SetAborting(TReadStatus::Corrupt);
        return;
    }
    if (ctx.SamplesPerPixel != 1 || bmp.PixelFormat() != TIEPixelFormat::ie8g)
        return;
    // The buffer has the JPEG's size, which need not be the data set's: the mapping walks the
    // buffer as it is.
    struct SizeRestore {
        TDICOMContext& c;
        int w, h;
        ~SizeRestore()
        {
            c.Width = w;
            c.Height = h;
        }
    } restore{ctx, ctx.Width, ctx.Height};
    ctx.Width = bmp.Width();
    ctx.Height = bmp.Height();
    FinishFrame(ctx, TSampleSource::JPEGGrey8);
}

} // namespace calyxa

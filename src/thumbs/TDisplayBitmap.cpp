/*
 * Shrinks a stored JPEG to fit a square of side s in two steps: the decoder drops surplus pixels
 * through the scale ScaleFor picks, then a scaler brings the result to the exact fitted size.
 */
#include "TDisplayBitmap.h"

#include "FitInBox.h"
#include "ScaleBilinear.h"
#include "StretchNearest.h"

#include <algorithm>

namespace calyxa {

TJPEGScale TDisplayBitmap::ScaleFor(int tw, int th, int s)
{
    if (s <= 0)
        return TJPEGScale::Full;
    const double k = std::min(static_cast<double>(tw) / s, static_cast<double>(th) / s);
    // For 255 x 200 at s 60 the ratios are 4.25 and 3.33; the smaller truncates to 3, so half
    // scale is chosen and both sides stay above 60.
    const int ki = k < 0 ? 0 : static_cast<int>(k);
    if (ki >= 8)
        return TJPEGScale::Eighth;
    if (ki >= 4)
        return TJPEGScale::Quarter;
    if (ki >= 2)
        return TJPEGScale::Half;
    return TJPEGScale::Full;
}

bool TDisplayBitmap::Make(TMemoryStream& jpeg, int tw, int th, int s, const TJPEGReadOptions& options, TIEBitmap& out)
{
    out.FreeImage();
    // The cache decodes the same stream again for another size, so reading must restart at its
    // beginning.
    jpeg.SetPosition(0);
    TJPEGReadOptions o = options;
    o.Scale = ScaleFor(tw, th, s);
    o.Force24Bit = true;
    TIEBitmap decoded;
    TJPEGInfo info;
    if (!TJPEGReader(jpeg, o).Read(decoded, info) || decoded.PixelFormat() != TIEPixelFormat::ie24RGB)
        return false;

    const TFitSize fit = FitInBox(decoded.Width(), decoded.Height(), s, s);
    if (decoded.Width() == fit.Width) {
        out.Assign(decoded); // it fits as decoded
        return true;
    }
    out.Allocate(fit.Width, fit.Height, TIEPixelFormat::ie24RGB);
    if (fit.Width < kMinBilinearSide || fit.Height < kMinBilinearSide)
        StretchNearest(decoded, out);
    else
        ScaleBilinear(decoded, out);
    return true;
}

} // namespace calyxa

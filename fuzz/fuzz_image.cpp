// The thumbnail and display path of the image layer on any JPEG: a scaled decode with the fast
// inverse DCT, the fit into 255 x 255 with Lanczos-3 (after laying an alpha channel over white),
// the JPEG encoding of the result, its scaled decode again, and the fit into a display box with
// the bilinear scaler or, below 5 pixels, the nearest-neighbour stretch.
//
// Input: byte 0 bits 0-1 the decoding scale (1/1, 1/2, 1/4, 1/8), bit 2 an alpha channel;
// byte 1 the display box side; then the JPEG data.
#include "AlphaOverWhite.h"
#include "FitInBox.h"
#include "FuzzSupport.h"
#include "ResampleLanczos3.h"
#include "ScaleBilinear.h"
#include "StretchNearest.h"
#include "TJPEGReader.h"
#include "TJPEGWriter.h"
#include "TMemoryStream.h"

#include <algorithm>
#include <cstring>

using namespace calyxa;

namespace {

constexpr TJPEGScale kScales[] = {TJPEGScale::Full, TJPEGScale::Half, TJPEGScale::Quarter, TJPEGScale::Eighth};

// A picture of at most a million pixels: the filters' time should go into odd data, not size.
constexpr size_t kLimit = size_t(3) << 20;

void Run(const uint8_t* data, size_t size)
{
    const uint8_t mode = data[0];
    const int box = std::max<int>(data[1], 1);
    const TJPEGReadOptions options{kScales[mode & 3], TJPEGDCTMethod::IFast, true};

    TMemoryStream input(std::span<const uint8_t>(data + 2, size - 2));
    TIEBitmap decoded;
    TJPEGInfo info;
    TJPEGReader(input, options).Read(decoded, info); // a partial picture is used as it is
    if (decoded.IsEmpty() || decoded.PixelFormat() != TIEPixelFormat::ie24RGB)
        return;
    fuzz::TouchImage(decoded);

    if (mode & 4) {
        decoded.AddAlphaChannel();
        for (int y = 0; y < decoded.Height(); ++y)
            std::memcpy(decoded.AlphaScanline(y), decoded.Scanline(y), static_cast<size_t>(decoded.Width()));
        AlphaOverWhite(decoded);
    }

    // The thumbnail, as the builder makes it.
    TFitSize fit = FitInBox(decoded.Width(), decoded.Height(), 255, 255);
    TIEBitmap thumb;
    thumb.Allocate(std::max(fit.Width, 1), std::max(fit.Height, 1), TIEPixelFormat::ie24RGB);
    if (decoded.Width() <= thumb.Width() && decoded.Height() <= thumb.Height())
        StretchNearest(decoded, thumb); // the same size: a copy
    else
        ResampleLanczos3(decoded, thumb);
    fuzz::TouchImage(thumb);
    TMemoryStream stored(TJPEGWriter().Encode(thumb));

    // The display bitmap, as the cache makes it.
    TIEBitmap shown;
    if (!TJPEGReader(stored, options).Read(shown, info))
        __builtin_trap(); // our own encoder's file must decode
    fit = FitInBox(shown.Width(), shown.Height(), box, box);
    TIEBitmap cell;
    cell.Allocate(fit.Width, fit.Height, TIEPixelFormat::ie24RGB);
    if (fit.Width < 5 || fit.Height < 5)
        StretchNearest(shown, cell);
    else
        ScaleBilinear(shown, cell);
    fuzz::TouchImage(cell);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool limited = [] {
        TIEBitmap::SetAllocationLimit(kLimit);
        return true;
    }();
    (void)limited;
    if (size < 2)
        return 0;
    fuzz::Outcome([&] { Run(data, size); });
    return 0;
}

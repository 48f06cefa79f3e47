/*
 * Blends the bitmap row by row in integer arithmetic, with one alpha value shared by the colour
 * bytes of a pixel.
 */
#include "AlphaOverWhite.h"

#include "Errors.h"

#include <cstdint>

namespace calyxa {

void AlphaOverWhite(TIEBitmap& bitmap)
{
    if (!bitmap.HasAlphaChannel() || bitmap.IsEmpty())
        return;
    int channels;
    switch (bitmap.PixelFormat()) {
    case TIEPixelFormat::ie24RGB: channels = 3; break;
    case TIEPixelFormat::ie8g: channels = 1; break;
    default: throw EImageFormatError("AlphaOverWhite works on 24-bit and 8-bit grey images only");
    }
    const int width = bitmap.Width();
    for (int y = 0; y < bitmap.Height(); ++y) {
        uint8_t* p = bitmap.Scanline(y);
        const uint8_t* alpha = bitmap.AlphaScanline(y);
        for (int x = 0; x < width; ++x) {
            const unsigned clear = 255u - alpha[x];
            // With a byte of 100 and alpha 128, clear is 127 and (155 * 127) >> 8 is 76, giving
            // 176; the sum cannot pass 255.
            for (int c = 0; c < channels; ++c, ++p)
                *p = static_cast<uint8_t>(*p + (((255u - *p) * clear) >> 8));
        }
    }
}

} // namespace calyxa

// Laying a picture with an alpha channel over a white background.
#pragma once

#include "TIEBitmap.h"

namespace calyxa {

// In place, for each pixel with alpha a and each of its colour bytes v:
// v := v + ((255 - v) * (255 - a)) div 256. The divisor 256 keeps an opaque pixel (a = 255)
// unchanged and turns a fully transparent black one into 254, not 255. Works on ie24RGB and ie8g
// bitmaps; the alpha channel itself stays. A bitmap without an alpha channel, or an empty one, is
// left alone. Raises EImageFormatError for another pixel format with an alpha channel.
void AlphaOverWhite(TIEBitmap& bitmap);

} // namespace calyxa

// The checks every scaler makes of its two buffers before it touches a pixel.
#pragma once

#include "TIEBitmap.h"

namespace calyxa {

class TScalerArgs {
public:
    // False when the destination is empty (nothing to do). Raises EImageFormatError, naming the
    // scaler, when the destination or a non-empty source is not 24-bit colour.
    static bool Check(const TIEBitmap& src, const TIEBitmap& dst, const char* scaler);
};

} // namespace calyxa

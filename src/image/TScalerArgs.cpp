/*
 * Tests the destination's size before either pixel format, so an empty destination returns false
 * without raising, whatever formats the two bitmaps have.
 */
#include "TScalerArgs.h"

#include "Errors.h"

#include <string>

namespace calyxa {

bool TScalerArgs::Check(const TIEBitmap& src, const TIEBitmap& dst, const char* scaler)
{
    if (dst.Width() <= 0 || dst.Height() <= 0)
        return false;
    if ((src.PixelFormat() != TIEPixelFormat::ie24RGB && !src.IsEmpty())
        || dst.PixelFormat() != TIEPixelFormat::ie24RGB)
        throw EImageFormatError(std::string(scaler) + " works on 24-bit images only");
    return true;
}

} // namespace calyxa

// The layouts the RLE and lossless JPEG decoders write, as one table for both.
#pragma once

#include "TIEBitmap.h"

namespace calyxa {

// The image buffer format of RLE and lossless JPEG data: grey up to 8 or 16 bits, colour up to 8
// bits; ienull for every other layout (left undecoded).
inline TIEPixelFormat EncapsulatedFormat(int samplesPerPixel, int bitsStored)
{
    if (samplesPerPixel == 1 && bitsStored <= 8)
        return TIEPixelFormat::ie8g;
    if (samplesPerPixel == 1 && bitsStored <= 16)
        return TIEPixelFormat::ie16g;
    if (samplesPerPixel == 3 && bitsStored <= 8)
        return TIEPixelFormat::ie24RGB;
    return TIEPixelFormat::ienull;
}

} // namespace calyxa

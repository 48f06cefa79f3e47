// The picture a cell shows: a stored thumbnail decoded at a reduced scale where it is at least
// twice the displayed size, fitted into the display box and shrunk with the integer bilinear
// scaler (a plain stretch below 5 pixels a side). Plain C++: the display cache wraps it, and the
// fuzz target runs it on the thumbnails of any input.
#pragma once

#include "TIEBitmap.h"
#include "TJPEGReader.h"
#include "TMemoryStream.h"

namespace calyxa {

class TDisplayBitmap {
public:
    // Makes into out the tw x th stored thumbnail jpeg at display size s (ie24RGB; out may end up
    // empty when the thumbnail fits to a side of 0), decoding with options (their scale is chosen
    // here). Returns false when the JPEG cannot be decoded; out is then left empty.
    static bool Make(TMemoryStream& jpeg, int tw, int th, int s, const TJPEGReadOptions& options, TIEBitmap& out);

    // The decoding scale for a stored thumbnail of tw x th at display size s: from k, the smaller
    // of tw / s and th / s truncated, 1/1 for k up to 1, 1/2 up to 3, 1/4 up to 7, 1/8 beyond.
    static TJPEGScale ScaleFor(int tw, int th, int s);

    // A fitted side below this is drawn with a plain stretch: the bilinear weights need room.
    static constexpr int kMinBilinearSide = 5;
};

} // namespace calyxa

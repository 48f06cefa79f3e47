// Where one read puts what it makes: the image's parameters, the picture (none when only the
// parameters are wanted), and how its grey samples become display values.
#pragma once

#include "TGreyPipeline.h"
#include "TIEBitmap.h"
#include "TIOParamsVals.h"

namespace calyxa {

struct TReadOutput {
    TIOParamsVals* IOParams = nullptr;
    TIEBitmap* Bitmap = nullptr; // nullptr: parameters only
    TGreyPipeline Grey;          // made when the pixel data is reached
};

} // namespace calyxa

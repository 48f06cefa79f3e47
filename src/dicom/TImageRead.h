// One read of a DICOM image: the pixel data's source, the image as the data set describes it, the
// output, and the read's one outcome. The parser fills the first two; the pixel decoders read them
// and write the output and the outcome.
#pragma once

#include "TImageDescription.h"
#include "TPixelDataSource.h"
#include "TProgressRec.h"
#include "TReadOutput.h"
#include "TReadStatus.h"

namespace calyxa {

struct TImageRead {
    TPixelDataSource Source;
    TImageDescription Image; // the Image Pixel Module as the data set gives it (PS3.3 C.7.6.3)
    TReadOutput Output;
    // Why the read ended as it did; decoders set all but Done: a failure (CutShort, Corrupt) or an
    // outcome that is none (UnsupportedLayout, NotAnImage).
    TReadStatus Status = TReadStatus::Done;

    void SetStatus(TReadStatus why) { Status = why; }
};

} // namespace calyxa

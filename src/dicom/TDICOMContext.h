// The working state of one DICOM parse, filled by the parser and read by the pixel decoders.
#pragma once

#include "TGreyPipeline.h"
#include "TIEBitmap.h"
#include "TIOParamsVals.h"
#include "TReadStatus.h"
#include "TStream.h"

#include <cstdint>
#include <string>

namespace calyxa {

// What a reader takes from its caller's progress record: where to report a failed decode, and
// where to report why the read ended as it did (optional).
struct TProgressRec {
    bool* Aborting = nullptr;
    TReadStatus* Status = nullptr;
};

struct TDICOMContext {
    TIOParamsVals* IOParams = nullptr;
    TIEBitmap* Bitmap = nullptr; // nullptr: parameters only
    bool* Aborting = nullptr;    // set to true by a decoder that fails; never cleared here
    TReadStatus Status = TReadStatus::Done; // why the read ended as it did; decoders set all but Done
    TStream* Stream = nullptr;   // every read of the parser and the decoders goes through it
    int64_t StreamSize = 0;
    bool LittleEndian = true;
    std::string TransferSyntax;
    int32_t SamplesPerPixel = 1;
    std::string PhotometricInterpretation;
    int32_t PlanarConfiguration = 0;
    int32_t FrameCount = 1;
    int32_t PixelRepresentation = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BitsAllocated = 0;
    int32_t BitsStored = 0;
    int32_t HighBit = -1;        // -1: none given (the sample's bits are its lowest Bits Stored bits)
    int64_t PixelDataLength = -1; // the Pixel Data element's length; -1 when undefined or unknown
    TGreyPipeline Grey; // how grey samples become display values; made when the pixel data is reached

    // A failed decode: Aborting, and the reason (CutShort or Corrupt).
    void SetAborting(TReadStatus why)
    {
        Status = why;
        if (Aborting)
            *Aborting = true;
    }
    // An outcome that is not a failure (UnsupportedLayout, NotAnImage): Aborting is left alone.
    void SetStatus(TReadStatus why) { Status = why; }
};

} // namespace calyxa

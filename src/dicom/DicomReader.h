// The DICOM data set parser and the load operations built on it.
#pragma once

#include "TProgressRec.h"
#include "TIEBitmap.h"
#include "TIOParamsVals.h"
#include "TStream.h"

#include <filesystem>

namespace calyxa {

// True when the 4 bytes at the current position + 128 are "DICM". The position is kept.
bool IsDicomStream(TStream& stream);

// Parses a PS3.10 file or a bare data set from the stream's current position into the
// parameters (and, unless paramsOnly, decodes the pixel data into bitmap). Why the read ended as
// it did goes to *progress.Status (when given): NotAnImage without pixel data, otherwise the
// decoder's outcome (Done for a parameters-only parse that reached the pixel data); a failed
// decode (IsAborting of that outcome) also sets *progress.Aborting. An exception leaves both as
// they were.
void ParseDicomStream(TStream& stream, TIOParamsVals& ioParams, TIEBitmap* bitmap, TProgressRec& progress,
                      bool paramsOnly);

// Number of frames a parameters-only parse finds (0 when it fails). The position is kept.
int DicomStreamFrameCount(TStream& stream);
int DicomFileFrameCount(const std::filesystem::path& fileName);

} // namespace calyxa

// JPEG lossless pixel data: one frame through the lossless decoder into the image buffer.
#pragma once

#include "TDICOMContext.h"
#include "TStream.h"

namespace calyxa {

// Decodes the lossless JPEG stream that begins at data's position (the frame's fragments joined)
// into a buffer of the data set's size and layout, then maps grey values. Grey up to 16 bits and
// colour up to 8 bits; other layouts, and a JPEG frame of another process, are left undecoded
// (status UnsupportedLayout). A stream the decoder refuses sets Aborting (status CutShort or
// Corrupt).
void DecodeLosslessJPEGFrame(TDICOMContext& ctx, TStream& data);

} // namespace calyxa

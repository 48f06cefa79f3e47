// JPEG baseline pixel data: one frame through the JPEG reader into the image buffer.
#pragma once

#include "TDICOMContext.h"
#include "TStream.h"

namespace calyxa {

// Decodes the JPEG stream that begins at data's position (the frame's fragments joined) at the
// JPEG's own size, whatever the data set says; grey is mapped as the data set says. A stream the
// reader cannot decode sets Aborting (status Corrupt).
void DecodeBaselineJPEGFrame(TDICOMContext& ctx, TStream& data);

} // namespace calyxa

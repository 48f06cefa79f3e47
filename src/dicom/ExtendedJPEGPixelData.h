// JPEG extended (processes 2 and 4) pixel data: 8-bit frames through the JPEG reader (libjpeg),
// 12-bit frames through our own decoder (ExtendedJPEG), into the image buffer.
#pragma once

#include "TDICOMContext.h"
#include "TStream.h"

namespace calyxa {

// Decodes the JPEG stream that begins at data's position (the frame's fragments joined). A frame
// of precision 12 is decoded here: grey into 16-bit samples mapped as native samples of the data
// set's bits stored and representation are (signed data is sign-extended from 12 bits), three
// components into 24-bit colour (the top 8 of the 12 bits). The frame must have the data set's
// size and samples per pixel (otherwise status Corrupt). Any other stream goes to the baseline
// JPEG path. A stream the decoder refuses sets Aborting (status CutShort or Corrupt).
void DecodeExtendedJPEGFrame(TDICOMContext& ctx, TStream& data);

} // namespace calyxa

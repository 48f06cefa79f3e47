// The main header of a JPEG 2000 codestream (its SIZ marker segment), read without a codec library:
// what the JPEG 2000 and the High-Throughput JPEG 2000 decoders check before a library sees a byte.
#pragma once

#include "TReadStatus.h"

#include <cstdint>
#include <span>

namespace calyxa {

// What the main header of a JPEG 2000 codestream (or of the codestream inside a JP2 file)
// declares.
struct TJ2KHeader {
    bool JP2 = false;       // a JP2 file rather than a bare codestream
    int64_t Width = 0;      // Xsiz - XOsiz
    int64_t Height = 0;     // Ysiz - YOsiz
    int Components = 0;
    int Precision = 0;      // of component 0
    bool Signed = false;    // of component 0
    bool Uniform = true;    // every component has component 0's precision and signedness
    bool Subsampled = false;
    int64_t Tiles = 0;
};

// Reads the SIZ marker segment. Done, CutShort (the data ends before it) or Corrupt (no J2K or
// JP2 signature, or a segment that contradicts itself).
TReadStatus ReadJ2KHeader(std::span<const uint8_t> data, TJ2KHeader& header);

} // namespace calyxa

// The main header of a JPEG 2000 codestream (its SIZ marker segment), read without a codec library:
// what the JPEG 2000 and the High-Throughput JPEG 2000 decoders check before a library sees a byte.
#pragma once

#include "TCodecStatus.h"
#include "TFrameDescription.h"

#include <cstdint>
#include <span>

namespace calyxa {

// What the main header of a JPEG 2000 codestream (or of the codestream inside a JP2 file)
// declares.
struct TJ2KHeader {
    bool JP2 = false;   // a JP2 file rather than a bare codestream
    int64_t Width = 0;  // Xsiz - XOsiz
    int64_t Height = 0; // Ysiz - YOsiz
    int Components = 0;
    int Precision = 0;   // of component 0
    bool Signed = false; // of component 0
    bool Uniform = true; // every component has component 0's precision and signedness
    bool Subsampled = false;
    int64_t Tiles = 0;
};

// Reads the SIZ marker segment. Done, CutShort (the data ends before it) or Corrupt (no J2K or
// JP2 signature, or a segment that contradicts itself).
TCodecStatus ReadJ2KHeader(std::span<const uint8_t> data, TJ2KHeader& header);

// What both JPEG 2000 decoders ask of a frame before their library sees a byte of it.
struct TJ2KFrameRules {
    bool AcceptsJP2 = true;            // a JP2 file as well as a bare codestream
    int64_t LibraryBytesPerSample = 4; // the library's memory per sample at most, for the limit
};

// Reads the header of frame and checks it against the frame's description: Done when the library
// may decode it. Otherwise the header's own status (CutShort, Corrupt);
// UnsupportedLayout for a layout the reader does not take (other than 1 or 3 components, above 16
// bits, components that differ or are subsampled, a JP2 file where rules refuse it); Corrupt for
// more tiles than a tile-part's 16-bit index names (ISO/IEC 15444-1 A.4.2) or a frame other than
// the description's. Throws EOutOfMemory for a frame above 65535 x 65535 or beyond the allocation
// limit at the library's bytes per sample.
TCodecStatus CheckJ2KFrame(const TFrameDescription& description, std::span<const uint8_t> frame,
                           const TJ2KFrameRules& rules, TJ2KHeader& header);

// The codestream ends with its EOC marker, perhaps followed by the padding byte of an even
// fragment (PS3.5 A.4): a codestream without it was cut short.
bool EndsWithEOC(std::span<const uint8_t> codestream);

} // namespace calyxa

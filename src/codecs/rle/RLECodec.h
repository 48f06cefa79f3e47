// RLE Lossless frames (PS3.5 Annex G): the PackBits segments of one frame into byte planes.
#pragma once

#include "TFrameCodec.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace calyxa {

// Decodes the RLE frame (its 64-byte header and segments, PS3.5 G.3) into out: Rows x Columns
// pixels of Samples per Pixel samples of Bits Allocated (8, 16 or 32) bits, as the description
// gives them. out.Samples holds one plane of Rows x Columns bytes for each byte of each sample, in
// the order of the segments (sample by sample, most significant byte first, PS3.5 G.2):
// out.BytePlanes is true and Precision is Bits Allocated. Segments are decoded within the frame;
// what their runs do not reach, and a segment whose offset lies inside the header or at or past the
// frame's end, is 0:
// an RLE frame always decodes (Done). Other layouts (one bit allocated, Bits Stored above Bits
// Allocated, other than one or three samples) give UnsupportedLayout; planes above the allocation
// limit EOutOfMemory.
TCodecStatus DecodeRLEFrame(std::span<const uint8_t> frame, const TFrameDescription& description, TDecodedFrame& out);

// What DecodeRLESegment did: the bytes of out it wrote from its start (a literal cut by the end of
// the data leaves the rest unwritten) and the bytes of data it used.
struct TRLERuns {
    int64_t Written = 0;
    size_t Used = 0;
};

// Decodes PackBits runs (PS3.5 G.3.2) from data's start into out until at least n bytes are out
// or data ends. Counts bytes out as the runs say and writes only those that fall within out.
TRLERuns DecodeRLESegment(std::span<const uint8_t> data, std::span<uint8_t> out, int64_t n);

} // namespace calyxa

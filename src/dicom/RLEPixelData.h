// RLE Lossless pixel data: the segments of one fragment (PackBits runs) into the image buffer.
#pragma once

#include "TDICOMContext.h"
#include "TStream.h"

#include <cstdint>
#include <span>

namespace calyxa {

// The stream stands at the first byte of an RLE fragment (its 64-byte header) of fragmentLength
// bytes. Samples of 8, 16 and 32 bits allocated (one segment per byte of each sample, most
// significant first), grey, RGB, YBR_FULL and palette colour, are decoded and mapped; other layouts
// are left undecoded (status UnsupportedLayout). Segments are decoded within the fragment; what
// their runs do not reach, and a segment whose offset lies at or past the fragment's end, is 0.
void DecodeRLEFrame(TDICOMContext& ctx, int64_t fragmentLength);

// Decodes PackBits runs from the stream's position into out until at least n bytes are out or
// the stream ends. Never writes past out's end. Leaves the stream after the last byte used.
void DecodeRLESegment(TStream& stream, std::span<uint8_t> out, int64_t n);

} // namespace calyxa

// The compressed bytes of one frame in one buffer, for a codec that takes a frame whole: the
// fragments of encapsulated pixel data joined (PS3.5 A.4: a frame is one or more fragments), or the
// rest of a value that is not encapsulated.
#pragma once

#include "TStream.h"

#include <cstdint>
#include <vector>

namespace calyxa {

// From the first fragment (its data at the stream's position, firstLength bytes) on, while the
// items lie before the frame's end by the offset table (frameEnd, -1 when unknown); without that
// bound, every fragment of a single-frame image, or the fragments up to the first that ends with an
// end-of-image marker FF D9 (a JPEG-LS or JPEG 2000 codestream's end) of a multi-frame one. Not
// encapsulated: the rest of the value. Stops at the first thing that is not an item and at the
// end of the stream. firstFragmentOnly: the first fragment alone, for a coding of one fragment a
// frame (RLE, PS3.5 A.4.2). Raises EOutOfMemory when the frame would pass the allocation limit of
// an image buffer.
std::vector<uint8_t> GatherFrameBytes(TStream& s, int64_t firstLength, bool encapsulated, int64_t frameEnd,
                                      bool multiFrame, bool firstFragmentOnly = false);

} // namespace calyxa

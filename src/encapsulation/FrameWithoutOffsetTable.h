// Finding a frame of encapsulated pixel data whose basic offset table is empty (PS3.5 A.4: the
// table may be empty; a frame is then one or more fragments): by walking the items.
#pragma once

#include "TStream.h"

#include <cstdint>

namespace calyxa {

// The stream stands at the item tag of the first fragment (just after an empty offset table).
// Returns the position of the item tag of the first fragment of frame `index` (0-based) of
// `frames`: the index-th fragment when there are exactly as many fragments as frames (RLE always,
// and most encoders of the other compressions); otherwise the index-th fragment that begins a
// codestream (JPEG: FF D8 FF; JPEG 2000: FF 4F FF 51) when there are as many of those as frames.
// Returns -1 when neither tells where the frame begins. Reads only item headers and the first
// four bytes of each fragment; stops at the first thing that is not an item (the sequence
// delimiter) or at the end of the stream. Leaves the stream where it was.
int64_t FindFrameWithoutOffsetTable(TStream& s, int frames, int index);

} // namespace calyxa

// Where the selected frame of encapsulated pixel data begins and ends (PS3.5 A.4: the basic offset
// table, Tables A.4-1 and A.4-2, then one item per fragment). Reads only what the table says of the
// selected frame and the one after it, each entry checked against the table, the frame count and
// the stream.
#pragma once

#include "TReadStatus.h"
#include "TStream.h"

#include <cstdint>
#include <optional>

namespace calyxa {

// An item tag (FFFE,E000) in little endian, as the four bytes stand.
bool IsItemTag(const uint8_t tag[4]);

struct TFrameLocation {
    // Done: the stream stands after the item tag of the frame's first fragment. CutShort: the data
    // ends before a whole tag; Corrupt: something else stands there.
    TReadStatus Located = TReadStatus::Done;
    // Where the frame's data ends in the stream, when the table says so: the position of the next
    // frame's first item tag. -1 when it is not known (no table, the last frame, an entry out of
    // order or past the stream).
    int64_t End = -1;
    // The frame found, when one was asked for and the location chose it: the index asked, clamped
    // to the frames there are, or 0 where an image without a table does not tell where it begins.
    std::optional<int> Shown;

    // The stream stands after the length of the first item (the basic offset table, tableLength
    // bytes). Moves it to the item tag of the first fragment of frame `wanted` of `frameCount` and
    // reads that tag. A larger index finds the last frame, a negative one (or a frame count of 0)
    // frame 0. With an empty table the frame is found by walking the items
    // (FindFrameWithoutOffsetTable), else frame 0. Without `wanted` frame 0 is found and Shown is
    // left empty.
    static TFrameLocation Find(TStream& s, uint32_t tableLength, int frameCount, std::optional<int> wanted);
};

} // namespace calyxa

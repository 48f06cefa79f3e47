/*
 * Locates a frame in one walk over the item headers, which collects two lists of item positions,
 * and picks from a list that has exactly one entry per frame.
 */
#include "FrameWithoutOffsetTable.h"

#include "ByteOrder.h"

#include <vector>

namespace calyxa {

int64_t FindFrameWithoutOffsetTable(TStream& s, int frames, int index)
{
    if (frames <= 1 || index < 0 || index >= frames)
        return -1;
    const int64_t start = s.Position();
    const int64_t size = s.Size();
    std::vector<int64_t> fragments;   // item tag positions
    std::vector<int64_t> codestreams; // those whose data begins a codestream
    int64_t at = start;
    while (at + 8 <= size) {
        uint8_t head[12] = {};
        s.SetPosition(at);
        const int64_t got = s.Read(head, 12);
        if (got < 8 || !(head[0] == 0xFE && head[1] == 0xFF && head[2] == 0x00 && head[3] == 0xE0))
            break;
        const uint32_t length = LoadLE32(head + 4);
        fragments.push_back(at);
        const uint8_t* d = head + 8;
        // In a fragment shorter than 4 bytes, d would run on into the next item's header, so such
        // a fragment is not tested for a codestream.
        if (got == 12 && length >= 4
            && ((d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF)
                || (d[0] == 0xFF && d[1] == 0x4F && d[2] == 0xFF && d[3] == 0x51)))
            codestreams.push_back(at);
        if (length == 0xFFFFFFFFu)
            break;
        at += 8 + static_cast<int64_t>(length);
    }
    s.SetPosition(start);
    const auto k = static_cast<size_t>(index);
    // With 3 frames in 5 fragments, 3 of which begin a codestream, this test fails and index 1
    // yields codestreams[1].
    if (fragments.size() == static_cast<size_t>(frames))
        return fragments[k];
    if (codestreams.size() == static_cast<size_t>(frames))
        return codestreams[k];
    return -1;
}

} // namespace calyxa

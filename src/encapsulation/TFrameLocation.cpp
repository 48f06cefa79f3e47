#include "TFrameLocation.h"

#include "ByteOrder.h"
#include "FrameWithoutOffsetTable.h"

#include <algorithm>

namespace calyxa {

namespace {

// Reads a little-endian 32-bit number; bytes past the end of the stream read as zero.
uint32_t ReadU32(TStream& s)
{
    uint8_t b[4] = {0, 0, 0, 0};
    s.Read(b, 4);
    return LoadLE32(b);
}

} // namespace

bool IsItemTag(const uint8_t tag[4]) { return tag[0] == 0xFE && tag[1] == 0xFF && tag[2] == 0x00 && tag[3] == 0xE0; }

TFrameLocation TFrameLocation::Find(TStream& s, uint32_t tableLength, int frameCount, std::optional<int> wanted)
{
    TFrameLocation location;
    if (tableLength != 0) {
        const int64_t tableStart = s.Position();
        const int64_t available = std::max<int64_t>(s.Size() - tableStart, 0);
        const int64_t entries = std::min<int64_t>({std::max<int64_t>(frameCount, 0), tableLength / 4, available / 4});
        int64_t index = 0;
        if (wanted) {
            // Clamped to the frames there are: the index then names the frame shown.
            const int clamped = std::max(std::min(*wanted, frameCount - 1), 0);
            location.Shown = clamped;
            index = clamped;
        }
        uint32_t offset = 0; // no entry for the frame: the item after the table
        const int64_t itemsStart = tableStart + static_cast<int64_t>(tableLength);
        if (index < entries) {
            s.SetPosition(tableStart + 4 * index);
            offset = ReadU32(s);
            if (index + 1 < entries) {
                const uint32_t next = ReadU32(s);
                if (next > offset)
                    location.End = itemsStart + static_cast<int64_t>(next);
            }
        }
        s.SetPosition(itemsStart + static_cast<int64_t>(offset));
    } else if (wanted && frameCount > 1) {
        // No table: the frame found by its items, else frame 0; the index names the frame shown.
        const int index = std::max(std::min(*wanted, frameCount - 1), 0);
        const int64_t at = index > 0 ? FindFrameWithoutOffsetTable(s, frameCount, index) : -1;
        location.Shown = at >= 0 ? index : 0;
        if (at >= 0)
            s.SetPosition(at);
    }
    uint8_t tag[4] = {0, 0, 0, 0};
    if (s.Read(tag, 4) != 4)
        location.Located = TReadStatus::CutShort;
    else if (!IsItemTag(tag))
        location.Located = TReadStatus::Corrupt;
    return location;
}

} // namespace calyxa

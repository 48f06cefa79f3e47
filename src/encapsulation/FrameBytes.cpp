#include "FrameBytes.h"

#include "ByteOrder.h"
#include "Errors.h"
#include "TFrameLocation.h"
#include "TIEBitmap.h"
#include "TMemoryBlock.h"

#include <algorithm>

namespace calyxa {

namespace {

bool EndsWithEOI(const std::vector<uint8_t>& d)
{
    const size_t n = d.size();
    if (n >= 2 && d[n - 2] == 0xFF && d[n - 1] == 0xD9)
        return true;
    return n >= 3 && d[n - 3] == 0xFF && d[n - 2] == 0xD9 && d[n - 1] == 0x00; // padded to even length
}

// Appends up to `length` bytes from the stream (no more than it holds) to out; false when fewer
// came. The whole frame may not pass the allocation limit of an image buffer.
bool AppendBytes(TStream& s, std::vector<uint8_t>& out, int64_t length)
{
    const int64_t available = std::max<int64_t>(s.Size() - s.Position(), 0);
    const int64_t want = std::min(std::max<int64_t>(length, 0), available);
    if (static_cast<uint64_t>(out.size()) + static_cast<uint64_t>(want) > TIEBitmap::AllocationLimit())
        throw EOutOfMemory();
    const size_t at = out.size();
    if (out.capacity() < at + static_cast<size_t>(want)) // megabytes of fresh memory: few page faults
        TMemoryBlock::ReserveLarge(out, std::max(at + static_cast<size_t>(want), 2 * out.capacity()));
    out.resize(at + static_cast<size_t>(want));
    const int64_t got = std::max<int64_t>(s.Read(out.data() + at, want), 0);
    out.resize(at + static_cast<size_t>(got));
    return got == length;
}

} // namespace

std::vector<uint8_t> GatherFrameBytes(TStream& s, int64_t firstLength, bool encapsulated, int64_t frameEnd,
                                      bool multiFrame, bool firstFragmentOnly)
{
    std::vector<uint8_t> frame;
    if (!AppendBytes(s, frame, firstLength) || !encapsulated || firstFragmentOnly)
        return frame;
    for (;;) {
        if (frameEnd >= 0 ? s.Position() >= frameEnd : (multiFrame && EndsWithEOI(frame)))
            break;
        uint8_t h[8];
        const int64_t at = s.Position();
        if (s.Read(h, 8) != 8 || !IsItemTag(h)) {
            s.SetPosition(at);
            break;
        }
        if (!AppendBytes(s, frame, static_cast<int64_t>(LoadLE32(h + 4))))
            break;
    }
    return frame;
}

} // namespace calyxa

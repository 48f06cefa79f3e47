/*
 * Serves each read from the current fragment until fLeft reaches 0, then has NextItem load the
 * next item's length. Once fEnded is set, later reads return 0.
 */
#include "TFragmentStream.h"

#include "ByteOrder.h"

#include <algorithm>

namespace calyxa {

TFragmentStream::TFragmentStream(TStream& source, int64_t firstLength, bool followItems)
    : fSource(source), fLeft(std::max<int64_t>(firstLength, 0)), fFollowItems(followItems)
{
}

bool TFragmentStream::NextItem()
{
    uint8_t h[8];
    // fFollowItems is tested first, so without it the source is not read beyond the first
    // fragment.
    if (!fFollowItems || fSource.Read(h, 8) != 8 || h[0] != 0xFE || h[1] != 0xFF || h[2] != 0x00 || h[3] != 0xE0) {
        fEnded = true;
        return false;
    }
    fLeft = static_cast<int64_t>(LoadLE32(h + 4));
    return true;
}

int64_t TFragmentStream::Read(void* buffer, int64_t count)
{
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count && !fEnded) {
        if (fLeft == 0) {
            // Each empty item costs its 8 header bytes, so this ends with the source.
            NextItem();
            continue;
        }
        // A read is cut at the fragment's end: with 10 bytes asked and 4 left it takes 4, and the
        // loop then goes on with the next item.
        const int64_t got = fSource.Read(out + done, std::min(count - done, fLeft));
        if (got <= 0) {
            fEnded = true;
            break;
        }
        fLeft -= got;
        done += got;
    }
    fPos += done;
    return done;
}

int64_t TFragmentStream::Seek(int64_t, TSeekOrigin) { return fPos; }

int64_t TFragmentStream::Size()
{
    return fPos + std::max<int64_t>(fSource.Size() - fSource.Position(), 0);
}

} // namespace calyxa

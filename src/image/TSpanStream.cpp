/*
 * Copies from the span at a position that Read advances. Seek stores any position unchecked, even
 * a negative one, so Read tests it first. With 10 bytes and position 8, a request for 5 returns 2.
 */
#include "TSpanStream.h"

#include <algorithm>
#include <cstring>

namespace calyxa {

int64_t TSpanStream::Read(void* buffer, int64_t count)
{
    const int64_t size = Size();
    if (count <= 0 || fPos < 0 || fPos >= size)
        return 0;
    const int64_t n = std::min(count, size - fPos);
    std::memcpy(buffer, fData.data() + fPos, static_cast<size_t>(n));
    fPos += n;
    return n;
}

int64_t TSpanStream::Write(const void*, int64_t) { return 0; }

int64_t TSpanStream::Seek(int64_t offset, TSeekOrigin origin)
{
    switch (origin) {
    case TSeekOrigin::soBeginning: fPos = offset; break;
    case TSeekOrigin::soCurrent: fPos += offset; break;
    case TSeekOrigin::soEnd: fPos = Size() + offset; break;
    }
    return fPos;
}

} // namespace calyxa

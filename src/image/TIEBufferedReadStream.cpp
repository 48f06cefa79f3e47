/*
 * Serves small reads from a block of the source held in memory, so that many short reads cost few
 * calls to the source. The logical position fPos is separate from the source's own, which is set
 * just before each source read.
 */
#include "TIEBufferedReadStream.h"

#include <algorithm>

namespace calyxa {

TIEBufferedReadStream::TIEBufferedReadStream(TStream& source, int bufferSize)
    : fSource(source), fBuf(static_cast<size_t>(std::max(bufferSize, 16)))
{
    fPos = source.Position();
    // The size is taken once; reads and seeks from the end go by this value even if the source
    // grows later.
    fSize = source.Size();
    fBufStart = fPos;
}

int64_t TIEBufferedReadStream::ReadSlow(void* buffer, int64_t count)
{
    if (count <= 0 || fPos < 0 || fPos >= fSize)
        return 0;
    count = std::min(count, fSize - fPos);
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    // Whatever the buffer already holds from the current position.
    const int64_t off = fPos - fBufStart;
    if (off >= 0 && off < fBufLen) {
        const int64_t n = std::min(count, fBufLen - off);
        std::memcpy(out, fBuf.data() + off, static_cast<size_t>(n));
        done = n;
    }
    const auto bufSize = static_cast<int64_t>(fBuf.size());
    // With a 16-byte buffer holding bytes 0 to 15, reading 30 from position 10 copies 6 from it
    // and asks the source directly for the other 24.
    while (done < count) {
        const int64_t at = fPos + done;
        const int64_t want = count - done;
        fSource.SetPosition(at);
        if (want >= bufSize) {
            // Large reads go straight into the caller's memory.
            const int64_t n = fSource.Read(out + done, want);
            if (n <= 0)
                break;
            done += n;
            continue;
        }
        fBufStart = at;
        // A failed read counts as an empty buffer, so stale bytes are never served.
        fBufLen = std::max<int64_t>(fSource.Read(fBuf.data(), bufSize), 0);
        if (fBufLen == 0)
            break;
        const int64_t n = std::min(want, fBufLen);
        std::memcpy(out + done, fBuf.data(), static_cast<size_t>(n));
        done += n;
    }
    fPos += done;
    return done;
}

int64_t TIEBufferedReadStream::Seek(int64_t offset, TSeekOrigin origin)
{
    switch (origin) {
    case TSeekOrigin::soBeginning: fPos = offset; break;
    case TSeekOrigin::soCurrent: fPos += offset; break;
    case TSeekOrigin::soEnd: fPos = fSize + offset; break;
    }
    return fPos;
}

} // namespace calyxa

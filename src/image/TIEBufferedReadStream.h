// A read-only stream that reads its source through a read-ahead buffer.
// Positions are the source's own positions; it starts at the source's current position.
// Seeks are not clamped; a read at or beyond the end delivers fewer bytes (or none)
// and leaves the position at most at the end.
#pragma once

#include "TStream.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace calyxa {

class TIEBufferedReadStream : public TStream {
public:
    explicit TIEBufferedReadStream(TStream& source, int bufferSize = 8192);

    int64_t Read(void* buffer, int64_t count) override
    {
        // The common case, a few bytes that lie in the buffer, stays inline.
        const int64_t off = fPos - fBufStart;
        if (count > 0 && off >= 0 && off + count <= fBufLen) {
            std::memcpy(buffer, fBuf.data() + off, static_cast<size_t>(count));
            fPos += count;
            return count;
        }
        return ReadSlow(buffer, count);
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return fSize; }

private:
    int64_t ReadSlow(void* buffer, int64_t count);

    TStream& fSource;
    std::vector<uint8_t> fBuf;
    int64_t fBufStart = 0; // source position of fBuf[0]
    int64_t fBufLen = 0;   // valid bytes in fBuf
    int64_t fPos = 0;
    int64_t fSize = 0;
};

} // namespace calyxa

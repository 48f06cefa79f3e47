// A stream over a growable block of memory that it owns.
#pragma once

#include "TStream.h"

#include <cstdint>
#include <span>
#include <vector>

namespace calyxa {

// Keeps its bytes in a vector it owns, beside a position that starts at 0 even when the stream is
// built from existing bytes. Of those constructors, the span one copies and the vector one moves.
// Clear resets bytes and position together; changing the vector through Data() leaves the position
// alone.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::span<const uint8_t> bytes) : fData(bytes.begin(), bytes.end()) { }
    explicit TMemoryStream(std::vector<uint8_t> bytes) : fData(std::move(bytes)) { }

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(fData.size()); }

    const std::vector<uint8_t>& Data() const { return fData; }
    std::vector<uint8_t>& Data() { return fData; }
    void Clear()
    {
        fData.clear();
        fPos = 0;
    }

private:
    std::vector<uint8_t> fData;
    int64_t fPos = 0;
};

} // namespace calyxa

// A read-only stream over bytes another owner holds (the decoded samples of a codec, read by the
// native decoder): no copy of them is made. The bytes must outlive the stream; writes write nothing.
#pragma once

#include "TStream.h"

#include <cstdint>
#include <span>

namespace calyxa {

class TSpanStream : public TStream {
public:
    explicit TSpanStream(std::span<const uint8_t> bytes) : fData(bytes) { }

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(fData.size()); }

private:
    std::span<const uint8_t> fData;
    int64_t fPos = 0;
};

} // namespace calyxa

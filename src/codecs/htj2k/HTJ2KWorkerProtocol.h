// What the program and the HTJ2K helper process (calyxa-htj2k-worker) say to each other over the
// socket pair between them: one request, one reply, each a single message. The codestream and the
// decoded samples travel in shared memory (a memfd both map), whose descriptor comes with the
// request that first uses it.
#pragma once

#include "THTJ2KJob.h"

#include <cstdint>

namespace calyxa {

// The helper's end of the socket pair, as the helper process finds it.
constexpr int kHTJ2KWorkerSocket = 3;
constexpr uint32_t kHTJ2KRequestMagic = 0x484A324B; // "HJ2K"

struct THTJ2KRequest {
    uint32_t Magic = kHTJ2KRequestMagic;
    uint32_t NewMemory = 0;    // 1: the message carries the shared memory's descriptor (it replaces the last)
    uint64_t MemoryBytes = 0;  // the shared memory's size
    uint64_t ResultOffset = 0; // where the result goes (THTJ2KJob::ResultCapacity bytes at most)
    uint64_t ResultCapacity = 0;
    uint64_t CodestreamOffset = 0; // where the codestream lies
    uint64_t CodestreamBytes = 0;
    THTJ2KJob Job;
};

struct THTJ2KReply {
    int64_t Length = -1; // bytes of the result (DecodeWithOpenJPH), or -1: OpenJPH refused the codestream
};

} // namespace calyxa

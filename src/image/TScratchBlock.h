// A block of memory for a buffer whose every byte is written before it is read (a codec's samples,
// a scan's unstuffed data): unlike TMemoryBlock it is not zero-filled, so no pass of zeros goes over
// it. Blocks of TMemoryBlock::kMapThreshold and more are mapped straight from the system (zero
// pages, faulted in as they are written) and marked for transparent huge pages.
#pragma once

#include <cstddef>
#include <cstdint>

namespace calyxa {

class TScratchBlock {
public:
    TScratchBlock() = default;
    // Raises EOutOfMemory when the system refuses the memory.
    explicit TScratchBlock(size_t bytes);
    TScratchBlock(TScratchBlock&& other) noexcept;
    TScratchBlock& operator=(TScratchBlock&& other) noexcept;
    TScratchBlock(const TScratchBlock&) = delete;
    TScratchBlock& operator=(const TScratchBlock&) = delete;
    ~TScratchBlock();

    uint8_t* get() const { return fPtr; }
    size_t size() const { return fSize; }
    void reset() { *this = TScratchBlock(); }

private:
    uint8_t* fPtr = nullptr;
    size_t fSize = 0;
    bool fMapped = false;
};

} // namespace calyxa

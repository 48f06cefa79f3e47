// A block of zero-filled memory for large buffers (image planes, compressed fragments).
// Blocks of 4 MiB and more are mapped straight from the system and marked for transparent huge
// pages: page faults on megabytes of fresh memory otherwise cost about as much as decoding them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace calyxa {

class TMemoryBlock {
public:
    // From this size on a block is mapped rather than taken from the heap.
    static constexpr size_t kMapThreshold = size_t{4} << 20;

    TMemoryBlock() = default;
    // Zero-filled; raises EOutOfMemory when the system refuses the memory.
    explicit TMemoryBlock(size_t bytes);
    TMemoryBlock(TMemoryBlock&& other) noexcept;
    TMemoryBlock& operator=(TMemoryBlock&& other) noexcept;
    TMemoryBlock(const TMemoryBlock&) = delete;
    TMemoryBlock& operator=(const TMemoryBlock&) = delete;
    ~TMemoryBlock();

    // Marks the whole pages of [p, p + bytes) for transparent huge pages when the range is of the
    // mapping size or more (memory of another owner, such as a large vector's, before it is first
    // written); a hint whose failure changes nothing.
    static void AdviseHugePages(void* p, size_t bytes);
    // Reserves bytes in v (nothing when it holds that many already) and marks the new memory for
    // huge pages when it is large.
    static void ReserveLarge(std::vector<uint8_t>& v, size_t bytes);

    uint8_t* get() const { return fPtr; }
    size_t size() const { return fSize; }
    void reset() { *this = TMemoryBlock(); }

private:
    uint8_t* fPtr = nullptr;
    size_t fSize = 0;
    bool fMapped = false;
};

} // namespace calyxa

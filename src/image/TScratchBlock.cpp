/*
 * Gets a block from mmap or malloc by size and records which in fMapped, since the destructor must
 * release it the same way. Moves carry pointer, size and flag together and leave the source empty.
 */
#include "TScratchBlock.h"

#include "Errors.h"
#include "TMemoryBlock.h"

#include <cstdlib>
#include <sys/mman.h>
#include <utility>

namespace calyxa {

TScratchBlock::TScratchBlock(size_t bytes) : fSize(bytes)
{
    if (bytes == 0)
        return;
    if (bytes >= TMemoryBlock::kMapThreshold) {
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // A refused mapping is not an error yet: control falls through to malloc.
        if (p != MAP_FAILED) {
            ::madvise(p, bytes, MADV_HUGEPAGE); // a hint; failure changes nothing
            fPtr = static_cast<uint8_t*>(p);
            fMapped = true;
            return;
        }
    }
    fPtr = static_cast<uint8_t*>(std::malloc(bytes));
    if (!fPtr)
        throw EOutOfMemory();
}

TScratchBlock::TScratchBlock(TScratchBlock&& other) noexcept
    : fPtr(std::exchange(other.fPtr, nullptr)), fSize(std::exchange(other.fSize, 0)),
      fMapped(std::exchange(other.fMapped, false))
{
}

TScratchBlock& TScratchBlock::operator=(TScratchBlock&& other) noexcept
{
    if (this != &other) {
        // Takes over the current block and frees it on leaving this scope, after the new one is in
        // place.
        TScratchBlock old(std::move(*this));
        fPtr = std::exchange(other.fPtr, nullptr);
        fSize = std::exchange(other.fSize, 0);
        fMapped = std::exchange(other.fMapped, false);
    }
    return *this;
}

TScratchBlock::~TScratchBlock()
{
    if (fMapped)
        ::munmap(fPtr, fSize);
    else
        std::free(fPtr);
}

} // namespace calyxa

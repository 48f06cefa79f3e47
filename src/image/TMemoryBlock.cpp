/*
 * Hands out zeroed memory from one of two sources, mmap or calloc, and fMapped records which, so
 * that the destructor releases it the matching way. Moves carry pointer, size and flag together
 * and leave the other block empty. The two static helpers bring the huge page hint to memory the
 * class does not own.
 */
#include "TMemoryBlock.h"

#include "Errors.h"

#include <cstdlib>
#include <sys/mman.h>
#include <utility>

namespace calyxa {

TMemoryBlock::TMemoryBlock(size_t bytes) : fSize(bytes)
{
    if (bytes == 0)
        return;
    if (bytes >= kMapThreshold) {
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            ::madvise(p, bytes, MADV_HUGEPAGE); // a hint; failure changes nothing
            fPtr = static_cast<uint8_t*>(p);
            fMapped = true;
            return;
        }
    }
    // Small blocks come here, and so do large ones whose mapping failed; fMapped stays false, so
    // free releases them.
    fPtr = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!fPtr)
        throw EOutOfMemory();
}

void TMemoryBlock::AdviseHugePages(void* p, size_t bytes)
{
    if (!p || bytes < kMapThreshold)
        return;
    constexpr uintptr_t kPage = 4096;
    // madvise needs a page-aligned start, so begin rounds up and end rounds down: p = 0x1010 gives
    // begin 0x2000.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kPage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void TMemoryBlock::ReserveLarge(std::vector<uint8_t>& v, size_t bytes)
{
    if (v.capacity() >= bytes)
        return;
    if (bytes < kMapThreshold) {
        v.reserve(bytes);
        return;
    }
    // A huge page more than asked (address space only: it is never touched unless used), so that
    // the huge pages whole within the memory reach past its used end.
    constexpr size_t kHugePage = size_t{2} << 20;
    v.reserve(bytes + kHugePage);
    AdviseHugePages(v.data(), v.capacity());
}

TMemoryBlock::TMemoryBlock(TMemoryBlock&& other) noexcept
    : fPtr(std::exchange(other.fPtr, nullptr)), fSize(std::exchange(other.fSize, 0)),
      fMapped(std::exchange(other.fMapped, false))
{
}

TMemoryBlock& TMemoryBlock::operator=(TMemoryBlock&& other) noexcept
{
    if (this != &other) {
        // old takes over the present memory and releases it on leaving this scope, once the new
        // values are in place.
        TMemoryBlock old(std::move(*this));
        fPtr = std::exchange(other.fPtr, nullptr);
        fSize = std::exchange(other.fSize, 0);
        fMapped = std::exchange(other.fMapped, false);
    }
    return *this;
}

TMemoryBlock::~TMemoryBlock()
{
    if (fMapped)
        ::munmap(fPtr, fSize);
    else
        std::free(fPtr);
}

} // namespace calyxa

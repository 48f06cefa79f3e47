/*
 * Derives the shift, mask and sign bit with which Unsigned and Value cut a sample's value out of
 * its raw bits.
 */
#include "TSampleBits.h"

namespace calyxa {

TSampleBits TSampleBits::Of(const TImageDescription& image)
{
    TSampleBits b;
    const int allocated = image.AllocatedBits();
    const int stored = image.BitsStored;
    b.fAllocated = allocated;
    b.fStored = stored;
    b.fSigned = image.IsSigned();
    // Bits Stored 0 (absent, or written so) leaves no bits: every value is 0.
    b.fValid = (allocated == 1 || allocated == 8 || allocated == 16 || allocated == 32) && stored >= 0
        && stored <= allocated;
    if (!b.fValid || stored == 0)
        return b;
    const int high = image.HighBit;
    // With 12 bits stored of 16, High Bit 11 gives 0 and High Bit 15 gives 4.
    b.fLow = high >= stored - 1 && high < allocated ? high + 1 - stored : 0;
    // Shifting a 32-bit number by 32 is undefined, so the full mask is spelled out.
    b.fMask = stored == 32 ? 0xFFFFFFFFu : (1u << stored) - 1;
    b.fSignBit = 1u << (stored - 1);
    return b;
}

} // namespace calyxa

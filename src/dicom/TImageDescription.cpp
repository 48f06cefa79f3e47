/*
 * Works out pixel counts and frame sizes from the described attributes.
 */
#include "TImageDescription.h"

#include "ColourSpace.h"

#include <algorithm>

namespace calyxa {

uint64_t TImageDescription::Pixels() const
{
    // Widened before multiplying: 50000 x 50000 is more than a 32-bit int holds.
    return static_cast<uint64_t>(std::max(Columns, 0)) * static_cast<uint64_t>(std::max(Rows, 0));
}

int TImageDescription::AllocatedBits() const
{
    if (BitsAllocated != 0)
        return BitsAllocated;
    return BitsStored <= 8 ? 8 : BitsStored <= 16 ? 16 : 32;
}

uint64_t TImageDescription::FrameBits() const
{
    const uint64_t pixels = Pixels();
    const int allocated = AllocatedBits();
    // An odd pixel count is rounded up to whole pairs: 5 pixels take 3 x 32 = 96 bits.
    if (SamplesPerPixel == 3 && allocated == 8 && PhotometricOf(PhotometricInterpretation) == TPhotometric::YBRFull422)
        return (pixels + 1) / 2 * 32;
    return pixels * static_cast<uint64_t>(SamplesPerPixel) * static_cast<uint64_t>(allocated);
}

} // namespace calyxa

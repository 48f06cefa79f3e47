// Where a sample's value lies within the bits allocated to it: Bits Stored bits ending at High Bit,
// signed when Pixel Representation is 1 (PS3.3 C.7.6.3.1, PS3.5 8.1.1). Bits above and below
// (overlay bits, stray high bits) are not part of the value.
#pragma once

#include "TImageDescription.h"

#include <cstdint>

namespace calyxa {

class TSampleBits {
public:
    // The layout of the image's samples. Bits Allocated of 0 follows Bits Stored (8, 16 or 32);
    // a High Bit that does not place Bits Stored bits within Bits Allocated is taken as Bits
    // Stored - 1. Valid() is false for layouts the reader does not decode (Bits Allocated other
    // than 1, 8, 16 and 32, Bits Stored above Bits Allocated). Bits Stored 0 makes every value 0.
    static TSampleBits Of(const TImageDescription& image);

    bool Valid() const { return fValid; }
    int Allocated() const { return fAllocated; }
    int Stored() const { return fStored; }
    int Low() const { return fLow; } // the lowest bit of the value (High Bit + 1 - Bits Stored)
    bool IsSigned() const { return fSigned; }
    // True when the raw sample is its value as it stands (nothing above or below to remove).
    bool IsWholeSample() const { return fLow == 0 && fStored == fAllocated; }

    // The Bits Stored bits of the raw sample, as an unsigned number.
    uint32_t Unsigned(uint32_t raw) const { return (raw >> fLow) & fMask; }
    // The value: sign-extended from Bits Stored bits when signed, else Unsigned.
    int64_t Value(uint32_t raw) const
    {
        const uint32_t u = Unsigned(raw);
        if (fSigned && (u & fSignBit))
            return static_cast<int64_t>(u) - (static_cast<int64_t>(fSignBit) << 1);
        return u;
    }

private:
    bool fValid = false;
    int fAllocated = 0;
    int fStored = 0;
    int fLow = 0;
    bool fSigned = false;
    uint32_t fMask = 0;
    uint32_t fSignBit = 0;
};

} // namespace calyxa

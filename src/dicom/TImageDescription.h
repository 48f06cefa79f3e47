// The image's description: the Image Pixel Module's attributes of the data set (PS3.3 C.7.6.3)
// with the Number of Frames (C.7.6.6), as the parse found them, and the few facts the decoders
// work out from them. A plain value: it knows nothing of the stream, the buffer or the outcome.
#pragma once

#include <cstdint>
#include <string>

namespace calyxa {

struct TImageDescription {
    int32_t Rows = 0;
    int32_t Columns = 0;
    int32_t SamplesPerPixel = 1;
    std::string PhotometricInterpretation; // as the data set spells it (padding kept)
    int32_t PlanarConfiguration = 0;
    int32_t NumberOfFrames = 1;
    int32_t PixelRepresentation = 0;
    int32_t BitsAllocated = 0;
    int32_t BitsStored = 0;
    int32_t HighBit = -1; // -1: none given (the sample's bits are its lowest Bits Stored bits)

    // Signed samples: Pixel Representation 1 (two's complement, PS3.3 C.7.6.3.1.1).
    bool IsSigned() const { return PixelRepresentation == 1; }
    // Rows x Columns, a negative count taken as 0.
    uint64_t Pixels() const;
    // Bits Allocated, or when it is 0 the word that holds Bits Stored (8, 16 or 32).
    int AllocatedBits() const;
    // Bytes of one sample (AllocatedBits / 8; 0 for 1-bit samples).
    int SampleBytes() const { return AllocatedBits() / 8; }
    // Bits of one frame of native data: every sample of every pixel at AllocatedBits, or 32 bits
    // for each two pixels of 8-bit YBR_FULL_422 (Y1 Y2 Cb Cr, PS3.3 C.7.6.3.1.2). A frame of packed
    // bits need not end on a byte.
    uint64_t FrameBits() const;
};

} // namespace calyxa

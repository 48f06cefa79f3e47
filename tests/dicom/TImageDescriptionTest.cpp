// The image's description: the facts the decoders work out from the Image Pixel Module, above all
// the size of one frame, by which a multi-frame value's frames are found.
#include "TImageDescription.h"

#include <gtest/gtest.h>

namespace calyxa {
namespace {

TImageDescription Image(int rows, int columns, int samples, int allocated, int stored, const char* photometric)
{
    TImageDescription d;
    d.Rows = rows;
    d.Columns = columns;
    d.SamplesPerPixel = samples;
    d.BitsAllocated = allocated;
    d.BitsStored = stored;
    d.PhotometricInterpretation = photometric;
    return d;
}

TEST(TImageDescription, WorksOutTheFrameFromTheLayout)
{
    const struct {
        const char* Name;
        TImageDescription Image;
        uint64_t Pixels;
        int AllocatedBits;
        int SampleBytes;
        uint64_t FrameBits;
    } cases[] = {
        {"16-bit grey", Image(3, 5, 1, 16, 12, "MONOCHROME2"), 15, 16, 2, 240},
        {"packed bits end inside a byte", Image(3, 3, 1, 1, 1, "MONOCHROME2"), 9, 1, 0, 9},
        {"8-bit RGB", Image(2, 2, 3, 8, 8, "RGB"), 4, 8, 1, 96},
        // Y1 Y2 Cb Cr: 32 bits for each two pixels, an odd pixel count rounded up to a pair.
        {"YBR_FULL_422, odd pixels", Image(1, 3, 3, 8, 8, "YBR_FULL_422 "), 3, 8, 1, 64},
        {"YBR_FULL_422 of 16 bits is sample by sample", Image(1, 2, 3, 16, 16, "YBR_FULL_422"), 2, 16, 2, 96},
        // Bits Allocated 0 follows Bits Stored to the word that holds it.
        {"no Bits Allocated, 8 stored", Image(2, 2, 1, 0, 7, "MONOCHROME2"), 4, 8, 1, 32},
        {"no Bits Allocated, 12 stored", Image(2, 2, 1, 0, 12, "MONOCHROME2"), 4, 16, 2, 64},
        {"no Bits Allocated, 24 stored", Image(2, 2, 1, 0, 24, "MONOCHROME2"), 4, 32, 4, 128},
        {"negative Rows count as none", Image(-4, 7, 1, 8, 8, "MONOCHROME2"), 0, 8, 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Image.Pixels(), c.Pixels) << c.Name;
        EXPECT_EQ(c.Image.AllocatedBits(), c.AllocatedBits) << c.Name;
        EXPECT_EQ(c.Image.SampleBytes(), c.SampleBytes) << c.Name;
        EXPECT_EQ(c.Image.FrameBits(), c.FrameBits) << c.Name;
    }
}

TEST(TImageDescription, IsSignedOnlyForPixelRepresentationOne)
{
    TImageDescription d;
    EXPECT_FALSE(d.IsSigned());
    d.PixelRepresentation = 1;
    EXPECT_TRUE(d.IsSigned());
    d.PixelRepresentation = 2; // not a value the module allows: unsigned, as the decoders take it
    EXPECT_FALSE(d.IsSigned());
}

} // namespace
} // namespace calyxa

/*
 * Encodes generated pictures with TJPEGWriter and decodes them from memory with TJPEGReader at
 * full, half, quarter and eighth size. Sizes, pixel formats and the reported TJPEGInfo are
 * compared exactly, pixels mostly within a tolerance because JPEG loses detail. Damaged input is
 * expected to make Read return false.
 */
#include "JPEGInspect.h"

#include "TJPEGReader.h"
#include "TJPEGWriter.h"
#include "TMemoryStream.h"

#include <gtest/gtest.h>

using namespace calyxa;
using namespace calyxa::test;

// Each side of a scaled decode is the stored side divided by the denominator, rounded up.
TEST(TJPEGReaderScale, DecodedSizePerScale)
{
    struct Case {
        int W, H;
        TJPEGScale Scale;
        int OutW, OutH;
    };
    // Rounding up shows where a side does not divide evenly: 255 / 8 = 31.9 gives 32, 17 / 4 =
    // 4.25 gives 5, and 1 / 8 still leaves one pixel.
    const Case cases[] = {
        {255, 200, TJPEGScale::Full, 255, 200},  {255, 200, TJPEGScale::Half, 128, 100},
        {255, 255, TJPEGScale::Quarter, 64, 64}, {255, 255, TJPEGScale::Eighth, 32, 32},
        {32, 32, TJPEGScale::Full, 32, 32},      {255, 1, TJPEGScale::Eighth, 32, 1},
        {9, 17, TJPEGScale::Half, 5, 9},         {9, 17, TJPEGScale::Quarter, 3, 5},
        {1, 1, TJPEGScale::Eighth, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + " / " + std::to_string(int(c.Scale)));
        TIEBitmap src;
        MakeGradient(src, c.W, c.H);
        TMemoryStream stream(TJPEGWriter().Encode(src));
        TIEBitmap out;
        TJPEGInfo info;
        ASSERT_TRUE(TJPEGReader(stream, {c.Scale, TJPEGDCTMethod::IFast, true}).Read(out, info));
        EXPECT_EQ(out.Width(), c.OutW);
        EXPECT_EQ(out.Height(), c.OutH);
        EXPECT_EQ(out.PixelFormat(), TIEPixelFormat::ie24RGB);
        // The info describes the picture as decoded, not the size stored in the stream.
        EXPECT_EQ(info.Width, c.OutW);
        EXPECT_EQ(info.Height, c.OutH);
        EXPECT_EQ(info.SamplesPerPixel, 3);
    }
}

// A reduced decode still shows the picture: a flat colour keeps its channels in memory order,
// and a gradient's corner keeps its values.
TEST(TJPEGReaderScale, ScaledPixelsFollowTheSource)
{
    TIEBitmap src;
    MakeGradient(src, 128, 96);
    TMemoryStream stream(TJPEGWriter().Encode(src));
    TIEBitmap out;
    TJPEGInfo info;
    ASSERT_TRUE(TJPEGReader(stream, {TJPEGScale::Quarter, TJPEGDCTMethod::IFast, false}).Read(out, info));
    // Fatal checks, because the loops below address pixels up to (31, 23) directly.
    ASSERT_EQ(out.Width(), 32);
    ASSERT_EQ(out.Height(), 24);
    // Pixel (x, y) of the quarter picture covers source pixels 4x..4x+3.
    for (int y : {0, 11, 23})
        for (int x : {0, 15, 31}) {
            const uint8_t* p = out.Scanline(y) + 3 * x;
            // Offset 2 is next to the middle of the 4 x 4 block, which lies at 1.5. The tolerance
            // of 8 takes up this half pixel as well as the coding loss.
            const uint8_t* s = src.Scanline(4 * y + 2) + 3 * (4 * x + 2);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(p[c], s[c], 8) << x << "," << y << " channel " << c;
        }
}

// A grey JPEG: one byte a pixel by default (the DICOM reader's way), three with Force24Bit.
TEST(TJPEGReaderScale, GreyJpegAsColourWhenAsked)
{
    TIEBitmap src;
    MakeGradient(src, 40, 24);
    TJPEGWriteSettings grey;
    grey.ColorSpace = TJPEGWriteColorSpace::Grayscale;
    const std::vector<uint8_t> bytes = TJPEGWriter(grey).Encode(src);

    TIEBitmap plain, colour;
    TJPEGInfo info;
    // A stream for each reader, so the second decode also starts at the first byte.
    TMemoryStream s1(bytes), s2(bytes);
    ASSERT_TRUE(TJPEGReader(s1).Read(plain, info));
    EXPECT_EQ(plain.PixelFormat(), TIEPixelFormat::ie8g);
    EXPECT_EQ(info.SamplesPerPixel, 1);
    ASSERT_TRUE(TJPEGReader(s2, {TJPEGScale::Half, TJPEGDCTMethod::ISlow, true}).Read(colour, info));
    EXPECT_EQ(colour.PixelFormat(), TIEPixelFormat::ie24RGB);
    // Follows the output: the stream is the same one that reported a single sample above.
    EXPECT_EQ(info.SamplesPerPixel, 3);
    // Half of 40. Checked first so that pixel 7 of row 5 lies inside the picture.
    ASSERT_EQ(colour.Width(), 20);
    const uint8_t* p = colour.Scanline(5) + 3 * 7;
    // Grey spread over three bytes has to give three equal channels.
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[1], p[2]);
}

// The fast inverse DCT is a different transform: close to the accurate one, not always equal.
TEST(TJPEGReaderScale, FastAndAccurateInverseDctsAreClose)
{
    TIEBitmap src;
    MakeGradient(src, 64, 64);
    // Blocks 3 wide and 5 high that jump between 0 and 200 in the middle channel. A plain gradient
    // has little fine detail, and the two transforms might then round to the same bytes.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            src.Scanline(y)[3 * x + 1] = static_cast<uint8_t>(((x / 3 + y / 5) & 1) * 200); // some edges
    const std::vector<uint8_t> bytes = TJPEGWriter().Encode(src);
    TIEBitmap fast, slow;
    TJPEGInfo info;
    TMemoryStream s1(bytes), s2(bytes);
    ASSERT_TRUE(TJPEGReader(s1, {TJPEGScale::Full, TJPEGDCTMethod::IFast, true}).Read(fast, info));
    // No settings given: the reader's defaults stand for the accurate transform at full size.
    ASSERT_TRUE(TJPEGReader(s2).Read(slow, info));
    int worst = 0, differing = 0;
    for (size_t i = 0; i < slow.DataSize(); ++i) {
        const int d = std::abs(int(fast.Memory()[i]) - int(slow.Memory()[i]));
        worst = std::max(worst, d);
        differing += d != 0;
    }
    // Zero differences would mean that the chosen DCT method had no effect.
    EXPECT_GT(differing, 0);
    EXPECT_LE(worst, 8);
}

TEST(TJPEGReaderScale, DamagedDataFailsAtAnyScale)
{
    TIEBitmap src;
    MakeGradient(src, 64, 64);
    std::vector<uint8_t> bytes = TJPEGWriter().Encode(src);
    // The stream still begins as a proper JPEG but breaks off halfway. Read has to report that as
    // a failure at each scale, even where the reduced picture needs less of the data.
    bytes.resize(bytes.size() / 2);
    for (TJPEGScale scale : {TJPEGScale::Full, TJPEGScale::Half, TJPEGScale::Quarter, TJPEGScale::Eighth}) {
        TMemoryStream s(bytes);
        TIEBitmap out;
        TJPEGInfo info;
        EXPECT_FALSE(TJPEGReader(s, {scale, TJPEGDCTMethod::IFast, true}).Read(out, info));
    }
    // Bytes without a JPEG start marker, so decoding has to fail at the very beginning.
    TMemoryStream junk(std::vector<uint8_t>(100, 0x55));
    TIEBitmap out;
    TJPEGInfo info;
    EXPECT_FALSE(TJPEGReader(junk, {TJPEGScale::Half, TJPEGDCTMethod::IFast, true}).Read(out, info));
}

#include "Errors.h"
#include "ScaleBilinear.h"
#include "StretchNearest.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace calyxa;

namespace {

using PixelFn = std::function<uint8_t(int x, int y)>;

// An ie24RGB picture whose blue, green and red bytes come from three functions of the position.
void Fill(TIEBitmap& b, int w, int h, const PixelFn& blue, const PixelFn& green, const PixelFn& red)
{
    b.Allocate(w, h, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b.Scanline(y) + 3 * x;
            p[0] = blue(x, y);
            p[1] = green(x, y);
            p[2] = red(x, y);
        }
}

uint8_t Blue(const TIEBitmap& b, int x, int y) { return b.Scanline(y)[3 * x]; }
uint8_t Green(const TIEBitmap& b, int x, int y) { return b.Scanline(y)[3 * x + 1]; }
uint8_t Red(const TIEBitmap& b, int x, int y) { return b.Scanline(y)[3 * x + 2]; }

// dst made w x h and scaled into from src.
void Scaled(const TIEBitmap& src, int w, int h, TIEBitmap& dst)
{
    dst.Allocate(w, h, TIEPixelFormat::ie24RGB);
    ScaleBilinear(src, dst);
}

} // namespace

// 4 x 4 into 2 x 2: step = (3 * 32768) div 2 = 49152, so pixel 1 samples halfway between source
// pixels 1 and 2 (weights 16384 each), and (1, 1) the mean of four (8192 each); results truncate.
TEST(ScaleBilinear, HalvingByHand)
{
    TIEBitmap src;
    Fill(
        src, 4, 4, [](int x, int y) { return uint8_t(10 * x + 40 * y); }, [](int, int) { return uint8_t(200); },
        [](int x, int y) { return uint8_t(3 * x + 7 * y + 1); });
    TIEBitmap d;
    Scaled(src, 2, 2, d);
    // blue: rows 0,10,20,30 / 40,50,60,70 / 80,90,100,110
    EXPECT_EQ(Blue(d, 0, 0), 0);
    EXPECT_EQ(Blue(d, 1, 0), 15); // (10 + 20) / 2
    EXPECT_EQ(Blue(d, 0, 1), 60); // (40 + 80) / 2
    EXPECT_EQ(Blue(d, 1, 1), 75); // (50 + 60 + 90 + 100) / 4
    // red: rows 1,4,7,10 / 8,11,14,17 / 15,18,21,24
    EXPECT_EQ(Red(d, 1, 0), 5);  // 11 / 2 = 5.5, truncated
    EXPECT_EQ(Red(d, 0, 1), 11); // 23 / 2
    EXPECT_EQ(Red(d, 1, 1), 16); // 64 / 4
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(Green(d, x, y), 200); // the weights always add up to 32768
}

// 5 x 4 into 3 x 3: step = 131072 div 3 = 43690, positions 0, 43690 (ix 1, fraction 10922) and
// 87380 (ix 2, fraction 21844). Source blue = 50x + 10y.
TEST(ScaleBilinear, UnevenStepByHand)
{
    TIEBitmap src;
    Fill(
        src, 5, 4, [](int x, int y) { return uint8_t(50 * x + 10 * y); }, [](int, int) { return uint8_t(0); },
        [](int, int) { return uint8_t(255); });
    TIEBitmap d;
    Scaled(src, 3, 3, d);
    // (2, 0): w01 = 21844, w00 = 10924: (100 * 10924 + 150 * 21844) >> 15 = 4369000 >> 15 = 133.
    EXPECT_EQ(Blue(d, 2, 0), 133);
    // (1, 1): w11 = 3640, w10 = 7282, w01 = 7281, w00 = 14565 over 60, 110 / 70, 120:
    // 2621350 >> 15 = 79 (the exact blend would be 80.0).
    EXPECT_EQ(Blue(d, 1, 1), 79);
    // (2, 2): w11 = 14561, w10 = 7283, w01 = 7282, w00 = 3642 over 120, 170 / 130, 180:
    // 5242750 >> 15 = 159.
    EXPECT_EQ(Blue(d, 2, 2), 159);
    EXPECT_EQ(Red(d, 2, 2), 255); // never above 255
}

// Rows take the step of the widths; at the last source row the second row is that row again,
// and a row index past the end is lowered to the last row.
TEST(ScaleBilinear, LastRowRules)
{
    const PixelFn blue = [](int x, int y) { return uint8_t(10 * x + 40 * y); };
    const PixelFn zero = [](int, int) { return uint8_t(0); };
    TIEBitmap src;
    // 4 x 2 into 2 x 2: row 1 samples at 49152, iy 1 (the last row), fraction 16384.
    Fill(src, 4, 2, blue, zero, zero);
    TIEBitmap d;
    Scaled(src, 2, 2, d);
    EXPECT_EQ(Blue(d, 0, 1), 40);
    EXPECT_EQ(Blue(d, 1, 1), 55); // (50 + 60) / 2 from row 1 alone
    // 6 x 2 into 2 x 2: step 81920, so row 1 samples at iy 2, lowered to 1.
    Fill(src, 6, 2, blue, zero, zero);
    Scaled(src, 2, 2, d);
    EXPECT_EQ(Blue(d, 0, 1), 40);
    EXPECT_EQ(Blue(d, 1, 1), 65); // ix 2, fraction 16384: (60 + 70) / 2
}

// Sizes beyond the display's: a source taller than 256 rows, an enlargement, a source one pixel
// wide, empty pictures, the same buffer twice, and other pixel formats.
TEST(ScaleBilinear, SizesBeyondTheDisplay)
{
    TIEBitmap src;
    // 300 x 300 into 120 x 120: step 81646; row 119 samples at 9715874, iy 296, fraction 16546.
    Fill(
        src, 300, 300, [](int, int) { return uint8_t(0); }, [](int, int y) { return uint8_t(y * 50); },
        [](int x, int) { return uint8_t(x); });
    TIEBitmap d;
    Scaled(src, 120, 120, d);
    // green of rows 296 and 297: 208 and 2: (208 * 16222 + 2 * 16546) >> 15 = 103.
    EXPECT_EQ(Green(d, 0, 119), 103);
    EXPECT_EQ(Green(d, 119, 119), 103);

    // 2 x 2 into 4 x 4: step 8192. (3, 3): fractions 24576 both ways, weights 2048, 6144, 6144, 18432
    // over 0, 100 / 200, 40: 2580480 >> 15 = 78.
    Fill(
        src, 2, 2, [](int x, int y) { return uint8_t(y == 0 ? 100 * x : 200 - 160 * x); },
        [](int, int) { return uint8_t(9); }, [](int, int) { return uint8_t(9); });
    Scaled(src, 4, 4, d);
    EXPECT_EQ(Blue(d, 0, 0), 0);
    EXPECT_EQ(Blue(d, 3, 0), 75);
    EXPECT_EQ(Blue(d, 3, 3), 78);

    // One pixel wide: rows are stepped by the heights, (3 * 32768) div 2 = 49152.
    Fill(
        src, 1, 4, [](int, int y) { return uint8_t(10 + 20 * y); }, [](int, int) { return uint8_t(1); },
        [](int, int) { return uint8_t(2); });
    Scaled(src, 1, 2, d);
    EXPECT_EQ(Blue(d, 0, 0), 10);
    EXPECT_EQ(Blue(d, 0, 1), 40); // (30 + 50) / 2
    Scaled(src, 3, 3, d);         // wider than the source: every column is its only column
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(Blue(d, 2, y), Blue(d, 0, y));

    // Empty pictures: nothing to do, or black.
    TIEBitmap empty;
    TIEBitmap none;
    ScaleBilinear(src, none);
    Scaled(empty, 3, 2, d);
    for (size_t i = 0; i < d.DataSize(); ++i)
        ASSERT_EQ(d.Memory()[i], 0);

    // The same buffer as source and destination gives what a copy would.
    Fill(
        src, 5, 4, [](int x, int y) { return uint8_t(50 * x + 10 * y); }, [](int, int) { return uint8_t(3); },
        [](int x, int) { return uint8_t(x); });
    TIEBitmap expected;
    Scaled(src, 5, 4, expected);
    ScaleBilinear(src, src);
    EXPECT_EQ(std::vector<uint8_t>(src.Memory(), src.Memory() + src.DataSize()),
              std::vector<uint8_t>(expected.Memory(), expected.Memory() + expected.DataSize()));

    TIEBitmap grey;
    grey.Allocate(4, 4, TIEPixelFormat::ie8g);
    TIEBitmap out;
    EXPECT_THROW(Scaled(grey, 2, 2, out), EImageFormatError);
    TIEBitmap greyOut;
    greyOut.Allocate(2, 2, TIEPixelFormat::ie8g);
    EXPECT_THROW(ScaleBilinear(src, greyOut), EImageFormatError);
}

// Each destination pixel takes the source pixel under its centre.
TEST(StretchNearest, TakesThePixelUnderTheCentre)
{
    TIEBitmap src;
    Fill(
        src, 4, 3, [](int x, int) { return uint8_t(x); }, [](int, int y) { return uint8_t(y); },
        [](int, int) { return uint8_t(77); });
    struct Case {
        int W, H;
        std::vector<int> Columns, Rows;
    };
    const Case cases[] = {
        {2, 1, {1, 3}, {1}},
        {8, 6, {0, 0, 1, 1, 2, 2, 3, 3}, {0, 0, 1, 1, 2, 2}},
        {3, 2, {0, 2, 3}, {0, 2}},
        {4, 3, {0, 1, 2, 3}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
        TIEBitmap d;
        d.Allocate(c.W, c.H, TIEPixelFormat::ie24RGB);
        StretchNearest(src, d);
        for (int y = 0; y < c.H; ++y)
            for (int x = 0; x < c.W; ++x) {
                EXPECT_EQ(Blue(d, x, y), c.Columns[static_cast<size_t>(x)]);
                EXPECT_EQ(Green(d, x, y), c.Rows[static_cast<size_t>(y)]);
                EXPECT_EQ(Red(d, x, y), 77);
            }
    }
    TIEBitmap empty, d;
    d.Allocate(2, 2, TIEPixelFormat::ie24RGB);
    d.Memory()[0] = 5;
    StretchNearest(empty, d);
    EXPECT_EQ(d.Memory()[0], 0);
    TIEBitmap grey;
    grey.Allocate(2, 2, TIEPixelFormat::ie8g);
    EXPECT_THROW(StretchNearest(grey, d), EImageFormatError);
}

/*
 * Blends small bitmaps over white in place and compares the resulting bytes with values worked by
 * hand. Alpha is read as input and must come out unchanged. The second test covers 8-bit grey, a
 * bitmap without alpha, an empty one, and 16-bit grey, which must be refused with
 * EImageFormatError.
 */
#include "AlphaOverWhite.h"
#include "Errors.h"

#include <gtest/gtest.h>

using namespace calyxa;

// v + ((255 - v) * (255 - a)) >> 8: opaque unchanged, transparent black 254, white stays white.
TEST(AlphaOverWhite, BlendsTowardsWhiteWithDivisor256)
{
    struct Case {
        uint8_t Alpha;
        uint8_t In[3];
        uint8_t Out[3];
    };
    const Case cases[] = {
        {255, {10, 20, 30}, {10, 20, 30}},     {0, {0, 0, 0}, {254, 254, 254}}, {0, {255, 255, 255}, {255, 255, 255}},
        {128, {0, 100, 255}, {126, 176, 255}}, // 255 * 127 >> 8 = 126; 100 + (155 * 127 >> 8) = 176
        {254, {0, 1, 2}, {0, 1, 2}},           // 255 * 1 >> 8 = 0
        {1, {0, 0, 0}, {253, 253, 253}},       // 255 * 254 >> 8 = 253
    };
    // One row with one pixel per case, so i is both the case number and the pixel's x.
    TIEBitmap b;
    b.Allocate(static_cast<int>(std::size(cases)), 1, TIEPixelFormat::ie24RGB);
    b.AddAlphaChannel();
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::copy(cases[i].In, cases[i].In + 3, b.Scanline(0) + 3 * i);
        b.AlphaScanline(0)[i] = cases[i].Alpha;
    }
    AlphaOverWhite(b);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(b.Scanline(0)[3 * i + static_cast<size_t>(c)], cases[i].Out[c]);
        EXPECT_EQ(b.AlphaScanline(0)[i], cases[i].Alpha);
    }
}

TEST(AlphaOverWhite, GreyAndPicturesWithoutAlpha)
{
    TIEBitmap grey;
    grey.Allocate(2, 1, TIEPixelFormat::ie8g);
    grey.AddAlphaChannel(0);
    grey.Scanline(0)[1] = 200;
    AlphaOverWhite(grey);
    // At alpha 0 any v below 255 ends at 254, because (255 - v) * 255 >> 8 is 254 - v.
    EXPECT_EQ(grey.Scanline(0)[0], 254);
    EXPECT_EQ(grey.Scanline(0)[1], 254); // 200 + (55 * 255 >> 8)

    TIEBitmap plain;
    plain.Allocate(1, 1, TIEPixelFormat::ie24RGB);
    AlphaOverWhite(plain);
    // The pixel is never written here, so the 0 also relies on Allocate clearing the picture.
    EXPECT_EQ(plain.Scanline(0)[0], 0);

    TIEBitmap empty;
    empty.Allocate(0, 0, TIEPixelFormat::ie24RGB);
    empty.AddAlphaChannel(0);
    // Nothing is compared: the call only has to return without throwing.
    AlphaOverWhite(empty);

    TIEBitmap wide;
    wide.Allocate(1, 1, TIEPixelFormat::ie16g);
    wide.AddAlphaChannel(0);
    EXPECT_THROW(AlphaOverWhite(wide), EImageFormatError);
}

#include "FitInBox.h"

#include <gtest/gtest.h>

#include <climits>

using namespace calyxa;

TEST(FitInBox, Table)
{
    struct Case {
        int SrcW, SrcH, MaxW, MaxH;
        TFitSize Expected;
    };
    const Case cases[] = {
        {512, 512, 255, 255, {255, 255}},
        {512, 256, 255, 255, {255, 127}},
        {100, 300, 255, 255, {85, 255}},
        {300, 10, 255, 255, {255, 8}},
        {200, 255, 255, 255, {200, 255}}, // one side equal to the box: fitted, here to itself
        {254, 254, 255, 255, {254, 254}},
        {255, 255, 255, 255, {255, 255}},
        {100, 80, 255, 255, {100, 80}}, // smaller: kept, never enlarged
        {0, 300, 255, 255, {0, 0}},
        {300, 0, 255, 255, {0, 0}},
        {0, 0, 255, 255, {0, 0}},
        {2000, 10, 255, 255, {255, 1}},
        {3000, 10, 255, 255, {255, 0}}, // the caller raises 0 to 1
        {10, 3000, 255, 255, {0, 255}},
        {32, 32, 60, 60, {32, 32}},
        {128, 100, 100, 100, {100, 78}},
        {64, 64, 60, 60, {60, 60}},
        // Wider than tall, but the height is what limits: h := 50, w := 50 * 400 div 300.
        {400, 300, 255, 50, {66, 50}},
        // Taller than wide, the width limits: w := 40, h := 40 * 300 div 200.
        {200, 300, 40, 255, {40, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.SrcW) + "x" + std::to_string(c.SrcH) + " into " + std::to_string(c.MaxW) + "x"
                     + std::to_string(c.MaxH));
        EXPECT_EQ(FitInBox(c.SrcW, c.SrcH, c.MaxW, c.MaxH), c.Expected);
    }
}

// Products that would overflow 32 bits give the true quotient; negative sizes count as 0.
TEST(FitInBox, LargeAndNegativeSizes)
{
    EXPECT_EQ(FitInBox(INT_MAX, INT_MAX - 1, 255, 255), (TFitSize{255, 254}));
    EXPECT_EQ(FitInBox(INT_MAX, 20000000, INT_MAX, INT_MAX), (TFitSize{INT_MAX, 20000000}));
    EXPECT_EQ(FitInBox(20000000, 30000000, 1000000, 1000000), (TFitSize{666666, 1000000}));
    EXPECT_EQ(FitInBox(-5, 10, 255, 255), (TFitSize{0, 10}));
    EXPECT_EQ(FitInBox(500, 400, -1, 255), (TFitSize{0, 0}));
}

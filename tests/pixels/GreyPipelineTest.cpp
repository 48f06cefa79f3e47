// The grey pipeline on numbers worked by hand: the VOI functions of PS3.3 C.11.2.1.2 and
// C.11.2.1.3, lookup tables as their descriptors and data give them, and the mapping of a frame
// with its stretch over the frame's own range.
#include "GreyMapping.h"
#include "TGreyPipeline.h"
#include "TLookupTable.h"
#include "VOIWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace calyxa;

namespace {

std::vector<uint8_t> Words(const std::vector<uint16_t>& words, bool bigEndian = false)
{
    std::vector<uint8_t> out;
    for (const uint16_t w : words) {
        const uint8_t lo = static_cast<uint8_t>(w);
        const uint8_t hi = static_cast<uint8_t>(w >> 8);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    }
    return out;
}

std::shared_ptr<const TLookupTable> Table(uint32_t entries, int32_t first, int bits, const std::vector<uint16_t>& data)
{
    auto t = TLookupTable::Make(entries, first, bits, Words(data), false);
    return t ? std::make_shared<const TLookupTable>(*t) : nullptr;
}

std::vector<uint16_t> Map16(const TGreyPipeline& p, std::vector<uint16_t> samples, bool isSigned = false)
{
    TSampleRows<uint16_t> rows{samples.data(), samples.size(), samples.size(), 1};
    MapGrey16(p, isSigned, rows);
    return samples;
}

} // namespace

TEST(VOIFunctions, ValuesWorkedByHand)
{
    const struct {
        const char* label;
        TVOIWindow window;
        double x, y; // output over 0 .. 1000
    } cases[] = {
        // LINEAR_EXACT (C.11.2.1.3.2): centre 4, width 9: 4 - 4.5 = -0.5 and 8.5 are the bounds.
        {"exact below", {4, 9, TVOIFunction::LinearExact}, -0.5, 0},
        {"exact ramp", {4, 9, TVOIFunction::LinearExact}, 0, 1000.0 * (4.0 / 9.0 * -1 + 0.5) + 0},
        {"exact centre", {4, 9, TVOIFunction::LinearExact}, 4, 500},
        {"exact above", {4, 9, TVOIFunction::LinearExact}, 8.6, 1000},
        {"exact below 1", {10, 0.5, TVOIFunction::LinearExact}, 10.2, 900},
        // LINEAR (C.11.2.1.2.1): the same window, bounds 4 - 0.5 - 4 = -0.5 and 7.5.
        {"linear ramp", {4, 9, TVOIFunction::Linear}, 0, 1000.0 * ((0 - 3.5) / 8 + 0.5)},
        {"linear above", {4, 9, TVOIFunction::Linear}, 7.6, 1000},
        // SIGMOID (C.11.2.1.3.1): 1000 / (1 + exp(-4 (x - c) / w)).
        {"sigmoid centre", {0, 400, TVOIFunction::Sigmoid}, 0, 500},
        {"sigmoid one width up", {0, 400, TVOIFunction::Sigmoid}, 400, 1000 / (1 + std::exp(-4.0))},
        {"sigmoid far below", {0, 400, TVOIFunction::Sigmoid}, -40000, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(WindowVOI(c.x, c.window, 0, 1000), c.y, 1e-9) << c.label;
}

TEST(VOIFunctions, UsableWindows)
{
    const struct {
        TVOIWindow window;
        bool usable;
    } cases[] = {
        {{40, 400}, true},
        {{0, 1}, true},
        {{40, 0.5}, false}, // LINEAR needs a width of 1 at least
        {{40, 0.5, TVOIFunction::LinearExact}, true},
        {{40, 0}, false},
        {{40, -10}, false},
        {{0, 0, TVOIFunction::Sigmoid}, false},
        {{NAN, 400}, false},
        {{40, INFINITY}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUsableWindow(c.window), c.usable) << c.window.Center << " / " << c.window.Width;
}

TEST(LookupTable, DescriptorAndData)
{
    // Below the first value mapped: the first entry; above the last: the last (C.11.1.1.1).
    auto t = TLookupTable::Make(4, -2, 16, Words({10, 20, 30, 40}), false);
    ASSERT_TRUE(t);
    EXPECT_EQ((*t)(-100), 10);
    EXPECT_EQ((*t)(-2), 10);
    EXPECT_EQ((*t)(-1), 20);
    EXPECT_EQ((*t)(0.9), 30) << "a fraction takes the entry of the whole number below it";
    EXPECT_EQ((*t)(1), 40);
    EXPECT_EQ((*t)(1000), 40);
    EXPECT_EQ(t->MaxOutput(), 65535);

    // Big endian words.
    t = TLookupTable::Make(2, 0, 16, Words({0x0102, 0x0304}, true), true);
    ASSERT_TRUE(t);
    EXPECT_EQ((*t)(0), 0x0102);
    EXPECT_EQ((*t)(1), 0x0304);

    // 8 bits an entry: a byte each when the data holds one byte an entry, else a word each.
    t = TLookupTable::Make(4, 0, 8, std::vector<uint8_t>{1, 2, 3, 4}, false);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Entries(), 4u);
    EXPECT_EQ((*t)(3), 4);
    EXPECT_EQ(t->MaxOutput(), 255);
    t = TLookupTable::Make(2, 0, 8, Words({7, 9}), false);
    ASSERT_TRUE(t);
    EXPECT_EQ((*t)(1), 9);
}

TEST(LookupTable, DescriptorsThatDisagreeWithTheData)
{
    const struct {
        const char* label;
        uint32_t entries;
        int bits;
        std::vector<uint8_t> data;
        size_t held; // 0: no table
    } cases[] = {
        {"more entries than data: the entries there are", 100, 16, Words({1, 2, 3}), 3},
        {"0 entries means 65536, two bytes of data", 0, 16, Words({5}), 1},
        {"one entry", 1, 16, Words({5}), 1},
        {"no data", 4, 16, {}, 0},
        {"one byte of 16-bit data", 4, 16, {1}, 0},
        {"bits of 0", 2, 0, Words({1, 2}), 0},
        {"bits of 17", 2, 17, Words({1, 2}), 0},
        {"more than 65536 entries", 70000, 16, Words({1, 2}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto t = TLookupTable::Make(c.entries, 0, c.bits, c.data, false);
        ASSERT_EQ(t.has_value(), c.held != 0);
        if (t) {
            EXPECT_EQ(t->Entries(), c.held);
            EXPECT_EQ((*t)(1e9), (*t)(static_cast<double>(c.held - 1)));
        }
    }
}

TEST(GreyMapping, PipelineCases)
{
    const auto window = [](double c, double w, TVOIFunction f = TVOIFunction::Linear) {
        return std::vector<TFileWindow>{{TVOIWindow{c, w, f}, {}}};
    };
    const struct {
        const char* label;
        TGreyPipeline p;
        std::vector<uint16_t> samples;
        bool isSigned;
        std::vector<uint16_t> expected;
    } cases[] = {
        // No VOI: the modality values stretched over the frame's lowest to highest.
        {"rescale", {.Slope = 2, .Intercept = -100}, {60, 10, 35}, false, {65535, 0, 32767}},
        // A Modality LUT that falls: the lowest result is the LUT's at the largest sample.
        {"modality LUT, falling",
         {.ModalityLut = Table(3, 0, 16, {300, 200, 100})},
         {0, 1, 2, 5},
         false,
         {65535, 32767, 0, 0}},
        // Only the values present count for the stretch: 1 (400) is absent.
        {"modality LUT, values present", {.ModalityLut = Table(3, 0, 16, {100, 400, 200})}, {0, 2}, false, {0, 65535}},
        // The Modality LUT wins over a rescale given as well.
        {"LUT and rescale", {.Slope = -1, .ModalityLut = Table(2, 0, 16, {0, 10})}, {0, 1}, false, {0, 65535}},
        // A VOI LUT without a window: 12-bit output of 0 and 4095 spans the range.
        {"VOI LUT",
         {.VOILut = Table(3, 10, 12, {0, 1000, 4095})},
         {5, 11, 12, 20},
         false,
         {0, static_cast<uint16_t>(std::floor(1000.0 * 65535 / 4095)), 65535, 65535}},
        // The window wins over the VOI LUT.
        {"window before VOI LUT",
         {.Windows = window(40, 400), .VOILut = Table(2, 0, 16, {65535, 0})},
         {0, 1000},
         false,
         {0, 65535}},
        // SIGMOID: far below and above reach 0 and 65535; the centre is half way.
        {"sigmoid",
         {.Windows = window(0, 10, TVOIFunction::Sigmoid)},
         {static_cast<uint16_t>(-1000), 0, 1000},
         true,
         {0, 32767, 65535}},
        // All equal after a window: the window's value stays.
        {"flat in the window", {.Windows = window(40, 401)}, {40, 40}, false, {32849, 32849}},
        // All equal without a VOI: black.
        {"flat", {}, {7, 7}, false, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Map16(c.p, c.samples, c.isSigned), c.expected) << c.label;
}

TEST(GreyMapping, EightBitAndWideValues)
{
    // 8-bit samples, signed: -128 .. 127 stretched to 0 .. 255.
    std::vector<uint8_t> eight = {0x80, 0x00, 0x7F};
    MapGrey8(TGreyPipeline{}, true, TSampleRows<uint8_t>{eight.data(), 3, 3, 1});
    EXPECT_EQ(eight, (std::vector<uint8_t>{0, 128, 255}));

    // Rows with a stride: the samples beyond each row's end are left alone.
    std::vector<uint16_t> strided = {0, 100, 999, 200, 50, 999};
    MapGrey16(TGreyPipeline{}, false, TSampleRows<uint16_t>{strided.data(), 2, 3, 2});
    EXPECT_EQ(strided, (std::vector<uint16_t>{0, 32767, 999, 65535, 16383, 999}));

    // Values of 32 bits and more, with a slope: stretched, never cut to their low bits.
    const std::vector<int64_t> wide = {-5000000000LL, 0, 5000000000LL};
    std::vector<uint16_t> out(3);
    MapGreyWide(TGreyPipeline{.Slope = 0.5}, wide, out);
    EXPECT_EQ(out, (std::vector<uint16_t>{0, 32767, 65535}));
}

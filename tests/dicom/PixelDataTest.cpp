// Native decoding and the value mapping, on reads and data sets built in the test.
#include "DataSetBuilder.h"
#include "TImageRead.h"
#include "TestUtil.h"
#include "ValueMapping.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>

using namespace calyxa;
using namespace calyxa::test;

namespace {

// A read over a 16-bit buffer holding the given samples in one row.
struct Grey16 {
    TIEBitmap bmp;
    TImageRead ctx;

    explicit Grey16(const std::vector<int>& samples, bool isSigned = true, int rows = 1)
    {
        const int width = static_cast<int>(samples.size()) / rows;
        bmp.Allocate(width, rows, TIEPixelFormat::ie16g);
        for (int y = 0; y < rows; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(bmp.Scanline(y));
            for (int x = 0; x < width; ++x)
                row[x] = static_cast<uint16_t>(
                    samples[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
        }
        ctx.Output.Bitmap = &bmp;
        ctx.Image.Columns = width;
        ctx.Image.Rows = rows;
        ctx.Image.PixelRepresentation = isSigned ? 1 : 0;
    }
    std::vector<uint16_t> Out() const { return Samples16(bmp); }
    // The file's window (none when the width is -1) and rescale, as the parser hands them on.
    void Describe(double centre, double width, double slope = 1, double intercept = 0)
    {
        ctx.Output.Grey.Slope = slope;
        ctx.Output.Grey.Intercept = intercept;
        ctx.Output.Grey.Windows.clear();
        if (width != -1)
            ctx.Output.Grey.Windows.push_back(TFileWindow{TVOIWindow{centre, width}, {}});
    }
};

std::vector<uint8_t> Load(const DataSetBuilder& b, int frame = 0, bool* aborting = nullptr)
{
    TImageIO io;
    io.Params.ImageIndex = frame;
    LoadBytes(io, b.Bytes());
    if (aborting)
        *aborting = io.Aborting;
    return Pixels(*io.IEBitmap());
}

} // namespace

TEST(ValueMapping, WindowBoundsAndRamp)
{
    // PS3.3 C.11.2.1.2.1, exactly: v <= centre - 0.5 - (width - 1) / 2 gives 0, v > centre - 0.5 +
    // (width - 1) / 2 gives 65535, in between ((v - (centre - 0.5)) / (width - 1) + 0.5) * 65535.
    // Values beyond both ends in every row make the final stretch change nothing.
    const struct {
        const char* label;
        double centre, width;
        std::vector<int> samples;
        std::vector<uint16_t> expected;
    } cases[] = {
        // Bounds -160 and 239. Just above the lower bound: ((-159 - 39.5) / 399 + 0.5) * 65535 = 164.25.
        {"even width", 40, 400, {-160, 239, 39, -1000, 1000, -159}, {0, 65535, 32685, 0, 65535, 164}},
        // Bounds -160.5 and 239.5, never cut to whole numbers. Ramp over 400: -160 -> 0.5 / 400 *
        // 65535 = 81.92; -159 -> 245.76; 39 -> 32685.58; 40 -> 32849.42; 238 -> 65289.24; 239 -> 65453.08.
        {"odd width",
         40,
         401,
         {-161, -160, -159, 39, 40, 238, 239, 240, -1000, 1000},
         {0, 81, 245, 32685, 32849, 65289, 65453, 65535, 0, 65535}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Grey16 g(c.samples);
        g.Describe(c.centre, c.width);
        MapValues16(g.ctx.Image, g.ctx.Output);
        EXPECT_EQ(g.Out(), c.expected);
    }
}

TEST(ValueMapping, RescaleThenStretchOverTheWholeFrame)
{
    // v = s * slope + intercept, then the window (if any); the results are stretched from the
    // frame's smallest to its largest, the same for every sample wherever it stands.
    const struct {
        const char* label;
        std::vector<int> samples;
        bool isSigned;
        double slope, intercept;
        double centre, width; // -1: no window
        std::vector<uint16_t> expected;
    } cases[] = {
        // The two 5s are one value and one brightness, before and after the lowest value.
        {"negative in the middle", {5, -10, 5}, true, 1, 0, -1, -1, {65535, 0, 65535}},
        // CT-like: -1024 0 1024 3071 stretched by 65535 / 4095.
        {"intercept", {0, 1024, 2048, 4095}, false, 1, -1024, -1, -1, {0, 16387, 32775, 65535}},
        // 20 -80 20.
        {"slope then intercept", {60, 10, 60}, false, 2, -100, -1, -1, {65535, 0, 65535}},
        // Window 40 / 400 (bounds -160, 239) on -300 300 -100 40: 0, 65535,
        // (-100 - 39.5 + 199.5) / 399 * 65535 = 9854.89 and (40 - 39.5 + 199.5) / 399 * 65535 = 32849.62.
        {"slope then intercept, windowed", {-100, 200, 0, 70}, true, 2, -100, 40, 400, {0, 65535, 9854, 32849}},
        // 0, 80000 and 262140: past 16 bits, stretched, never cut to their low bits.
        {"past 16 bits", {0, 20000, 65535}, false, 4, 0, -1, -1, {0, 20000, 65535}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Grey16 g(c.samples, c.isSigned);
        g.Describe(c.centre, c.width, c.slope, c.intercept);
        MapValues16(g.ctx.Image, g.ctx.Output);
        EXPECT_EQ(g.Out(), c.expected);
    }
}

// A large buffer whose lowest values come late, in the second half and mid-row: every sample is
// stretched by the range of the whole frame, so one value is one brightness everywhere.
TEST(ValueMapping, LargeBufferStretchesEverySampleByTheFrameRange)
{
    constexpr int kRows = 1024;
    constexpr int kCols = 1024;
    std::vector<int> samples(size_t{kRows} * kCols);
    uint32_t state = 12345;
    for (int& v : samples) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<int>(state >> 20) % 3500 - 500; // -500 .. 2999
    }
    samples[1000] = -600;
    samples[300001] = -700;
    samples[700123] = -900; // row 683, past the middle
    samples[900000] = -900;

    const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
    std::vector<uint16_t> expected(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        expected[i] = static_cast<uint16_t>(uint64_t(samples[i] - *lo) * 65535 / uint64_t(*hi - *lo));

    Grey16 g(samples, true, kRows);
    MapValues16(g.ctx.Image, g.ctx.Output);
    EXPECT_TRUE(g.Out() == expected);
}

TEST(ValueMapping, AllEqualSamplesBecomeZeroWithoutAWindow)
{
    Grey16 g({7, 7, 7});
    MapValues16(g.ctx.Image, g.ctx.Output);
    EXPECT_EQ(g.Out(), (std::vector<uint16_t>{0, 0, 0}));
}

// All samples equal after the window: they keep the window's value (there is no range to stretch).
TEST(ValueMapping, AllEqualSamplesKeepTheWindowsValue)
{
    const struct {
        int sample;
        uint16_t expected;
    } cases[] = {{1000, 65535}, {-1000, 0}, {39, 32685}, {-160, 0}, {239, 65535}};
    for (const auto& c : cases) {
        Grey16 g({c.sample, c.sample, c.sample});
        g.Describe(40, 400);
        MapValues16(g.ctx.Image, g.ctx.Output);
        EXPECT_EQ(g.Out(), (std::vector<uint16_t>(3, c.expected))) << c.sample;
    }
}

TEST(ValueMapping, EightBitColourSharesOneMinAndMax)
{
    TIEBitmap bmp;
    bmp.Allocate(2, 1, TIEPixelFormat::ie24RGB);
    const uint8_t px[6] = {10, 20, 30, 40, 50, 60};
    std::memcpy(bmp.Scanline(0), px, 6);
    TImageRead ctx;
    ctx.Output.Bitmap = &bmp;
    ctx.Image.Columns = 2;
    ctx.Image.Rows = 1;
    ctx.Image.SamplesPerPixel = 3;
    MapValues8(ctx.Image, ctx.Output);
    EXPECT_EQ(Pixels(bmp), (std::vector<uint8_t>{0, 51, 102, 153, 204, 255}));
}

TEST(ValueMapping, MappingNeverWalksPastTheBuffer)
{
    // The data set says 100 x 100 while the buffer holds 2 x 1: only the buffer is touched.
    Grey16 g({1, 2});
    g.ctx.Image.Columns = 100;
    g.ctx.Image.Rows = 100;
    g.ctx.Image.PhotometricInterpretation = "MONOCHROME1";
    MapValues16(g.ctx.Image, g.ctx.Output);
    InvertMonochrome1_16(g.ctx.Image, g.ctx.Output);
    EXPECT_EQ(g.Out(), (std::vector<uint16_t>{65535, 0}));
}

TEST(Monochrome1, SpellingsThatInvert)
{
    const struct {
        const char* pi;
        bool inverted;
    } cases[] = {{"MONOCHROME1", true},  {"MONOCHROME1 ", true}, {" monochrome1\t", true},
                 {"MONOCHROME2", false}, {"MONOCHROME", false},  {"", false}};
    for (const auto& c : cases) {
        Grey16 g({0, 1000}, false);
        g.ctx.Image.PhotometricInterpretation = c.pi;
        MapValues16(g.ctx.Image, g.ctx.Output);
        InvertMonochrome1_16(g.ctx.Image, g.ctx.Output);
        EXPECT_EQ(g.Out()[0], c.inverted ? 65535 : 0) << '"' << c.pi << '"';
    }
}

TEST(NativeDecoding, EightBitGreyIsShownAsStoredOrShiftedUp)
{
    // Bits stored, the buffer, and the buffer of a MONOCHROME1 image (255 - s): no other mapping.
    const struct {
        int bits;
        std::vector<uint8_t> expected;
        std::vector<uint8_t> monochrome1;
    } cases[] = {{8, {0, 1, 63, 200}, {255, 254, 192, 55}},
                 {6, {0, 4, 252, 32}, {255, 251, 3, 223}},
                 {0, {0, 0, 0, 0}, {255, 255, 255, 255}}};
    for (const auto& c : cases) {
        for (const bool inverted : {false, true}) {
            DataSetBuilder b;
            b.Meta("1.2.840.10008.1.2.1").Image(2, 2, 8).US(0x0028, 0x0101, static_cast<uint16_t>(c.bits));
            if (inverted)
                b.Text(0x0028, 0x0004, "CS", "MONOCHROME1");
            b.Pixels8({0, 1, 63, 200});
            EXPECT_EQ(Load(b), inverted ? c.monochrome1 : c.expected) << c.bits << (inverted ? " MONOCHROME1" : "");
        }
    }
}

TEST(NativeDecoding, ColourInterleavedAndPlanarGiveTheSameBuffer)
{
    // Two pixels: pure red, then (1, 2, 3).
    DataSetBuilder interleaved;
    interleaved.Meta("1.2.840.10008.1.2.1").Image(1, 2, 8, 3).US(0x0028, 0x0006, 0).Pixels8({255, 0, 0, 1, 2, 3});
    DataSetBuilder planar;
    planar.Meta("1.2.840.10008.1.2.1").Image(1, 2, 8, 3).US(0x0028, 0x0006, 1).Pixels8({255, 1, 0, 2, 0, 3});
    const std::vector<uint8_t> bgr = {0, 0, 255, 3, 2, 1};
    EXPECT_EQ(Load(interleaved), bgr);
    EXPECT_EQ(Load(planar), bgr);
}

// Frames of native data follow one another: ImageIndex selects one, clamped to the frames there
// are, and names the frame shown; a frame past the end of the value is a read cut short.
TEST(NativeDecoding, MultiFrameNativeShowsTheSelectedFrame)
{
    const struct {
        int index;
        std::vector<uint8_t> expected;
        int shown;
    } cases[] = {{0, {1, 2}, 0}, {1, {3, 4}, 1}, {2, {5, 6}, 2}, {7, {5, 6}, 2}, {-1, {1, 2}, 0}};
    for (const auto& c : cases) {
        DataSetBuilder b;
        b.Meta("1.2.840.10008.1.2.1").Image(1, 2, 8).Element(0x0028, 0x0008, "IS", "3 ");
        b.Pixels8({1, 2, 3, 4, 5, 6});
        TImageIO io;
        io.Params.ImageIndex = c.index;
        LoadBytes(io, b.Bytes());
        EXPECT_EQ(std::vector<uint8_t>(io.IEBitmap()->Memory(), io.IEBitmap()->Memory() + 2), c.expected) << c.index;
        EXPECT_EQ(io.Params.ImageIndex, c.shown);
        EXPECT_EQ(io.Params.ImageCount, 3);
    }
    // Three frames announced, one there: the third is not in the value.
    DataSetBuilder b;
    b.Meta("1.2.840.10008.1.2.1").Image(1, 2, 8).Element(0x0028, 0x0008, "IS", "3 ").Pixels8({1, 2});
    TImageIO io;
    io.Params.ImageIndex = 2;
    LoadBytes(io, b.Bytes());
    EXPECT_TRUE(io.Aborting);
    EXPECT_EQ(io.Status, TReadStatus::CutShort);
}

TEST(NativeDecoding, UnsupportedLayoutsLeaveTheBufferUntouched)
{
    // Bits stored, bits allocated (0: as the builder gives them), samples, planar configuration.
    const struct {
        int bits;
        int allocated;
        int samples;
        int planar;
    } cases[] = {{32, 0, 1, 0}, {12, 12, 1, 0}, {8, 0, 2, 0}, {8, 0, 4, 0}, {8, 0, 3, 2}};
    for (const auto& c : cases) {
        DataSetBuilder b;
        b.Meta("1.2.840.10008.1.2.1")
            .Image(1, 1, c.bits, c.samples)
            .US(0x0028, 0x0006, static_cast<uint16_t>(c.planar));
        if (c.allocated)
            b.US(0x0028, 0x0100, static_cast<uint16_t>(c.allocated));
        b.Pixels8(std::vector<uint8_t>(16, 1));
        TImageIO io;
        io.IEBitmap()->Allocate(1, 1, TIEPixelFormat::ie8g);
        io.IEBitmap()->Scanline(0)[0] = 42;
        LoadBytes(io, b.Bytes());
        EXPECT_FALSE(io.Aborting);
        EXPECT_EQ(io.Status, TReadStatus::UnsupportedLayout);
        EXPECT_EQ(io.IEBitmap()->PixelFormat(), TIEPixelFormat::ie8g);
        EXPECT_EQ(io.IEBitmap()->Scanline(0)[0], 42) << c.bits << " bits, " << c.samples << " samples";
    }
}

// A compression the reader has no decoder for shows its bytes as native samples, as it always has,
// and says so in the status; a UID the reader does not know is taken as native data.
TEST(NativeDecoding, CompressionWithoutADecoderShowsItsBytesWithTheStatusUnsupportedLayout)
{
    const struct {
        const char* syntax;
        TReadStatus status;
    } cases[] = {{"1.2.840.10008.1.2.1", TReadStatus::Done},
                 {"1.2.840.10008.1.2.4.100", TReadStatus::UnsupportedLayout},
                 {"1.2.840.10008.1.2.4.102", TReadStatus::UnsupportedLayout},
                 {"1.2.3.4", TReadStatus::Done}};
    for (const auto& c : cases) {
        DataSetBuilder b;
        b.Meta(c.syntax).Image(2, 2, 8).Pixels8({0, 255, 7, 9});
        TImageIO io;
        LoadBytes(io, b.Bytes());
        EXPECT_FALSE(io.Aborting) << c.syntax;
        EXPECT_EQ(io.Status, c.status) << c.syntax;
        EXPECT_EQ(Pixels(*io.IEBitmap()), (std::vector<uint8_t>{0, 255, 7, 9})) << c.syntax;
    }
}

TEST(NativeDecoding, SamplesPastTheEndRepeatTheLastOne)
{
    DataSetBuilder b;
    b.Meta("1.2.840.10008.1.2.1").Image(2, 3, 8);
    b.U16(0x7FE0).U16(0x0010).Raw("OB").U16(0).U32(6).Raw("\x05\x09"); // 2 of 6 bytes
    EXPECT_EQ(Load(b), (std::vector<uint8_t>{5, 9, 9, 9, 9, 9}));

    // 16-bit: the last whole sample repeats; a lone byte counts as not read.
    DataSetBuilder b16;
    b16.Meta("1.2.840.10008.1.2.1").Image(1, 4, 16);
    b16.U16(0x7FE0).U16(0x0010).Raw("OW").U16(0).U32(8).Raw(std::string("\x00\x00\x10\x00\x07", 5));
    TImageIO io;
    LoadBytes(io, b16.Bytes());
    EXPECT_EQ(Samples16(*io.IEBitmap()), (std::vector<uint16_t>{0, 65535, 65535, 65535}));
}

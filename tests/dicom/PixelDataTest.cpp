// Native decoding and the value mapping, on contexts and data sets built in the test.
#include "DataSetBuilder.h"
#include "TestUtil.h"
#include "ValueMapping.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace calyxa;
using namespace calyxa::test;

namespace {

// A context over a 16-bit buffer holding the given samples in one row.
struct Grey16 {
    TIEBitmap bmp;
    bool aborting = false;
    TDICOMContext ctx;

    explicit Grey16(const std::vector<int>& samples, bool isSigned = true)
    {
        bmp.Allocate(static_cast<int>(samples.size()), 1, TIEPixelFormat::ie16g);
        auto* row = reinterpret_cast<uint16_t*>(bmp.Scanline(0));
        for (size_t i = 0; i < samples.size(); ++i)
            row[i] = static_cast<uint16_t>(samples[i]);
        ctx.Bitmap = &bmp;
        ctx.Aborting = &aborting;
        ctx.Width = static_cast<int>(samples.size());
        ctx.Height = 1;
        ctx.PixelRepresentation = isSigned ? 1 : 0;
    }
    std::vector<uint16_t> Out() const { return Samples16(bmp); }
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
    // Centre 40, width 400: lower bound -160, upper 239. Values at both ends make the final
    // stretch change nothing.
    Grey16 g({-160, 239, 39, -1000, 1000, -159});
    g.ctx.WindowCenter = 40;
    g.ctx.WindowWidth = 400;
    MapValues16(g.ctx);
    const auto out = g.Out();
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 65535);
    EXPECT_EQ(out[2], 32685);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[4], 65535);
    EXPECT_EQ(out[5], 164); // just above the lower bound: ((-159 - 39.5) / 399 + 0.5) * 65535 = 164.25
}

TEST(ValueMapping, RescaleLiftsNegativesByTheRunningShiftThenStretches)
{
    // No window: 5 stays 5; -10 raises the shift to 10 (0); the next 5 becomes 15.
    Grey16 g({5, -10, 5});
    MapValues16(g.ctx);
    EXPECT_EQ(g.Out(), (std::vector<uint16_t>{21845, 0, 65535}));

    // CT-like: intercept -1024; the smallest becomes 0 and the largest 65535.
    Grey16 ct({0, 1024, 2048, 4095}, false);
    ct.ctx.RescaleIntercept = -1024;
    MapValues16(ct.ctx);
    const auto out = ct.Out();
    EXPECT_EQ(out.front(), 0);
    EXPECT_EQ(out.back(), 65535);
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
}

TEST(ValueMapping, AllEqualSamplesBecomeZero)
{
    Grey16 g({7, 7, 7});
    MapValues16(g.ctx);
    EXPECT_EQ(g.Out(), (std::vector<uint16_t>{0, 0, 0}));
}

TEST(ValueMapping, EightBitColourSharesOneMinAndMax)
{
    TIEBitmap bmp;
    bmp.Allocate(2, 1, TIEPixelFormat::ie24RGB);
    const uint8_t px[6] = {10, 20, 30, 40, 50, 60};
    std::memcpy(bmp.Scanline(0), px, 6);
    bool aborting = false;
    TDICOMContext ctx;
    ctx.Bitmap = &bmp;
    ctx.Aborting = &aborting;
    ctx.Width = 2;
    ctx.Height = 1;
    ctx.SamplesPerPixel = 3;
    MapValues8(ctx);
    EXPECT_EQ(Pixels(bmp), (std::vector<uint8_t>{0, 51, 102, 153, 204, 255}));
}

TEST(ValueMapping, MappingNeverWalksPastTheBuffer)
{
    // The data set says 100 x 100 while the buffer holds 2 x 1: only the buffer is touched.
    Grey16 g({1, 2});
    g.ctx.Width = 100;
    g.ctx.Height = 100;
    g.ctx.PhotometricInterpretation = "MONOCHROME1";
    MapValues16(g.ctx);
    InvertMonochrome1_16(g.ctx);
    EXPECT_EQ(g.Out(), (std::vector<uint16_t>{65535, 0}));
}

TEST(Monochrome1, SpellingsThatInvert)
{
    const struct {
        const char* pi;
        bool inverted;
    } cases[] = {{"MONOCHROME1", true}, {"MONOCHROME1 ", true}, {" monochrome1\t", true},
                 {"MONOCHROME2", false}, {"MONOCHROME", false}, {"", false}};
    for (const auto& c : cases) {
        Grey16 g({0, 1000}, false);
        g.ctx.PhotometricInterpretation = c.pi;
        MapValues16(g.ctx);
        InvertMonochrome1_16(g.ctx);
        EXPECT_EQ(g.Out()[0], c.inverted ? 65535 : 0) << '"' << c.pi << '"';
    }
}

TEST(NativeDecoding, EightBitGreyIsShownAsStoredOrShiftedUp)
{
    for (const auto& [bits, expected] :
         {std::pair<int, std::vector<uint8_t>>{8, {0, 1, 63, 200}}, {6, {0, 4, 252, 32}}, {0, {0, 0, 0, 0}}}) {
        DataSetBuilder b;
        b.Meta("1.2.840.10008.1.2.1").Image(2, 2, 8).US(0x0028, 0x0101, static_cast<uint16_t>(bits));
        b.Pixels8({0, 1, 63, 200});
        EXPECT_EQ(Load(b), expected) << bits;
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

TEST(NativeDecoding, MultiFrameNativeShowsFrameZero)
{
    DataSetBuilder b;
    b.Meta("1.2.840.10008.1.2.1").Image(1, 2, 8).Element(0x0028, 0x0008, "IS", "3 ");
    b.Pixels8({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(Load(b, 2), (std::vector<uint8_t>{1, 2}));
}

TEST(NativeDecoding, UnsupportedLayoutsLeaveTheBufferUntouched)
{
    const struct {
        int bits;
        int samples;
        int planar;
    } cases[] = {{32, 1, 0}, {16, 3, 0}, {8, 2, 0}, {8, 4, 0}, {8, 3, 2}};
    for (const auto& c : cases) {
        DataSetBuilder b;
        b.Meta("1.2.840.10008.1.2.1").Image(1, 1, c.bits, c.samples).US(0x0028, 0x0006, static_cast<uint16_t>(c.planar));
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
                 {"1.2.840.10008.1.2.4.90", TReadStatus::UnsupportedLayout},
                 {"1.2.840.10008.1.2.4.80", TReadStatus::UnsupportedLayout},
                 {"1.2.840.10008.1.2.4.51", TReadStatus::UnsupportedLayout},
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

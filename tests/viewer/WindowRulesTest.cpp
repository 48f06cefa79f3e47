// The rules of the viewer's own window and of its frames, as plain functions: the linear window
// function worked by hand, the window a drag gives, the presets, the kept samples of a frame
// (stored bits, sign, rescale, MONOCHROME1), which pictures a window carries to, the pace of play
// and the names of saved frames.
#include "FrameTiming.h"
#include "ImageSaving.h"
#include "TFrameSamples.h"
#include "TGreyAttributes.h"
#include "TImageIO.h"
#include "VOIWindow.h"
#include "WindowCarry.h"
#include "WindowPresets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace calyxa {
namespace {

namespace fs = std::filesystem;

// Follows a grey value from the stored word to the screen, and checks the small decisions around
// it, mostly with tables of cases. TImageIO reads a file into Params, TGreyAttributes::Of takes
// the sign, bits, rescale and windows from them, and TFrameSamples::Take joins these with a
// bitmap. RescaledAt then gives the value before windowing, while MappedAt and Render put it
// through a TVOIWindow. The other tests call free functions that keep no state between calls, so
// their cases can stand in any order.
TEST(LinearVOI, ValuesWorkedByHand)
{
    // Centre 40, width 400: the ramp runs from above -160 to 239 (c - 0.5 -/+ (w - 1) / 2).
    struct Case {
        const char* what;
        // The input value with the window's centre and width. At width 1 the ramp has no length,
        // as w - 1 is 0, so only the threshold c - 0.5 is left, and a value equal to it is still
        // black.
        double x, c, w;
        // The output range. Centre 128 and width 256 over 0..255 change nothing: for 100, ((100 -
        // 127.5) / 255 + 0.5) * 255 = 100.
        double yMin, yMax;
        double y;
    } const cases[] = {
        {"at the lower bound: black", -160, 40, 400, 0, 255, 0},
        {"below the lower bound", -1000, 40, 400, 0, 255, 0},
        {"at the upper bound: white", 239, 40, 400, 0, 255, 255},
        {"above the upper bound", 5000, 40, 400, 0, 255, 255},
        {"the centre", 40, 40, 400, 0, 255, (0.5 / 399 + 0.5) * 255},
        {"zero", 0, 40, 400, 0, 255, (-39.5 / 399 + 0.5) * 255},
        {"16-bit output, centre", 40, 40, 400, 0, 65535, (0.5 / 399 + 0.5) * 65535},
        {"16-bit output, -60", -60, 40, 400, 0, 65535, (-99.5 / 399 + 0.5) * 65535},
        {"an 8-bit picture's own range 0..255: 0 black", 0, 128, 256, 0, 255, 0},
        {"an 8-bit picture's own range 0..255: 255 white", 255, 128, 256, 0, 255, 255},
        {"an 8-bit picture's own range 0..255: 100 stays 100", 100, 128, 256, 0, 255, 100},
        {"width 1: below the threshold c - 0.5", 99, 100, 1, 0, 255, 0},
        {"width 1: at the threshold", 99.5, 100, 1, 0, 255, 0},
        {"width 1: above the threshold", 100, 100, 1, 0, 255, 255},
        {"width below 1 counts as 1", 100, 100, 0.25, 0, 255, 255},
        {"width 2: the two values around the centre", 100, 100, 2, 0, 255, 255},
        {"width 2: below", 99, 100, 2, 0, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The result is compared before any rounding to whole output levels, hence the tiny
        // tolerance.
        EXPECT_NEAR(LinearVOI(c.x, TVOIWindow{c.c, c.w}, c.yMin, c.yMax), c.y, 1e-9);
    }
    // (0.5 / 399 + 0.5) * 255 is about 127.82, which rounds up to 128.
    EXPECT_EQ(LinearVOIByte(40, {40, 400}), 128);
    // (-39.5 / 399 + 0.5) * 255 is about 102.26, which rounds down to 102.
    EXPECT_EQ(LinearVOIByte(0, {40, 400}), 102);
}

TEST(WindowDrag, HorizontalWidthVerticalCentre)
{
    const TVOIWindow start{40, 400};
    // The arguments after the window are the horizontal pixels, the vertical pixels and the units
    // per pixel: 400 + 100 * 1 = 500.
    EXPECT_EQ(DraggedWindow(start, 100, 0, 1), (TVOIWindow{40, 500}));
    EXPECT_EQ(DraggedWindow(start, -100, 0, 1), (TVOIWindow{40, 300}));
    EXPECT_EQ(DraggedWindow(start, 0, 50, 1), (TVOIWindow{90, 400}));
    // Both sign and scale count: 40 + (-50 * 2) = -60.
    EXPECT_EQ(DraggedWindow(start, 0, -50, 2), (TVOIWindow{-60, 400}));
    // 400 - 1000 would be -600. The width stops at 1, the smallest value the linear function tells
    // apart.
    EXPECT_EQ(DraggedWindow(start, -1000, 0, 1).Width, 1) << "never below 1";
    EXPECT_EQ(DragUnitsPerPixel(0, 255), 1);
    EXPECT_EQ(DragUnitsPerPixel(-1024, 0), 1);
    // A range of 4096 units gives 4096 / 1024 = 4 units per pixel.
    EXPECT_EQ(DragUnitsPerPixel(-1024, 3072), 4);
    // A picture of one single value has no range, and the step must still not be 0, or a drag
    // would do nothing.
    EXPECT_EQ(DragUnitsPerPixel(0, 0), 1);
    // Pictures with a tiny range need steps below one unit, or a drag of a few pixels would cross
    // the whole range.
    EXPECT_EQ(DragUnitsPerPixel(0, 4), 4.0 / 128);
    // 10 * 2.015 = 20.15, and the new width is 420, not 420.15.
    EXPECT_EQ(DraggedWindow(start, 10, 0, 2.015), (TVOIWindow{40, 420})) << "whole units";
    // With a step below 1 the fractions stay: the width is 1 + 64 / 64 = 2 and the centre 2 + 32 /
    // 64 = 2.5.
    EXPECT_EQ(DraggedWindow(TVOIWindow{2, 1}, 64, 32, 1.0 / 64), (TVOIWindow{2.5, 2}));
}

TEST(WindowPresets, KeysOneToSix)
{
    const std::optional<TVOIWindow> own = TVOIWindow{600, 1600};
    EXPECT_EQ(PresetWindow(1, own, 0, 4000), own);
    EXPECT_EQ(PresetWindow(1, std::nullopt, 0, 255), FullRangeWindow(0, 255)) << "no window of its own: the full range";
    // Key 2 gives the full range even when the file has a window of its own.
    EXPECT_EQ(PresetWindow(2, own, -1024, 3071), FullRangeWindow(-1024, 3071));
    // Keys 3 to 6 are fixed windows. The file's window and the range 0..1 passed here must have no
    // influence on them.
    EXPECT_EQ(PresetWindow(3, own, 0, 1), (TVOIWindow{40, 400}));
    EXPECT_EQ(PresetWindow(4, own, 0, 1), (TVOIWindow{-600, 1500}));
    EXPECT_EQ(PresetWindow(5, own, 0, 1), (TVOIWindow{400, 1800}));
    EXPECT_EQ(PresetWindow(6, own, 0, 1), (TVOIWindow{40, 80}));
    // Keys outside 1 to 6 give an empty optional, so a caller can tell that there is no preset.
    EXPECT_FALSE(PresetWindow(0, own, 0, 1));
    EXPECT_FALSE(PresetWindow(7, own, 0, 1));
    // The full range maps its ends to black and white and the values between onto the ramp.
    for (const auto& [lo, hi] : {std::pair{-1024.0, 3071.0}, std::pair{0.0, 255.0}, std::pair{17.0, 18.0}}) {
        const TVOIWindow w = FullRangeWindow(lo, hi);
        // The pair 17 and 18 is the tightest case, with black and white one unit apart. Centre 18
        // and width 2 would do it, as that ramp runs from 17.5 - 0.5 = 17 to 18.
        EXPECT_EQ(LinearVOIByte(lo, w), 0);
        EXPECT_EQ(LinearVOIByte(hi, w), 255);
    }
    // Equal ends still give the smallest valid width, not 0.
    EXPECT_EQ(FullRangeWindow(5, 5).Width, 1);
}

// A 16-bit grey buffer holding the words given, one row.
void Words(TIEBitmap& b, const std::vector<uint16_t>& words)
{
    b.Allocate(static_cast<int>(words.size()), 1, TIEPixelFormat::ie16g);
    // Two bytes a word, in the machine's own byte order. With a single row, any padding between
    // rows plays no part.
    std::memcpy(b.Scanline(0), words.data(), words.size() * 2);
}

TEST(FrameSamples, StoredBitsSignAndRescale)
{
    TIEBitmap b;
    // Chosen around the 12-bit sign: zero, the highest positive value, the lowest negative one,
    // -1, and a word with bits only above the stored ones.
    Words(b, {0x0000, 0x07FF, 0x0800, 0x0FFF, 0xF000});
    TGreyAttributes a;
    a.BitsStored = 12;
    a.Signed = true;
    TFrameSamples s;
    ASSERT_TRUE(s.Take(b, a));
    EXPECT_EQ(s.RescaledAt(0, 0), 0);
    EXPECT_EQ(s.RescaledAt(1, 0), 2047);
    // 0x0800 is 2048, and with the sign bit set the value is 2048 - 4096 = -2048.
    EXPECT_EQ(s.RescaledAt(2, 0), -2048) << "bit 11 is the sign of 12 stored bits";
    EXPECT_EQ(s.RescaledAt(3, 0), -1);
    EXPECT_EQ(s.RescaledAt(4, 0), 0) << "bits above the stored ones are not part of the value";
    EXPECT_EQ(s.Lowest(), -2048);
    EXPECT_EQ(s.Highest(), 2047);

    // The same words are taken again with other attributes. All 16 bits count now, so 0xF000 is no
    // longer 0 but 61440, the highest: 2 * 61440 - 1024 = 121856.
    a.Signed = false;
    a.BitsStored = 16;
    a.Slope = 2;
    a.Intercept = -1024;
    ASSERT_TRUE(s.Take(b, a));
    EXPECT_EQ(s.RescaledAt(1, 0), 2 * 0x07FF - 1024);
    // The lowest stored word is 0, so only the intercept is left.
    EXPECT_EQ(s.Lowest(), -1024);
    EXPECT_EQ(s.Highest(), 2.0 * 0xF000 - 1024);
}

TEST(FrameSamples, WindowMonochrome1AndInvert)
{
    TIEBitmap b;
    // With the window below, 0 and 300 lie outside the ramp and 100 and 200 on it, so both the
    // clamped ends and the slope are covered.
    Words(b, {0, 100, 200, 300});
    TGreyAttributes a;
    TFrameSamples s;
    ASSERT_TRUE(s.Take(b, a));
    const TVOIWindow w{150, 201}; // ramp from 50 (black) to 249
    std::vector<uint32_t> out(4);
    s.Render(w, false, out.data(), 4);
    // 100 gives (-49.5 / 200 + 0.5) * 255, about 64.4, so 64. 200 gives about 191.9, so 192.
    const uint8_t expect[4] = {0, LinearVOIByte(100, w), LinearVOIByte(200, w), 255};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(s.MappedAt(x, 0, w, false), expect[x]);
        // Opaque alpha, and the grey copied into all three colour bytes: 64 is 0x40, which makes
        // 0xFF404040.
        EXPECT_EQ(out[static_cast<size_t>(x)], 0xFF000000u | expect[x] * 0x010101u);
        EXPECT_EQ(s.MappedAt(x, 0, w, true), 255 - expect[x]) << "I inverts";
    }
    a.Monochrome1 = true;
    // The attributes are handed over by Take, so the changed flag is passed by taking the bitmap
    // again.
    ASSERT_TRUE(s.Take(b, a));
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(s.MappedAt(x, 0, w, false), 255 - expect[x]) << "MONOCHROME1: higher values darker";
        // The two inversions cancel out, so an inverted MONOCHROME1 picture has the plain grey
        // again.
        EXPECT_EQ(s.MappedAt(x, 0, w, true), expect[x]);
    }
}

TEST(FrameSamples, EightBitSamples)
{
    TIEBitmap b;
    b.Allocate(3, 1, TIEPixelFormat::ie8g);
    b.Scanline(0)[0] = 0;
    b.Scanline(0)[1] = 0x80;
    b.Scanline(0)[2] = 0xFF;
    TGreyAttributes a;
    a.BitsStored = 8;
    TFrameSamples s;
    ASSERT_TRUE(s.Take(b, a));
    EXPECT_EQ(s.RescaledAt(2, 0), 255);
    a.Signed = true;
    ASSERT_TRUE(s.Take(b, a));
    // 0x80 is 128 unsigned. With 8 signed bits it is 128 - 256 = -128.
    EXPECT_EQ(s.RescaledAt(1, 0), -128);
    EXPECT_EQ(s.RescaledAt(2, 0), -1);
    // The reader moves native samples of 6 bits to the top of the byte; the kept sample is the stored one.
    a = TGreyAttributes{};
    a.BitsStored = 6;
    a.Shifted8 = true;
    // 63 moved up by 8 - 6 = 2 bits is 252. Take has to shift it back down to get 63.
    b.Scanline(0)[2] = 63 << 2;
    ASSERT_TRUE(s.Take(b, a));
    EXPECT_EQ(s.RescaledAt(2, 0), 63);

    TIEBitmap colour;
    colour.Allocate(2, 2, TIEPixelFormat::ie24RGB);
    EXPECT_FALSE(s.Take(colour, a)) << "colour pictures have no window";
    // The failed Take must also drop the samples of the picture before, so that old values are not
    // shown for a colour picture.
    EXPECT_TRUE(s.Empty());
}

TEST(GreyAttributes, FromRealFiles)
{
    struct Case {
        const char* file;
        bool isSigned;
        int bits;
        double slope, intercept;
        bool hasWindow;
        double c, w;
    } const cases[] = {
        {"real/CT_small.dcm", true, 16, 1, -1024, false, 0, 0},
        {"real/MR_small.dcm", true, 16, 1, 0, true, 600, 1600},
        {"real/MR_small_bigendian.dcm", true, 16, 1, 0, true, 600, 1600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A new reader for each file, so nothing from the previous one can fill a value that is
        // absent here.
        TImageIO io;
        io.LoadFromFileDICOM(fs::path(CALYXA_TESTDATA) / "dicom" / c.file);
        const TGreyAttributes a = TGreyAttributes::Of(io.Params);
        EXPECT_EQ(a.Signed, c.isSigned);
        EXPECT_EQ(a.BitsStored, c.bits);
        EXPECT_EQ(a.Slope, c.slope);
        EXPECT_EQ(a.Intercept, c.intercept);
        EXPECT_FALSE(a.Monochrome1);
        // Stops the test on a mismatch, so the window is dereferenced below only when it is there.
        // The zeros in the CT row are never compared.
        ASSERT_EQ(a.FileWindow.has_value(), c.hasWindow);
        if (c.hasWindow) {
            EXPECT_EQ(*a.FileWindow, (TVOIWindow{c.c, c.w}));
        }
    }
}

TEST(KeepStoredValues, TheReaderLeavesGreySamplesAsStoredAndColourMapped)
{
    // CT_small: signed 16-bit; the stored words equal the file's bytes, where the reader's own
    // picture is stretched over 0 .. 65535.
    const fs::path ct = fs::path(CALYXA_TESTDATA) / "dicom/real/CT_small.dcm";
    TImageIO mapped;
    mapped.LoadFromFileDICOM(ct);
    TImageIO kept;
    // Set before the load, since it tells the reader how to fill the bitmap.
    kept.Params.KeepStoredValues = true;
    kept.LoadFromFileDICOM(ct);
    ASSERT_EQ(kept.IEBitmap()->PixelFormat(), TIEPixelFormat::ie16g);
    TFrameSamples s;
    ASSERT_TRUE(s.Take(*kept.IEBitmap(), TGreyAttributes::Of(kept.Params)));
    // pydicom: CT_small's pixel (0, 0) is 175 stored, its stored values run from 128 to 2191.
    EXPECT_NE(std::memcmp(kept.IEBitmap()->Memory(), mapped.IEBitmap()->Memory(), kept.IEBitmap()->DataSize()), 0);
    // The rescale still applies to the kept words: 175 - 1024 = -849, and the range runs from -896
    // to 1167.
    EXPECT_EQ(s.RescaledAt(0, 0), 175 - 1024);
    EXPECT_EQ(s.Lowest(), 128 - 1024);
    EXPECT_EQ(s.Highest(), 2191 - 1024);

    const fs::path rgb = fs::path(CALYXA_TESTDATA) / "dicom/real/SC_rgb_rle.dcm";
    TImageIO colourMapped;
    colourMapped.LoadFromFileDICOM(rgb);
    TImageIO colourKept;
    colourKept.Params.KeepStoredValues = true;
    colourKept.LoadFromFileDICOM(rgb);
    // Equal sizes are asserted first, so that memcmp cannot read past the shorter buffer.
    ASSERT_EQ(colourKept.IEBitmap()->DataSize(), colourMapped.IEBitmap()->DataSize());
    EXPECT_EQ(std::memcmp(colourKept.IEBitmap()->Memory(), colourMapped.IEBitmap()->Memory(),
                          colourKept.IEBitmap()->DataSize()),
              0);
}

TEST(WindowCarry, KindOfRealFiles)
{
    struct Case {
        const char* file;
        bool colour;
        const char* modality;
    } const cases[] = {
        {"real/CT_small.dcm", false, "CT"},
        {"real/MR_small.dcm", false, "MR"},
        {"real/JPEG-lossy.dcm", false, "NM"},
        {"real/SC_rgb_rle.dcm", true, "OT"},
        {"generated/ybr_full_native.dcm", true, "OT"},
        {"real/US-PAL-8-10x-echo.dcm", true, "US"}, // PALETTE COLOR: one sample a pixel, yet colour
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TImageIO io;
        io.LoadFromFileDICOM(fs::path(CALYXA_TESTDATA) / "dicom" / c.file);
        // The kind comes from the tags together with the number of samples. The palette file shows
        // why the number alone is not enough.
        const TPictureKind k = TPictureKind::Of(io.Params.DICOM_Tags, io.Params.SamplesPerPixel);
        EXPECT_EQ(k.Colour, c.colour);
        EXPECT_EQ(k.Modality, c.modality);
    }
    // Without Photometric Interpretation the number of samples tells.
    EXPECT_FALSE(TPictureKind::Of(TIEDICOMTags(), 1).Colour);
    EXPECT_TRUE(TPictureKind::Of(TIEDICOMTags(), 3).Colour);
    // A missing modality is an empty text, which the carry rule below compares like any other.
    EXPECT_EQ(TPictureKind::Of(TIEDICOMTags(), 1).Modality, "");
}

TEST(WindowCarry, GreyOfTheSameModalityOnlyColourWaits)
{
    struct Case {
        const char* what;
        TPictureKind next;
        const char* chosenOn;
        // Colour decides first and gives Wait whatever the modality. For grey pictures only an
        // equal modality gives Apply, and two empty ones count as equal.
        TWindowCarry carry;
    } const cases[] = {
        {"the next slice of the series", {false, "CT"}, "CT", TWindowCarry::Apply},
        {"grey pictures without a modality", {false, ""}, "", TWindowCarry::Apply},
        {"an MR after a CT window", {false, "MR"}, "CT", TWindowCarry::Drop},
        {"a grey secondary capture after a CT window", {false, "OT"}, "CT", TWindowCarry::Drop},
        {"a picture without a modality", {false, ""}, "CT", TWindowCarry::Drop},
        {"a CT after a window chosen without a modality", {false, "CT"}, "", TWindowCarry::Drop},
        {"a colour picture of the same modality", {true, "CT"}, "CT", TWindowCarry::Wait},
        {"a colour picture of another modality", {true, "OT"}, "CT", TWindowCarry::Wait},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WindowCarryTo(c.next, c.chosenOn), c.carry);
    }
}

TEST(FrameTiming, FrameTimeCineRateOrThreeHundred)
{
    struct Case {
        const char* what;
        // Both values are texts as they stand in the file, so an empty one, trailing padding or
        // something that is no number can occur.
        const char* frameTime;
        const char* cineRate;
        int ms;
    } const cases[] = {
        {"frame time", "76.000000", "", 76},
        {"frame time wins over cine rate", "40", "10", 40},
        {"cine rate", "", "25", 40},
        {"cine rate 30", "", "30 ", 33},
        {"neither", "", "", 300},
        {"zero frame time, cine rate", "0", "20", 50},
        {"garbage", "abc", "x", 300},
        {"negative", "-5", "", 300},
        {"too fast", "0.5", "", 10},
        {"too slow", "100000", "", 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A usable frame time wins, then 1000 / rate (1000 / 30 gives 33), then 300. Zero,
        // negative or unreadable values fall through to the next source, and the result is held
        // within 10 to 10000 ms, so 0.5 becomes 10.
        EXPECT_EQ(FrameIntervalMs(c.frameTime, c.cineRate), c.ms);
    }
}

TEST(FrameTiming, StepsWrap)
{
    EXPECT_EQ(NextFrame(0, 10), 1);
    EXPECT_EQ(NextFrame(9, 10), 0);
    EXPECT_EQ(PrevFrame(0, 10), 9);
    EXPECT_EQ(PrevFrame(5, 10), 4);
    // With one frame, both directions stay on it.
    EXPECT_EQ(NextFrame(0, 1), 0);
    EXPECT_EQ(PrevFrame(0, 1), 0);
    // An index past the end, as 12 of 10, is not reduced modulo the count (that would give 3):
    // next starts at the first frame and previous at the last.
    EXPECT_EQ(NextFrame(12, 10), 0);
    EXPECT_EQ(PrevFrame(12, 10), 9);
}

TEST(ImageSaving, FramesGetTheirNumber)
{
    // Frame indexes count from 0 and names from 1. The first frame gets no number, so a picture
    // with a single frame keeps its plain name.
    EXPECT_EQ(JpegFileName("/in/echo.dcm", 0), "echo.jpg");
    EXPECT_EQ(JpegFileName("/in/echo.dcm", 1), "echo-2.jpg");
    EXPECT_EQ(JpegFileName("/in/echo.dcm", 9), "echo-10.jpg");
    EXPECT_EQ(JpegFileName("/in/IM0001", 2), "IM0001-3.jpg");
    // The last part is dropped as an extension first, and the number is then added to what
    // remains.
    EXPECT_EQ(JpegFileName("/in/1.2.840.5", 1), "1.2.840-2.jpg");
    EXPECT_EQ(SaveTarget("/out/", "/in/a/loop.dcm", 4), fs::path("/out/loop-5.jpg"));
    // Without a frame argument the name is that of frame 0.
    EXPECT_EQ(SaveTarget("/out/", "/in/a/loop.dcm"), fs::path("/out/loop.jpg"));
}


TEST(WindowPresets, TheFilesOtherWindowsAndTheirLine)
{
    // Three windows that differ in kind: two with an explanation and one with none but another
    // function.
    const std::vector<TFileWindow> file = {{TVOIWindow{40, 400}, "SOFT"},
                                           {TVOIWindow{-600, 1500}, "LUNG"},
                                           {TVOIWindow{0, 200, TVOIFunction::Sigmoid}, ""}};
    EXPECT_FALSE(FileWindowPreset(6, file)) << "keys 1 to 6 keep their meaning";
    ASSERT_TRUE(FileWindowPreset(7, file));
    // Key 7 is the file's second window, index 7 - 6 = 1, and key 9 would need index 3.
    EXPECT_EQ(FileWindowPreset(7, file)->Window, (TVOIWindow{-600, 1500}));
    EXPECT_EQ(FileWindowPreset(8, file)->Window, (TVOIWindow{0, 200, TVOIFunction::Sigmoid}));
    EXPECT_FALSE(FileWindowPreset(9, file)) << "the file has no fourth window";

    // The explanation is shown only while the window equals one of the file's. One step of the
    // centre, to 41, takes it away.
    EXPECT_EQ(WindowLine(TVOIWindow{40, 400}, file), "C 40  W 400  SOFT");
    EXPECT_EQ(WindowLine(TVOIWindow{41, 400}, file), "C 41  W 400");
    // This window has no explanation in the file, so the name of its function stands there
    // instead.
    EXPECT_EQ(WindowLine(TVOIWindow{0, 200, TVOIFunction::Sigmoid}, file), "C 0  W 200  SIGMOID");
    EXPECT_EQ(WindowLine(TVOIWindow{4, 9, TVOIFunction::LinearExact}, {}), "C 4  W 9  LINEAR_EXACT");
    // Fractions are written only where there are any: 1048.5, but 1821 without a decimal point.
    EXPECT_EQ(WindowLine(TVOIWindow{1048.5, 1821}, {}), "C 1048.5  W 1821");
}

// The windows the reader hands on, from real and made files: every window with its explanation
// and function, the Modality LUT in place of the rescale.
TEST(GreyAttributes, WindowsAndTablesOfTheFile)
{
    // One reader loads all four files in turn, so each load has to replace the windows and tables
    // of the one before.
    TImageIO io;
    io.LoadFromFileDICOM(fs::path(CALYXA_TESTDATA) / "dicom/generated/window_exact_tiny.dcm");
    TGreyAttributes a = TGreyAttributes::Of(io.Params);
    // Asserted first, because the next line reads the second entry.
    ASSERT_EQ(a.FileWindows.size(), 2u);
    EXPECT_EQ(a.FileWindows[1].Window, (TVOIWindow{100, 50}));
    // The single FileWindow is not the second entry of the list.
    EXPECT_EQ(*a.FileWindow, (TVOIWindow{4, 9}));

    io.LoadFromFileDICOM(fs::path(CALYXA_TESTDATA) / "dicom/generated/sigmoid.dcm");
    a = TGreyAttributes::Of(io.Params);
    ASSERT_TRUE(a.FileWindow);
    EXPECT_EQ(a.FileWindow->Function, TVOIFunction::Sigmoid);

    io.LoadFromFileDICOM(fs::path(CALYXA_TESTDATA) / "dicom/generated/modality_lut_seq.dcm");
    a = TGreyAttributes::Of(io.Params);
    ASSERT_TRUE(a.ModalityLut);
    TIEBitmap stored;
    stored.Allocate(1, 1, TIEPixelFormat::ie16g);
    TFrameSamples s;
    ASSERT_TRUE(s.Take(stored, a));
    EXPECT_EQ(s.RescaledAt(0, 0), (*a.ModalityLut)(0)) << "the viewer's values come through the same table";

    io.LoadFromFileDICOM(fs::path(CALYXA_TESTDATA) / "dicom/generated/presentation_inverse.dcm");
    // An inverse presentation ends up in the same flag as MONOCHROME1, so the drawing code has one
    // inversion to follow.
    EXPECT_TRUE(TGreyAttributes::Of(io.Params).Monochrome1) << "INVERSE draws higher values darker";
}

} // namespace
} // namespace calyxa

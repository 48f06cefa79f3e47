// Whole files of the test data through LoadFromFileDICOM: encapsulated frames against their
// native twins and against libjpeg-turbo's own decode.
#include "EncapsulatedTestSupport.h"

#include "TImageIO.h"
#include "TestUtil.h"
#include "ValueMapping.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

using namespace calyxa;
using namespace calyxa::testing;
using calyxa::test::FileBytes;
using calyxa::test::Readable;
using calyxa::test::StemOf;
using calyxa::test::TestFile;

namespace {

// Both prefixes end in a slash because the file names are appended to them directly.
const std::string kGenerated = TestFile("generated/");
const std::string kReal = TestFile("real/");

// ImageIndex has to be set before the load, since it is the request for a frame. The load writes
// back the index it really used, which the tests compare: 12 in a file of 10 frames comes back as
// 9. Each call starts from a new TImageIO, so no image or flag of an earlier load can pass for
// this one's.
std::unique_ptr<TImageIO> Load(const std::string& path, int imageIndex = 0)
{
    auto io = std::make_unique<TImageIO>();
    io->Params.ImageIndex = imageIndex;
    io->LoadFromFileDICOM(path);
    return io;
}

// Copies the whole buffer, DataSize bytes from Memory. Two empty bitmaps would compare equal, so a
// caller has to rule that out.
std::vector<uint8_t> Bytes(const TIEBitmap& b) { return std::vector<uint8_t>(b.Memory(), b.Memory() + b.DataSize()); }

// The echo: 10 frames of 600 x 430 8-bit samples, no window or rescale.
constexpr int kEchoWidth = 600;
constexpr int kEchoHeight = 430;
// 258000 pixels, which is also the byte count of one 8-bit frame.
constexpr size_t kEchoFrame = size_t(kEchoWidth) * kEchoHeight;

// Frame k of the native echo, decoded as the native reader shows it (palette colour); nothing
// when the file is missing or the frame does not decode.
std::vector<uint8_t> NativeEchoFrameMapped(int k)
{
    const std::string path = kGenerated + "echo_native_10frames.dcm";
    const auto io = Load(path, k);
    // ImageIndex is checked as well because a frame number out of range is moved into range:
    // without it another frame could serve as the reference. Three bytes a pixel make 774000
    // bytes.
    if (io->Aborting || io->Params.ImageIndex != k || io->IEBitmap()->PixelFormat() != TIEPixelFormat::ie24RGB
        || io->IEBitmap()->DataSize() != 3 * kEchoFrame) {
        // ADD_FAILURE records the failure and lets the function return a value, which the ASSERT
        // macros do not allow here. The empty result then also fails the caller's comparison with
        // a decoded frame.
        ADD_FAILURE() << "no frame " << k << " of 600 x 430 palette colour in " << path;
        return {};
    }
    return Bytes(*io->IEBitmap());
}

// The fragments of a file's encapsulated pixel data (explicit VR, undefined length), found
// by walking its items; the first item (the offset table) is left out.
std::vector<std::vector<uint8_t>> Fragments(const std::string& path)
{
    const std::vector<uint8_t> f = FileBytes(path);
    // Tag (7FE0,0010) in little endian, VR OB, two reserved bytes and the undefined length
    // FFFFFFFF. Pixel data with another VR or a defined length does not match.
    const uint8_t head[] = {0xE0, 0x7F, 0x10, 0x00, 'O', 'B', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    auto it = std::search(f.begin(), f.end(), std::begin(head), std::end(head));
    std::vector<std::vector<uint8_t>> out;
    // Callers assert the number of fragments before they index the result, so an empty list stops
    // the test there.
    if (it == f.end())
        return out;
    size_t at = static_cast<size_t>(it - f.begin()) + sizeof head;
    bool first = true;
    // An item header takes 8 bytes: tag (FFFE,E000) and a 4-byte length. The sequence delimiter
    // (FFFE,E0DD) differs in the third byte, DD for 00, and so ends the walk, as does the end of
    // the file.
    while (at + 8 <= f.size() && f[at] == 0xFE && f[at + 1] == 0xFF && f[at + 2] == 0x00 && f[at + 3] == 0xE0) {
        // Little endian: bytes 2C 01 00 00 give 300. The top byte is widened before the shift, so
        // a length of 2 GiB or more does not run into the sign bit of an int.
        const size_t len = f[at + 4] | (f[at + 5] << 8) | (f[at + 6] << 16) | (size_t(f[at + 7]) << 24);
        at += 8;
        // The offset table's item is present even when the table is empty, so the first item is
        // dropped whatever its length. A length that runs past the file is cut at its end, and the
        // step below then ends the loop.
        if (!first)
            out.emplace_back(f.begin() + static_cast<ptrdiff_t>(at),
                             f.begin() + static_cast<ptrdiff_t>(std::min(at + len, f.size())));
        first = false;
        at += len;
    }
    return out;
}

} // namespace

// Both paths are relative to the test data folder and are completed by TestFile in the test body.
struct TwinCase {
    const char* encapsulated; // files of the test data
    const char* native;
};

// The name comes from the encapsulated file alone, and GoogleTest wants unique names in a suite,
// so a file can appear only once in each instantiation. Several cases may share a native twin.
std::string TwinName(const ::testing::TestParamInfo<TwinCase>& p) { return StemOf(p.param.encapsulated); }

class EncapsulatedTwins : public ::testing::TestWithParam<TwinCase> { };

TEST_P(EncapsulatedTwins, DecodesToTheBufferOfTheNativeOriginal)
{
    ASSERT_TRUE(Readable(TestFile(GetParam().encapsulated)));
    ASSERT_TRUE(Readable(TestFile(GetParam().native)));
    const auto enc = Load(TestFile(GetParam().encapsulated));
    const auto nat = Load(TestFile(GetParam().native));
    EXPECT_FALSE(enc->Aborting);
    ASSERT_FALSE(nat->Aborting);
    const TIEBitmap& a = *enc->IEBitmap();
    const TIEBitmap& b = *nat->IEBitmap();
    // Format and size come before the bytes: a 2 x 3 and a 3 x 2 image could hold the same bytes.
    ASSERT_EQ(a.PixelFormat(), b.PixelFormat());
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    // Guards against two empty buffers passing as equal.
    ASSERT_GT(a.DataSize(), 0u);
    // The comparison sits inside EXPECT_TRUE so that a mismatch does not print both buffers.
    EXPECT_TRUE(Bytes(a) == Bytes(b));
}

INSTANTIATE_TEST_SUITE_P(RLE, EncapsulatedTwins,
                         ::testing::Values(TwinCase{"generated/CT_small_rle.dcm", "generated/CT_small_implicit.dcm"},
                                           TwinCase{"real/MR_small_RLE.dcm", "real/MR_small.dcm"}),
                         TwinName);

// A macro, because neighbouring string literals are joined by the compiler and TwinCase keeps bare
// pointers. Pointers into a temporary std::string would dangle by the time the tests run.
#define GEN "generated/"
INSTANTIATE_TEST_SUITE_P(Lossless, EncapsulatedTwins,
                         ::testing::Values(TwinCase{GEN "CT_small_lossless_sv1.dcm", GEN "CT_small_implicit.dcm"},
                                           TwinCase{GEN "CT_small_lossless_sv2.dcm", GEN "CT_small_implicit.dcm"},
                                           TwinCase{GEN "CT_small_lossless_sv3.dcm", GEN "CT_small_implicit.dcm"},
                                           TwinCase{GEN "CT_small_lossless_sv4.dcm", GEN "CT_small_implicit.dcm"},
                                           TwinCase{GEN "CT_small_lossless_sv5.dcm", GEN "CT_small_implicit.dcm"},
                                           TwinCase{GEN "CT_small_lossless_sv6.dcm", GEN "CT_small_implicit.dcm"},
                                           TwinCase{GEN "CT_small_lossless_sv7.dcm", GEN "CT_small_implicit.dcm"},
                                           TwinCase{GEN "MR_small_lossless_sv1.dcm", "real/MR_small.dcm"},
                                           TwinCase{GEN "SC_rgb_lossless_sv1.dcm", GEN "SC_rgb_native.dcm"},
                                           TwinCase{GEN "SC_rgb_lossless_sv7.dcm", GEN "SC_rgb_native.dcm"}),
                         TwinName);
#undef GEN

// The index asked for, the native frame whose pixels must appear, and the value ImageIndex must
// hold after the load. For {-3, 0, 0} the request lies before the first frame, so frame 0 is shown
// and reported.
struct FrameCase {
    int imageIndex;
    int expectedFrame;
    int expectedIndex;
};

// "index_12_frame_9", "index_minus3_frame_0".
std::string FrameName(const FrameCase& c)
{
    // GoogleTest names may hold only letters, digits and underscores, so a minus sign is spelled
    // out.
    const std::string index = c.imageIndex < 0 ? "minus" + std::to_string(-c.imageIndex) : std::to_string(c.imageIndex);
    return "index_" + index + "_frame_" + std::to_string(c.expectedFrame);
}

std::string FrameCaseName(const ::testing::TestParamInfo<FrameCase>& p) { return FrameName(p.param); }

class EncapsulatedEchoRLE : public ::testing::TestWithParam<FrameCase> { };

TEST_P(EncapsulatedEchoRLE, ShowsTheFrameTheOffsetTableSelects)
{
    ASSERT_TRUE(Readable(kReal + "US-PAL-8-10x-echo.dcm"));
    ASSERT_TRUE(Readable(kGenerated + "echo_native_10frames.dcm"));
    const auto io = Load(kReal + "US-PAL-8-10x-echo.dcm", GetParam().imageIndex);
    EXPECT_FALSE(io->Aborting);
    // Index and pixels are checked separately: a reader could report frame 9 and still show
    // another.
    EXPECT_EQ(io->Params.ImageIndex, GetParam().expectedIndex);
    ASSERT_EQ(io->IEBitmap()->PixelFormat(), TIEPixelFormat::ie24RGB);
    EXPECT_TRUE(Bytes(*io->IEBitmap()) == NativeEchoFrameMapped(GetParam().expectedFrame));
}

// First, middle and last frame, then one request past the end and one before the start.
INSTANTIATE_TEST_SUITE_P(Frames, EncapsulatedEchoRLE,
                         ::testing::Values(FrameCase{0, 0, 0}, FrameCase{2, 2, 2}, FrameCase{9, 9, 9},
                                           FrameCase{12, 9, 9}, FrameCase{-3, 0, 0}),
                         FrameCaseName);

// The file lies in the generated folder. It is part of the case because the same frame requests
// run on files with and without an offset table.
struct LosslessFrameCase {
    const char* file;
    FrameCase frame;
};

class EncapsulatedEchoLossless : public ::testing::TestWithParam<LosslessFrameCase> { };

TEST_P(EncapsulatedEchoLossless, ShowsTheSelectedFrameOfTheNativeTwin)
{
    const FrameCase& c = GetParam().frame;
    ASSERT_TRUE(Readable(kGenerated + GetParam().file));
    ASSERT_TRUE(Readable(kGenerated + "echo_native_10frames.dcm"));
    const auto io = Load(kGenerated + GetParam().file, c.imageIndex);
    EXPECT_FALSE(io->Aborting);
    EXPECT_EQ(io->Params.ImageIndex, c.expectedIndex);
    ASSERT_EQ(io->IEBitmap()->PixelFormat(), TIEPixelFormat::ie24RGB);
    EXPECT_TRUE(Bytes(*io->IEBitmap()) == NativeEchoFrameMapped(c.expectedFrame));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, EncapsulatedEchoLossless,
    ::testing::Values(LosslessFrameCase{"echo_lossless_10frames.dcm", {0, 0, 0}},
                      LosslessFrameCase{"echo_lossless_10frames.dcm", {2, 2, 2}},
                      LosslessFrameCase{"echo_lossless_10frames.dcm", {12, 9, 9}},
                      // Without an offset table each fragment is a frame: found by walking the items.
                      LosslessFrameCase{"echo_lossless_10frames_no_offsets.dcm", {2, 2, 2}},
                      LosslessFrameCase{"echo_lossless_10frames_no_offsets.dcm", {12, 9, 9}}),
    [](const ::testing::TestParamInfo<LosslessFrameCase>& p) {
        // Both files use request 2 and request 12, so the frame name alone would repeat. The stem
        // makes it unique, as in echo_lossless_10frames_index_2_frame_2.
        return StemOf(p.param.file) + "_" + FrameName(p.param.frame);
    });

class EncapsulatedEchoBaseline : public ::testing::TestWithParam<FrameCase> { };

// Baseline JPEG is lossy, so the native echo cannot be the reference. The frame's own fragment,
// decoded by Djpeg, takes its place.
TEST_P(EncapsulatedEchoBaseline, ShowsTheSelectedFrameAsLibjpegDecodesIt)
{
    const std::string path = kGenerated + "echo_baseline_10frames.dcm";
    ASSERT_TRUE(Readable(path));
    const auto fragments = Fragments(path);
    // Ten fragments for ten frames means one each, which lets the frame number index the list
    // below.
    ASSERT_EQ(fragments.size(), 10u);
    const Raster ref = Djpeg(fragments[static_cast<size_t>(GetParam().expectedFrame)]);
    ASSERT_EQ(ref.channels, 3);
    const auto io = Load(path, GetParam().imageIndex);
    EXPECT_FALSE(io->Aborting);
    EXPECT_EQ(io->Params.ImageIndex, GetParam().expectedIndex);
    ASSERT_EQ(io->IEBitmap()->PixelFormat(), TIEPixelFormat::ie24RGB);
    ASSERT_EQ(io->IEBitmap()->Width(), ref.width);
    EXPECT_TRUE(AsRGB(*io->IEBitmap()) == ref.pixels);
}

INSTANTIATE_TEST_SUITE_P(Frames, EncapsulatedEchoBaseline,
                         ::testing::Values(FrameCase{0, 0, 0}, FrameCase{2, 2, 2}, FrameCase{12, 9, 9}), FrameCaseName);

// These files hold a single frame in a single fragment, so fragment 0 is the complete JPEG stream
// for the reference decode.
TEST(EncapsulatedBaseline, ColourFilesEqualLibjpegsOwnDecode)
{
    for (const char* name : {"SC_rgb_baseline_rgb.dcm", "SC_rgb_baseline_ybr444.dcm"}) {
        ASSERT_TRUE(Readable(kGenerated + name));
        const auto fragments = Fragments(kGenerated + name);
        ASSERT_EQ(fragments.size(), 1u) << name;
        const Raster ref = Djpeg(fragments[0]);
        const auto io = Load(kGenerated + name);
        EXPECT_FALSE(io->Aborting) << name;
        ASSERT_EQ(io->IEBitmap()->PixelFormat(), TIEPixelFormat::ie24RGB) << name;
        EXPECT_TRUE(AsRGB(*io->IEBitmap()) == ref.pixels) << name;
        // The decode keeps the data set's attributes in the parameters.
        EXPECT_EQ(io->Params.Width, 100);
        EXPECT_EQ(io->Params.SamplesPerPixel, 3);
    }
}

// ---- Lossless JPEG fragments from the corpus, decoded from memory ----

namespace {

// The transfer syntax of lossless JPEG with first-order prediction, selection value 1.
const std::string kLosslessSyntax = "1.2.840.10008.1.2.4.70";

// The CT_small frame: 128 x 128 signed 16-bit, rescale intercept -1024.
struct CTSmallDecode : EncapsulatedDecode {
    CTSmallDecode() : EncapsulatedDecode(kLosslessSyntax, 128, 128, 1, 16)
    {
        // No data set is parsed here, so the sign and the rescale that a file load takes from its
        // attributes are set by hand. Without them the output would not match the native file's
        // buffer.
        ctx.Image.PixelRepresentation = 1;
        ctx.Output.Grey.Intercept = -1024;
    }
};

} // namespace

TEST(EncapsulatedLossless, FrameSplitOverFragmentsIsJoined)
{
    ASSERT_TRUE(Readable(kGenerated + "CT_small_lossless_sv1.dcm"));
    ASSERT_TRUE(Readable(kGenerated + "CT_small_implicit.dcm"));
    const auto fragments = Fragments(kGenerated + "CT_small_lossless_sv1.dcm");
    ASSERT_EQ(fragments.size(), 1u);
    const std::vector<uint8_t>& f = fragments[0];
    // Keeps the cuts below inside the data and the last piece from being empty.
    ASSERT_GT(f.size(), 5001u);
    EncapsulatedValue v;
    // Pieces of 300 and 4701 bytes and the rest, which joined in order give the original stream
    // again. No piece decodes to the frame by itself.
    v.fragments = {std::vector<uint8_t>(f.begin(), f.begin() + 300),
                   std::vector<uint8_t>(f.begin() + 300, f.begin() + 5001),
                   std::vector<uint8_t>(f.begin() + 5001, f.end())};
    // The reference goes through the complete file load, while the split frame is decoded straight
    // from memory.
    const auto native = Load(kGenerated + "CT_small_implicit.dcm");
    CTSmallDecode d;
    d.Run(v.Build());
    EXPECT_FALSE(d.aborting);
    ASSERT_EQ(d.bitmap.PixelFormat(), TIEPixelFormat::ie16g);
    EXPECT_TRUE(d.Bytes() == Bytes(*native->IEBitmap()));
}

// The streams in bad and the statuses in why are matched by index. Damage and missing data both
// abort, but are told apart as Corrupt and CutShort.
TEST(EncapsulatedLossless, FailedDecodeSetsAborting)
{
    ASSERT_TRUE(Readable(kGenerated + "CT_small_lossless_sv1.dcm"));
    const auto fragments = Fragments(kGenerated + "CT_small_lossless_sv1.dcm");
    ASSERT_EQ(fragments.size(), 1u);
    ASSERT_GT(fragments[0].size(), 20u);
    // A frame of another size than the data set says, a damaged header, too little data.
    std::vector<std::vector<uint8_t>> bad = {fragments[0], fragments[0],
                                             std::vector<uint8_t>(fragments[0].begin(), fragments[0].begin() + 20)};
    // A JPEG stream starts with the two bytes FF D8, and byte 2 is the FF that opens the next
    // marker.
    bad[1][2] = 0x00; // no marker where one must begin
    const TReadStatus why[] = {TReadStatus::Corrupt, TReadStatus::Corrupt, TReadStatus::CutShort};
    for (size_t i = 0; i < bad.size(); ++i) {
        // A new decode in each round, so that the flag and status of one case cannot carry over to
        // the next.
        CTSmallDecode d;
        // The first stream is intact: the declared width of 127 against the 128 it holds is what
        // makes it fail.
        if (i == 0)
            d.ctx.Image.Columns = 127;
        EncapsulatedValue v;
        v.fragments = {bad[i]};
        d.Run(v.Build());
        EXPECT_TRUE(d.aborting) << i;
        EXPECT_EQ(d.ctx.Status, why[i]) << i;
    }
}

// A layout the decoder does not take is no failed decode: the status says so, aborting stays false
// and the bitmap keeps what it held.
TEST(EncapsulatedLossless, UnsupportedLayoutsAreLeftAlone)
{
    ASSERT_TRUE(Readable(kGenerated + "CT_small_lossless_sv1.dcm"));
    const auto fragments = Fragments(kGenerated + "CT_small_lossless_sv1.dcm");
    ASSERT_EQ(fragments.size(), 1u);
    // Samples per pixel and bits: one sample of 24 bits, three of 16, two of 8. The stream is the
    // intact CT frame each time, and only the declared layout changes.
    for (const auto& [spp, bits] : std::vector<std::pair<int, int>>{{1, 24}, {3, 16}, {2, 8}}) {
        EncapsulatedDecode d(kLosslessSyntax, 128, 128, spp, bits);
        // A 2 x 2 bitmap stands in for an earlier image. A decode that went ahead would replace it
        // with one 128 wide, so a width of 2 at the end shows it was not touched.
        d.bitmap.Allocate(2, 2, TIEPixelFormat::ie8g);
        EncapsulatedValue v;
        v.fragments = fragments;
        d.Run(v.Build());
        EXPECT_FALSE(d.aborting);
        EXPECT_EQ(d.ctx.Status, TReadStatus::UnsupportedLayout);
        EXPECT_EQ(d.bitmap.Width(), 2);
    }
}

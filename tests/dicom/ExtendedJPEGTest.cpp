// 12-bit extended JPEG (process 4) against DCMTK's decode of the same files: NEMA's real NM image,
// grey and colour files DCMTK encoded (4:4:4, 4:2:2, 4:1:1), and the same coefficients rewritten with
// restart markers and with one scan per component. Then the decoder's refusals.
#include "ExtendedJPEG.h"
#include "TImageIO.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace calyxa;
using namespace calyxa::test;

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Le32(const Bytes& b, size_t p)
{
    return b[p] | b[p + 1] << 8 | b[p + 2] << 16 | static_cast<uint32_t>(b[p + 3]) << 24;
}

// The fragments of the (explicit VR, undefined length) pixel data of a file, joined.
Bytes JoinedFragments(const Bytes& f)
{
    const uint8_t head[] = {0xE0, 0x7F, 0x10, 0x00, 'O', 'B', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    const auto it = std::search(f.begin(), f.end(), std::begin(head), std::end(head));
    Bytes out;
    if (it == f.end())
        return out;
    size_t at = static_cast<size_t>(it - f.begin()) + sizeof head;
    bool first = true;
    while (at + 8 <= f.size() && Le32(f, at) == 0xE000FFFEu) {
        const size_t len = Le32(f, at + 4);
        at += 8;
        if (!first)
            out.insert(out.end(), f.begin() + static_cast<ptrdiff_t>(at),
                       f.begin() + static_cast<ptrdiff_t>(std::min(at + len, f.size())));
        first = false;
        at += len;
    }
    return out;
}

// The 16-bit samples of a native file's pixel data (explicit VR little endian, OW).
std::vector<uint16_t> NativeSamples(const Bytes& f)
{
    const uint8_t head[] = {0xE0, 0x7F, 0x10, 0x00, 'O', 'W', 0, 0};
    const auto it = std::find_end(f.begin(), f.end(), std::begin(head), std::end(head));
    std::vector<uint16_t> out;
    if (it == f.end())
        return out;
    const size_t at = static_cast<size_t>(it - f.begin()) + sizeof head;
    const size_t len = std::min<size_t>(Le32(f, at), f.size() - at - 4);
    for (size_t i = 0; i + 1 < len; i += 2)
        out.push_back(static_cast<uint16_t>(f[at + 4 + i] | f[at + 5 + i] << 8));
    return out;
}

struct ExtendedCase {
    const char* file;  // 12-bit extended JPEG
    const char* dcmtk; // DCMTK's decode of it (or of the file whose coefficients it holds)
    int maxError;      // largest difference of a 12-bit sample allowed
};

std::string CaseName(const ::testing::TestParamInfo<ExtendedCase>& p) { return StemOf(p.param.file); }

#define GEN "generated/"
// The decoder follows libjpeg's accurate integer transform, upsampling and colour conversion, so it
// matches DCMTK's decode sample for sample.
const ExtendedCase kCases[] = {
    {"real/JPEG-lossy.dcm", GEN "JPEG-lossy_dcmtk.dcm", 0},
    {GEN "MR_siemens_extended12.dcm", GEN "MR_siemens_extended12_dcmtk.dcm", 0},
    {GEN "MR_siemens_extended12_restart7.dcm", GEN "MR_siemens_extended12_dcmtk.dcm", 0},
    {GEN "CT_small_extended12.dcm", GEN "CT_small_extended12_dcmtk.dcm", 0},
    {GEN "SC_rgb12_extended_444.dcm", GEN "SC_rgb12_extended_444_dcmtk.dcm", 0},
    {GEN "SC_rgb12_extended_422.dcm", GEN "SC_rgb12_extended_422_dcmtk.dcm", 0},
    {GEN "SC_rgb12_extended_411.dcm", GEN "SC_rgb12_extended_411_dcmtk.dcm", 0},
    {GEN "SC_rgb12_extended_422_restart5.dcm", GEN "SC_rgb12_extended_422_dcmtk.dcm", 0},
    {GEN "SC_rgb12_extended_422_scans_restart3.dcm", GEN "SC_rgb12_extended_422_dcmtk.dcm", 0},
};

} // namespace

class ExtendedJPEG12 : public ::testing::TestWithParam<ExtendedCase> { };

// The decoder's own output, all 12 bits of every sample, against DCMTK's.
TEST_P(ExtendedJPEG12, DecodesTheSamplesDCMTKDecodes)
{
    const ExtendedCase& c = GetParam();
    ASSERT_TRUE(Readable(TestFile(c.file)));
    ASSERT_TRUE(Readable(TestFile(c.dcmtk)));
    TImageIO io;
    io.LoadFromFileDICOM(TestFile(c.file));
    const int w = io.Params.Width, h = io.Params.Height, spp = io.Params.SamplesPerPixel;
    const std::vector<uint16_t> expected = NativeSamples(FileBytes(TestFile(c.dcmtk)));
    ASSERT_EQ(expected.size(), static_cast<size_t>(w) * h * spp);

    Bytes jpeg = JoinedFragments(FileBytes(TestFile(c.file)));
    ASSERT_FALSE(jpeg.empty());
    EXPECT_EQ(JPEGFramePrecision(jpeg), 12);
    std::vector<uint16_t> out(expected.size());
    ASSERT_EQ(DecodeExtendedJPEG12(jpeg, out, {w, h, spp}), TCodecStatus::Done);
    int worst = 0;
    for (size_t i = 0; i < out.size(); ++i)
        worst = std::max(worst, std::abs(int{out[i]} - int{expected[i]}));
    EXPECT_LE(worst, c.maxError);
}

// The whole reader: grey comes out as the native DCMTK decode does through the same value mapping;
// colour as the top 8 of its 12 bits, blue, green, red.
TEST_P(ExtendedJPEG12, LoadsAsTheDCMTKDecodeLoads)
{
    const ExtendedCase& c = GetParam();
    ASSERT_TRUE(Readable(TestFile(c.file)));
    ASSERT_TRUE(Readable(TestFile(c.dcmtk)));
    TImageIO io;
    io.LoadFromFileDICOM(TestFile(c.file));
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(io.Status, TReadStatus::Done);
    const TIEBitmap& b = *io.IEBitmap();
    ASSERT_EQ(b.Width(), io.Params.Width);
    ASSERT_EQ(b.Height(), io.Params.Height);
    if (io.Params.SamplesPerPixel == 1) {
        ASSERT_EQ(b.PixelFormat(), TIEPixelFormat::ie16g);
        TImageIO twin;
        twin.LoadFromFileDICOM(TestFile(c.dcmtk));
        ASSERT_FALSE(twin.Aborting);
        if (c.maxError == 0) {
            EXPECT_TRUE(Pixels(b) == Pixels(*twin.IEBitmap()));
        }
        return;
    }
    ASSERT_EQ(b.PixelFormat(), TIEPixelFormat::ie24RGB);
    const std::vector<uint16_t> rgb = NativeSamples(FileBytes(TestFile(c.dcmtk)));
    const Bytes px = Pixels(b);
    ASSERT_EQ(px.size(), rgb.size());
    int worst = 0;
    for (size_t i = 0; i < px.size(); i += 3)
        for (int k = 0; k < 3; ++k)
            worst = std::max(worst, std::abs(int{px[i + 2 - k]} - (rgb[i + k] >> 4)));
    EXPECT_LE(worst, (c.maxError + 15) / 16);
}

INSTANTIATE_TEST_SUITE_P(DCMTK, ExtendedJPEG12, ::testing::ValuesIn(kCases), CaseName);

// An 8-bit frame under the same transfer syntax goes to libjpeg, and matches DCMTK's decode.
TEST(ExtendedJPEG, EightBitFramesAreDecodedByLibjpeg)
{
    ASSERT_TRUE(Readable(TestFile(GEN "SC_rgb_extended8.dcm")));
    ASSERT_TRUE(Readable(TestFile(GEN "SC_rgb_extended8_dcmtk.dcm")));
    const Bytes jpeg = JoinedFragments(FileBytes(TestFile(GEN "SC_rgb_extended8.dcm")));
    EXPECT_EQ(JPEGFramePrecision(jpeg), 8);
    TImageIO io, twin;
    io.LoadFromFileDICOM(TestFile(GEN "SC_rgb_extended8.dcm"));
    twin.LoadFromFileDICOM(TestFile(GEN "SC_rgb_extended8_dcmtk.dcm"));
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(io.Status, TReadStatus::Done);
    ASSERT_EQ(io.IEBitmap()->PixelFormat(), TIEPixelFormat::ie24RGB);
    const Bytes a = Pixels(*io.IEBitmap()), b = Pixels(*twin.IEBitmap());
    ASSERT_EQ(a.size(), b.size());
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int{a[i]} - int{b[i]}));
    EXPECT_LE(worst, 1);
}

namespace {

// The positions of the first marker m (FF m) of a JPEG stream's header.
size_t FindMarker(const Bytes& jpeg, uint8_t m)
{
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == m)
            return i;
    return jpeg.size();
}

Bytes GreyJPEG() { return JoinedFragments(FileBytes(TestFile(GEN "MR_siemens_extended12.dcm"))); }

TCodecStatus Decode(Bytes jpeg, int w = 256, int h = 256, int spp = 1)
{
    std::vector<uint16_t> out(static_cast<size_t>(w) * h * spp);
    return DecodeExtendedJPEG12(jpeg, out, {w, h, spp});
}

} // namespace

// Every refusal of the decoder, each on the grey file with one thing changed.
TEST(ExtendedJPEG, RefusesWhatItCannotDecode)
{
    ASSERT_TRUE(Readable(TestFile(GEN "MR_siemens_extended12.dcm")));
    const Bytes good = GreyJPEG();
    ASSERT_EQ(Decode(good), TCodecStatus::Done);

    const size_t sof = FindMarker(good, 0xC1);
    const size_t dht = FindMarker(good, 0xC4);
    const size_t sos = FindMarker(good, 0xDA);
    ASSERT_LT(sos, good.size());
    struct Case {
        const char* what;
        Bytes data;
        TCodecStatus status;
    };
    std::vector<Case> cases;
    auto with = [&](size_t at, uint8_t v) {
        Bytes b = good;
        b[at] = v;
        return b;
    };
    cases.push_back({"no start of image", with(1, 0xD9), TCodecStatus::Corrupt});
    cases.push_back({"progressive", with(sof + 1, 0xC2), TCodecStatus::UnsupportedLayout});
    cases.push_back({"lossless", with(sof + 1, 0xC3), TCodecStatus::UnsupportedLayout});
    cases.push_back({"arithmetic", with(sof + 1, 0xC9), TCodecStatus::UnsupportedLayout});
    cases.push_back({"8-bit precision", with(sof + 4, 8), TCodecStatus::UnsupportedLayout});
    cases.push_back({"height 0 (DNL)",
                     [&] {
                         Bytes b = with(sof + 5, 0);
                         b[sof + 6] = 0;
                         return b;
                     }(),
                     TCodecStatus::UnsupportedLayout});
    cases.push_back({"other width than expected", with(sof + 8, 0xFF), TCodecStatus::Corrupt});
    cases.push_back({"sampling factor 0", with(sof + 11, 0x01), TCodecStatus::Corrupt});
    cases.push_back({"sampling factor 5", with(sof + 11, 0x51), TCodecStatus::Corrupt});
    cases.push_back({"quantisation table 4", with(sof + 12, 4), TCodecStatus::Corrupt});
    cases.push_back({"Huffman table class 2", with(dht + 4, 0x20), TCodecStatus::Corrupt});
    cases.push_back({"scan of an unknown component", with(sos + 5, 0x77), TCodecStatus::Corrupt});
    cases.push_back({"scan naming an undefined table", with(sos + 6, 0x33), TCodecStatus::Corrupt});
    cases.push_back({"segment length 1", with(dht + 3, 1), TCodecStatus::Corrupt});
    cases.push_back({"segment past the end", Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(dht + 6)),
                     TCodecStatus::CutShort});
    cases.push_back(
        {"no scan", Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(sos)), TCodecStatus::CutShort});
    cases.push_back({"entropy-coded data cut in half",
                     Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(sos + (good.size() - sos) / 2)),
                     TCodecStatus::CutShort});
    cases.push_back({"one byte", Bytes{0xFF}, TCodecStatus::CutShort});
    for (Case& c : cases)
        EXPECT_EQ(Decode(c.data), c.status) << c.what;

    // A buffer smaller than the frame is refused, not overrun.
    std::vector<uint16_t> small(256 * 255);
    Bytes copy = good;
    EXPECT_EQ(DecodeExtendedJPEG12(copy, small, {256, 256, 1}), TCodecStatus::Corrupt);
    EXPECT_EQ(Decode(good, 256, 256, 3), TCodecStatus::Corrupt);
}

// The JPEG of a data set whose Rows or Columns disagree with the frame: refused (status Corrupt)
// rather than written past the buffer the data set sizes.
TEST(ExtendedJPEG, FrameOtherThanTheDataSetSaysAborts)
{
    ASSERT_TRUE(Readable(TestFile(GEN "MR_siemens_extended12.dcm")));
    const Bytes file = FileBytes(TestFile(GEN "MR_siemens_extended12.dcm"));
    for (const auto& [rows, cols] : {std::pair{128, 256}, std::pair{256, 128}, std::pair{257, 256}}) {
        Bytes f = file;
        // Rows (0028,0010) and Columns (0028,0011), US, explicit VR.
        for (const auto& [element, value] : {std::pair{0x10, rows}, std::pair{0x11, cols}}) {
            const uint8_t tag[] = {0x28, 0x00, static_cast<uint8_t>(element), 0x00, 'U', 'S', 2, 0};
            auto it = std::search(f.begin(), f.end(), std::begin(tag), std::end(tag));
            ASSERT_NE(it, f.end());
            it[8] = static_cast<uint8_t>(value);
            it[9] = static_cast<uint8_t>(value >> 8);
        }
        TImageIO io;
        LoadBytes(io, f);
        EXPECT_TRUE(io.Aborting) << rows << " x " << cols;
        EXPECT_EQ(io.Status, TReadStatus::Corrupt) << rows << " x " << cols;
    }
}
#undef GEN

// The compressed transfer syntaxes decoded through codec libraries (JPEG 2000, JPEG-LS, JPEG XL,
// HTJ2K) and the deflated data set, on files encoded by GDCM, DCMTK, cjxl and ojph_compress from the
// real files of the test data: each against the native original it was made from, decoded by our
// native path. A lossless file must give exactly the original's picture; a lossy one stays within a
// stated peak signal-to-noise ratio of it (of the mapped picture, 8-bit or 16-bit; measured when the
// files were made: JPEG 2000 RGB 41.6 dB, JPEG-LS near-lossless CT 57.3 and ramp 67.8, JPEG XL RGB
// 33.2, JPEG XL from JPEG 46.6, HTJ2K CT 43.9 and RGB 53.1).
#include "TImageIO.h"
#include "TestUtil.h"
#include "TPixelDecoder.h"
#include "TransferSyntax.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

using namespace calyxa;
using namespace calyxa::test;

namespace {

std::unique_ptr<TImageIO> Load(const std::string& relative, int imageIndex = 0, int previewSize = 0)
{
    auto io = std::make_unique<TImageIO>();
    io->Params.ImageIndex = imageIndex;
    io->Params.PreviewSize = previewSize;
    io->LoadFromFileDICOM(TestFile(relative));
    return io;
}

// The peak signal-to-noise ratio of b against a in dB, over every sample of two buffers of one
// format and size (16-bit grey: peak 65535, else 255); infinity when they are equal.
double PSNR(const TIEBitmap& a, const TIEBitmap& b)
{
    double sum = 0;
    size_t n = 0;
    double peak = 255;
    if (a.PixelFormat() == TIEPixelFormat::ie16g) {
        peak = 65535;
        const auto x = Samples16(a), y = Samples16(b);
        for (size_t i = 0; i < x.size(); ++i, ++n)
            sum += (double(x[i]) - y[i]) * (double(x[i]) - y[i]);
    } else {
        const auto x = Pixels(a), y = Pixels(b);
        for (size_t i = 0; i < x.size(); ++i, ++n)
            sum += (double(x[i]) - y[i]) * (double(x[i]) - y[i]);
    }
    if (sum == 0)
        return std::numeric_limits<double>::infinity();
    return 10 * std::log10(peak * peak / (sum / static_cast<double>(n)));
}

} // namespace

struct CompressedCase {
    const char* File;   // under tests/data/dicom
    const char* Native; // the original it was encoded from
    int Frame;
    double MinPSNR; // 0: lossless, the pictures are equal
};

class CompressedFile : public testing::TestWithParam<CompressedCase> { };

TEST_P(CompressedFile, GivesThePictureOfItsNativeOriginal)
{
    const CompressedCase& c = GetParam();
    ASSERT_TRUE(Readable(TestFile(c.File)));
    ASSERT_TRUE(Readable(TestFile(c.Native)));
    const auto enc = Load(c.File, c.Frame);
    const auto nat = Load(c.Native, c.Frame);
    ASSERT_EQ(nat->Status, TReadStatus::Done);
    EXPECT_EQ(enc->Status, TReadStatus::Done) << ReadStatusText(enc->Status);
    EXPECT_FALSE(enc->Aborting);
    const TIEBitmap& a = *enc->IEBitmap();
    const TIEBitmap& b = *nat->IEBitmap();
    ASSERT_EQ(a.PixelFormat(), b.PixelFormat());
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    ASSERT_GT(a.DataSize(), 0u);
    const double psnr = PSNR(a, b);
    if (c.MinPSNR == 0)
        EXPECT_TRUE(Pixels(a) == Pixels(b)) << "PSNR " << psnr << " dB";
    else
        EXPECT_GE(psnr, c.MinPSNR);
    RecordProperty("psnr_db", std::to_string(psnr));
}

#define GEN "generated/"
// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, CompressedFile, testing::Values(
    // JPEG 2000: GDCM's J2K codestreams (through OpenJPEG), one pydicom ships.
    CompressedCase{GEN "CT_small_j2k_lossless.dcm", "real/CT_small.dcm", 0, 0},
    CompressedCase{GEN "CT_small_j2k_fragments.dcm", "real/CT_small.dcm", 0, 0},
    CompressedCase{GEN "MR_small_j2k_lossless.dcm", "real/MR_small.dcm", 0, 0},
    CompressedCase{"real/MR_small_jp2klossless.dcm", "real/MR_small.dcm", 0, 0},
    CompressedCase{GEN "MR12_ramp_j2k_lossless.dcm", GEN "MR12_ramp_native.dcm", 0, 0},
    CompressedCase{GEN "SC_rgb_j2k_lossless.dcm", GEN "SC_rgb_native.dcm", 0, 0},
    CompressedCase{GEN "SC_rgb_2frame_j2k_lossless.dcm", GEN "SC_rgb_2frame_native.dcm", 0, 0},
    CompressedCase{GEN "SC_rgb_2frame_j2k_lossless.dcm", GEN "SC_rgb_2frame_native.dcm", 1, 0},
    CompressedCase{GEN "image_dfl_j2k_lossless.dcm", GEN "image_dfl_rle.dcm", 0, 0},
    // Signed samples in a codestream that says unsigned: Pixel Representation decides.
    CompressedCase{GEN "signed_j2k_unsigned_codestream.dcm", GEN "signed_native_for_j2k.dcm", 0, 0},
    // Lossy grey against GDCM's decode of it: the min/max stretch of the picture makes the error
    // of a lossy CT (its extremes moved) too large for a PSNR against the original to say much.
    CompressedCase{GEN "CT_small_j2k_lossy.dcm", GEN "CT_small_j2k_lossy_gdcm_decoded.dcm", 0, 0},
    CompressedCase{GEN "SC_rgb_j2k_lossy.dcm", GEN "SC_rgb_native.dcm", 0, 38},
    // JPEG-LS: GDCM's and DCMTK's (both through CharLS), one pydicom ships; the interleave modes.
    CompressedCase{GEN "CT_small_jls_lossless.dcm", "real/CT_small.dcm", 0, 0},
    CompressedCase{"real/MR_small_jpeg_ls_lossless.dcm", "real/MR_small.dcm", 0, 0},
    CompressedCase{GEN "SC_rgb_jls_interleave_none.dcm", GEN "SC_rgb_native.dcm", 0, 0},
    CompressedCase{GEN "SC_rgb_jls_interleave_line.dcm", GEN "SC_rgb_native.dcm", 0, 0},
    CompressedCase{GEN "SC_rgb_jls_interleave_sample.dcm", GEN "SC_rgb_native.dcm", 0, 0},
    CompressedCase{GEN "CT_small_jls_near.dcm", "real/CT_small.dcm", 0, 52},
    CompressedCase{GEN "MR12_ramp_jls_near.dcm", GEN "MR12_ramp_native.dcm", 0, 62},
    // Deflated explicit VR little endian: DCMTK's, and the real file against DCMTK's RLE of it.
    CompressedCase{GEN "CT_small_deflate.dcm", "real/CT_small.dcm", 0, 0},
    CompressedCase{"real/image_dfl.dcm", GEN "image_dfl_rle.dcm", 0, 0},
    // JPEG XL: cjxl's codestreams.
    CompressedCase{GEN "MR16_ramp_jxl_lossless.dcm", GEN "MR16_ramp_native.dcm", 0, 0},
    CompressedCase{GEN "SC_rgb_jxl_lossy.dcm", GEN "SC_rgb_native.dcm", 0, 30},
    CompressedCase{GEN "SC_rgb_jxl_jpeg.dcm", GEN "SC_rgb_native.dcm", 0, 42},
    // HTJ2K: ojph_compress's codestreams, lossless (the 12-bit ramp in RPCL order, the RGB image
    // through the reversible colour transform) and lossy (the RGB image through the irreversible one).
    CompressedCase{GEN "CT_small_htj2k_lossless.dcm", "real/CT_small.dcm", 0, 0},
    CompressedCase{GEN "MR12_ramp_htj2k_rpcl.dcm", GEN "MR12_ramp_native.dcm", 0, 0},
    CompressedCase{GEN "SC_rgb_htj2k_lossless.dcm", GEN "SC_rgb_native.dcm", 0, 0},
    CompressedCase{GEN "CT_small_htj2k_lossy.dcm", "real/CT_small.dcm", 0, 42},
    CompressedCase{GEN "SC_rgb_htj2k_lossy.dcm", GEN "SC_rgb_native.dcm", 0, 50}),
    [](const testing::TestParamInfo<CompressedCase>& i) {
        return StemOf(i.param.File) + "_frame" + std::to_string(i.param.Frame);
    });
// clang-format on
#undef GEN

// A preview (a thumbnail) of a JPEG 2000 or HTJ2K image decodes only the resolution levels it
// needs: the picture is smaller than the image, never smaller than the image's fit into the preview
// box, and it is the full decode reduced (the same picture, not another).
TEST(CompressedFile, JPEG2000PreviewDecodesOnlyTheLevelsItNeeds)
{
    for (const char* file : {"generated/CT_small_j2k_lossless.dcm", "generated/CT_small_htj2k_lossless.dcm"}) {
        SCOPED_TRACE(file);
        const auto full = Load(file);
        const auto preview = Load(file, 0, 40);
        ASSERT_EQ(preview->Status, TReadStatus::Done);
        EXPECT_EQ(preview->IEBitmap()->Width(), 64); // 128 halved once: 32 would be below 40
        EXPECT_EQ(preview->IEBitmap()->Height(), 64);
        EXPECT_EQ(preview->Params.Width, 128); // the data set's size is still the image's
        // Each preview sample is near the mean of its 2 x 2 block of the full picture.
        const auto a = Samples16(*full->IEBitmap());
        const auto b = Samples16(*preview->IEBitmap());
        ASSERT_EQ(a.size(), 128u * 128u);
        ASSERT_EQ(b.size(), 64u * 64u);
        double sum = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const double mean = (double(a[(2 * y) * 128 + 2 * x]) + a[(2 * y) * 128 + 2 * x + 1]
                                     + a[(2 * y + 1) * 128 + 2 * x] + a[(2 * y + 1) * 128 + 2 * x + 1])
                    / 4;
                sum += (mean - b[y * 64 + x]) * (mean - b[y * 64 + x]);
            }
        EXPECT_LT(std::sqrt(sum / (64 * 64)), 65535 * 0.05);
        // A preview box as large as the image decodes it whole.
        const auto whole = Load(file, 0, 128);
        EXPECT_EQ(Pixels(*whole->IEBitmap()), Pixels(*full->IEBitmap()));
    }
}

// The table names a decoder for every syntax this reader decodes, and none for the others.
TEST(CompressedFile, TheTableNamesTheDecoderOfEachSyntax)
{
    for (const char* uid :
         {"1.2.840.10008.1.2.1.99", "1.2.840.10008.1.2.4.80", "1.2.840.10008.1.2.4.81", "1.2.840.10008.1.2.4.90",
          "1.2.840.10008.1.2.4.91", "1.2.840.10008.1.2.4.110", "1.2.840.10008.1.2.4.111", "1.2.840.10008.1.2.4.112",
          "1.2.840.10008.1.2.4.201", "1.2.840.10008.1.2.4.202", "1.2.840.10008.1.2.4.203"}) {
        const TTransferSyntax* ts = FindTransferSyntax(uid);
        ASSERT_NE(ts, nullptr) << uid;
        EXPECT_TRUE(PixelDecoderOf(ts->UID).Exists()) << ts->Name;
    }
    for (const char* uid : {"1.2.840.10008.1.2.4.100", "1.2.840.10008.1.2.4.102"})
        EXPECT_FALSE(PixelDecoderOf(uid).Exists()) << uid;
    EXPECT_TRUE(FindTransferSyntax("1.2.840.10008.1.2.1.99")->Deflated);
    EXPECT_NE(PixelDecoderOf("1.2.3.4").Value, nullptr); // unknown: native
}

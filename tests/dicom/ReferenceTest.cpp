// The pictures the reader makes of files whose layout is easy to show wrong, against what an
// independent decoder shows of them: DCMTK's dcmj2pnm (pydicom for segmented palettes, numpy for the
// LINEAR_EXACT window), written once into tests/data/reference by tools/make-references.sh with the
// options that match this reader's mapping. The files are real ones (tests/data/dicom/real) and
// small ones made by tools/make-pixel-cases.py (tests/data/dicom/generated).
#include "TImageIO.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

using namespace calyxa;
using calyxa::test::FileBytes;
using calyxa::test::Readable;
using calyxa::test::TestFile;

namespace {

struct ReferenceCase {
    const char* reference; // tests/data/reference/<reference>.pnm
    const char* file;      // under tests/data/dicom
    int frame;             // 0 is the first
    int tolerance;         // the largest difference of a sample allowed (the two decoders round
                           // the 16-bit stretch and YCbCr differently)
};

// What a picture shows, 8 bits a sample: one channel (grey) or three (red, green, blue).
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<int> samples;
};

// A binary PGM (P5) or PPM (P6) with a maximum of 255, as dcmj2pnm writes it.
Picture ReadPNM(const std::string& path)
{
    const std::vector<uint8_t> d = FileBytes(path);
    Picture p;
    size_t at = 0;
    std::vector<std::string> fields;
    while (fields.size() < 4 && at < d.size()) {
        while (at < d.size() && std::isspace(d[at]))
            ++at;
        if (at < d.size() && d[at] == '#') {
            while (at < d.size() && d[at] != '\n')
                ++at;
            continue;
        }
        std::string f;
        while (at < d.size() && !std::isspace(d[at]))
            f += static_cast<char>(d[at++]);
        fields.push_back(f);
    }
    ++at; // the single blank after the maximum
    if (fields.size() < 4 || (fields[0] != "P5" && fields[0] != "P6") || fields[3] != "255")
        return p;
    p.width = std::atoi(fields[1].c_str());
    p.height = std::atoi(fields[2].c_str());
    p.channels = fields[0] == "P6" ? 3 : 1;
    const size_t n = static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * static_cast<size_t>(p.channels);
    if (d.size() < at + n)
        return Picture{};
    p.samples.assign(d.begin() + static_cast<ptrdiff_t>(at), d.begin() + static_cast<ptrdiff_t>(at + n));
    return p;
}

// The reader's buffer as it is shown: 16-bit grey by its high byte, colour as red, green, blue.
Picture Shown(const TIEBitmap& b)
{
    Picture p;
    p.width = b.Width();
    p.height = b.Height();
    p.channels = b.PixelFormat() == TIEPixelFormat::ie24RGB ? 3 : 1;
    for (int y = 0; y < b.Height(); ++y) {
        const uint8_t* row = b.Scanline(y);
        for (int x = 0; x < b.Width(); ++x) {
            switch (b.PixelFormat()) {
            case TIEPixelFormat::ie8g: p.samples.push_back(row[x]); break;
            case TIEPixelFormat::ie16g: p.samples.push_back(reinterpret_cast<const uint16_t*>(row)[x] >> 8); break;
            case TIEPixelFormat::ie24RGB:
                p.samples.push_back(row[3 * x + 2]);
                p.samples.push_back(row[3 * x + 1]);
                p.samples.push_back(row[3 * x]);
                break;
            default: break;
            }
        }
    }
    return p;
}

const ReferenceCase kCases[] = {
    // Baseline JPEG colour: RGB with component ids 0, 1, 2 and no marker; YCbCr 4:2:0 without a
    // JFIF marker labelled RGB (ours, and GDCM's); DCMTK's RGB (Adobe marker) and YCbCr (JFIF).
    {"jpeg_rgb_ids012", "real/SC_jpeg_no_color_transform.dcm", 0, 0},
    {"jpeg_ycbcr420_labelled_rgb", "generated/jpeg_ycbcr420_labelled_rgb.dcm", 0, 2},
    {"jpeg_gdcm_ycbcr420_labelled_rgb", "real/SC_rgb_jpeg_lossy_gdcm.dcm", 0, 2},
    {"jpeg_dcmtk_rgb", "real/SC_rgb_dcmtk_+eb+cr.dcm", 0, 2},
    {"jpeg_dcmtk_ycbcr", "real/SC_rgb_jpeg_dcmtk.dcm", 0, 2},
    // Packed bits: the segmentation, and frames of 13 x 7 that begin inside a byte.
    {"liver_1frame", "real/liver_1frame.dcm", 0, 0},
    {"bits1_f0", "generated/bits1_3frames.dcm", 0, 0},
    {"bits1_f1", "generated/bits1_3frames.dcm", 1, 0},
    {"bits1_f2", "generated/bits1_3frames.dcm", 2, 0},
    // 32-bit samples: RT dose native and RLE (without an offset table), first and last frame;
    // signed, native and RLE.
    {"rtdose_f0", "real/rtdose.dcm", 0, 1},
    {"rtdose_f14", "real/rtdose.dcm", 14, 1},
    {"rtdose_rle_f0", "real/rtdose_rle.dcm", 0, 1},
    {"rtdose_rle_f14", "real/rtdose_rle.dcm", 14, 1},
    {"signed32_f0", "generated/signed32_native.dcm", 0, 1},
    {"signed32_rle_f1", "generated/signed32_rle.dcm", 1, 1},
    // Colour of 16 and 32 bits a sample: RGB RLE, and native planar.
    {"rgb_rle_16bit", "real/SC_rgb_rle_16bit.dcm", 0, 0},
    {"rgb_rle_32bit", "real/SC_rgb_rle_32bit.dcm", 0, 0},
    {"rgb16_planar", "generated/rgb16_planar_native.dcm", 0, 0},
    // YBR_FULL_422 native, YBR_FULL native and RLE.
    {"ybr_full_422", "real/SC_ybr_full_422_uncompressed.dcm", 0, 2},
    {"ybr_full_native", "generated/ybr_full_native.dcm", 0, 2},
    {"ybr_full_rle", "generated/ybr_full_rle.dcm", 0, 2},
    // Palette colour: 8- and 16-bit indices (below and above a table that starts at 100), native
    // and RLE, segmented tables, and the real echo's last frame (RLE without an offset table).
    {"palette8_native", "generated/palette8_native.dcm", 0, 0},
    {"palette8_rle", "generated/palette8_rle.dcm", 0, 0},
    {"palette16_native", "generated/palette16_native.dcm", 0, 0},
    {"palette16_rle", "generated/palette16_rle.dcm", 0, 0},
    {"palette_segmented", "generated/palette_segmented.dcm", 0, 0},
    {"echo_rle_f9", "real/US-PAL-8-10x-echo.dcm", 9, 0},
    // A native multi-frame image whose frames differ: frames 0, 1 and the last.
    {"multiframe_f0", "generated/multiframe_native.dcm", 0, 1},
    {"multiframe_f1", "generated/multiframe_native.dcm", 1, 1},
    {"multiframe_f3", "generated/multiframe_native.dcm", 3, 1},
    // Uniform CT slices above (white), inside (the level) and below (black) their window.
    {"uniform_ct_above", "generated/uniform_ct_above.dcm", 0, 0},
    {"uniform_ct_inside", "generated/uniform_ct_inside.dcm", 0, 1},
    {"uniform_ct_below", "generated/uniform_ct_below.dcm", 0, 0},
    // Overlay bits above High Bit never reach the picture; signed 12-bit samples, High Bit 11,
    // native and lossless JPEG.
    {"overlay_bits_12", "generated/overlay_bits_12.dcm", 0, 1},
    {"signed12_hb11", "generated/signed12_hb11.dcm", 0, 1},
    {"signed12_hb11_lossless", "generated/signed12_hb11_lossless.dcm", 0, 1},
    // The grey pipeline (PS3.3 C.11): every file reaches the lowest and the highest VOI output, so
    // the final stretch changes nothing. Modality LUT Sequence: a curve from 100 with stored values
    // below and above it, 65536 entries (0 in the descriptor), signed input from -100 (descriptor
    // SS, and US 65436), 8-bit entries in 16-bit words.
    {"modality_lut_seq", "generated/modality_lut_seq.dcm", 0, 1},
    {"modality_lut_seq_65536", "generated/modality_lut_seq_65536.dcm", 0, 1},
    {"modality_lut_signed_ss", "generated/modality_lut_signed_ss.dcm", 0, 1},
    {"modality_lut_signed_us", "generated/modality_lut_signed_us.dcm", 0, 1},
    {"modality_lut_8bit_words", "generated/modality_lut_8bit_words.dcm", 0, 1},
    // The first item of a VOI LUT Sequence (after a rescale); MONOCHROME1 through a VOI LUT.
    {"voi_lut_seq", "generated/voi_lut_seq.dcm", 0, 1},
    {"mono1_voi_lut", "generated/mono1_voi_lut.dcm", 0, 1},
    // Presentation LUT Shape INVERSE; the first window, LINEAR on a width of 9 (PS3.3 C.11.2.1.2.1);
    // LINEAR_EXACT (C.11.2.1.3.2, the picture from numpy); SIGMOID (C.11.2.1.3.1).
    {"presentation_inverse", "generated/presentation_inverse.dcm", 0, 1},
    {"window_exact_tiny", "generated/window_exact_tiny.dcm", 0, 1},
    {"window_linear_exact", "generated/window_linear_exact.dcm", 0, 1},
    {"sigmoid", "generated/sigmoid.dcm", 0, 1},
    // No window: a signed slice whose minimum is in its last row; values past 16 bits after the
    // rescale; an icon (undefined lengths, its own Rows, Bits, PALETTE COLOR, Pixel Data) before the
    // pixel data, which must not stand for the image's.
    {"signed_late_minimum", "generated/signed_late_minimum.dcm", 0, 1},
    {"rescale_past_16bits", "generated/rescale_past_16bits.dcm", 0, 1},
    {"icon_undefined_items", "generated/icon_undefined_items.dcm", 0, 1},
    // Enhanced CT: the shared rescale and each frame's own window from the functional groups.
    {"enhanced_mf_f0", "generated/enhanced_mf.dcm", 0, 1},
    {"enhanced_mf_f1", "generated/enhanced_mf.dcm", 1, 1},
    {"enhanced_mf_f2", "generated/enhanced_mf.dcm", 2, 1},
};

} // namespace

class Reference : public ::testing::TestWithParam<ReferenceCase> { };

TEST_P(Reference, ShowsWhatAnIndependentDecoderShows)
{
    const ReferenceCase& c = GetParam();
    const std::string reference = std::string(CALYXA_TESTDATA) + "/reference/" + c.reference + ".pnm";
    ASSERT_TRUE(Readable(TestFile(c.file)));
    ASSERT_TRUE(Readable(reference));
    const Picture want = ReadPNM(reference);
    ASSERT_GT(want.width, 0) << reference;

    TImageIO io;
    io.Params.ImageIndex = c.frame;
    io.LoadFromFileDICOM(TestFile(c.file));
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(io.Status, TReadStatus::Done);
    EXPECT_EQ(io.Params.ImageIndex, c.frame);
    const Picture got = Shown(*io.IEBitmap());
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    ASSERT_EQ(got.channels, want.channels);
    int worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < got.samples.size(); ++i) {
        const int d = std::abs(got.samples[i] - want.samples[i]);
        if (d > worst) {
            worst = d;
            worstAt = i;
        }
    }
    EXPECT_LE(worst, c.tolerance) << "sample " << worstAt << ": " << got.samples[worstAt] << " against "
                                  << want.samples[worstAt];
}

INSTANTIATE_TEST_SUITE_P(Pictures, Reference, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReferenceCase>& p) {
                             return std::string(p.param.reference);
                         });

// Each codec through the registry, on a frame of a test file, described as the reader describes it:
// the frame decodes at the described size; a frame of another size than described gives Corrupt, a
// frame cut in half or empty the codec's status for a cut; a preview reduction halves the frames of the
// codecs that decode resolution levels.
#include "CodecRegistry.h"
#include "TDataSetTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace calyxa {
namespace {

struct TCodecCase {
    const char* File; // in tests/data/dicom/generated
    bool Levels;      // the codec decodes resolution levels (a preview reduction halves its frame)
    TCodecStatus Cut; // a frame cut in half, or empty
};

const TCodecCase kCases[] = {
    {"CT_small_j2k_lossless.dcm", true, TCodecStatus::CutShort},
    {"SC_rgb_j2k_lossy.dcm", true, TCodecStatus::CutShort},
    {"CT_small_htj2k_lossless.dcm", true, TCodecStatus::CutShort},
    {"SC_rgb_htj2k_lossless.dcm", true, TCodecStatus::CutShort},
    {"MR12_ramp_htj2k_rpcl.dcm", true, TCodecStatus::CutShort},
    {"CT_small_jls_lossless.dcm", false, TCodecStatus::CutShort},
    {"SC_rgb_jls_interleave_none.dcm", false, TCodecStatus::CutShort},
    {"MR12_ramp_jls_near.dcm", false, TCodecStatus::CutShort},
    {"MR16_ramp_jxl_lossless.dcm", false, TCodecStatus::CutShort},
    {"SC_rgb_jxl_lossy.dcm", false, TCodecStatus::CutShort},
};

struct TCodecFile {
    const TFrameCodec* Codec = nullptr;
    TFrameDescription Description;
    std::vector<uint8_t> Frame; // the first frame's fragments joined
};

int US(const TDataSetTree& tree, uint16_t element)
{
    const TDataElementNode* e = tree.Find(0x0028, element);
    return e && e->Value.size() >= 2 ? e->Value[0] | (e->Value[1] << 8) : 0;
}

TCodecFile Load(const char* name)
{
    const TDataSetTree tree = TDataSetTree::ReadFile(std::string(CALYXA_TESTDATA) + "/dicom/generated/" + name);
    TCodecFile f;
    f.Codec = FindFrameCodec(tree.TransferSyntax);
    f.Description.Rows = US(tree, 0x0010);
    f.Description.Columns = US(tree, 0x0011);
    f.Description.SamplesPerPixel = US(tree, 0x0002);
    f.Description.BitsAllocated = US(tree, 0x0100);
    f.Description.BitsStored = US(tree, 0x0101);
    f.Description.PixelRepresentation = US(tree, 0x0103);
    if (const TDataElementNode* pi = tree.Find(0x0028, 0x0004)) {
        f.Description.PhotometricInterpretation.assign(pi->Value.begin(), pi->Value.end());
        while (!f.Description.PhotometricInterpretation.empty()
               && f.Description.PhotometricInterpretation.back() == ' ')
            f.Description.PhotometricInterpretation.pop_back();
    }
    if (const TDataElementNode* pixels = tree.Find(0x7FE0, 0x0010))
        for (size_t i = 1; i < pixels->Fragments.size(); ++i) // [0] is the basic offset table
            f.Frame.insert(f.Frame.end(), pixels->Fragments[i].begin(), pixels->Fragments[i].end());
    return f;
}

class FrameCodec : public ::testing::TestWithParam<TCodecCase> { };

TEST_P(FrameCodec, DecodesTheDescribedFrame)
{
    const TCodecFile f = Load(GetParam().File);
    ASSERT_NE(f.Codec, nullptr);
    ASSERT_FALSE(f.Frame.empty());
    TDecodedFrame out;
    ASSERT_EQ(f.Codec->Decode(f.Frame, f.Description, out), TCodecStatus::Done) << f.Codec->Name;
    EXPECT_EQ(out.Width, f.Description.Columns);
    EXPECT_EQ(out.Height, f.Description.Rows);
    EXPECT_EQ(out.Components, f.Description.SamplesPerPixel);
    EXPECT_EQ(out.Samples.size(),
              static_cast<size_t>(out.Width) * static_cast<size_t>(out.Height)
                  * static_cast<size_t>(out.Components * out.SampleBytes()));
}

TEST_P(FrameCodec, RefusesAFrameOfAnotherSizeThanDescribed)
{
    TCodecFile f = Load(GetParam().File);
    ASSERT_NE(f.Codec, nullptr);
    for (int change = 0; change < 3; ++change) {
        TFrameDescription d = f.Description;
        if (change == 0)
            d.Columns += 1;
        else if (change == 1)
            d.Rows -= 1;
        else
            d.SamplesPerPixel = 4 - d.SamplesPerPixel; // 1 <-> 3
        TDecodedFrame out;
        EXPECT_EQ(f.Codec->Decode(f.Frame, d, out), TCodecStatus::Corrupt) << f.Codec->Name << " change " << change;
    }
}

TEST_P(FrameCodec, ReportsAFrameCutShort)
{
    TCodecFile f = Load(GetParam().File);
    ASSERT_NE(f.Codec, nullptr);
    for (const size_t keep : {f.Frame.size() / 2, size_t(0)}) {
        const std::vector<uint8_t> cut(f.Frame.begin(), f.Frame.begin() + static_cast<ptrdiff_t>(keep));
        TDecodedFrame out;
        EXPECT_EQ(f.Codec->Decode(cut, f.Description, out), GetParam().Cut)
            << f.Codec->Name << " keeping " << keep << " bytes";
    }
}

TEST_P(FrameCodec, DeliversAReducedFrameWhereItDecodesLevels)
{
    TCodecFile f = Load(GetParam().File);
    ASSERT_NE(f.Codec, nullptr);
    f.Description.PreviewReduction = 1;
    TDecodedFrame out;
    ASSERT_EQ(f.Codec->Decode(f.Frame, f.Description, out), TCodecStatus::Done) << f.Codec->Name;
    const int width = GetParam().Levels ? (f.Description.Columns + 1) / 2 : f.Description.Columns;
    const int height = GetParam().Levels ? (f.Description.Rows + 1) / 2 : f.Description.Rows;
    EXPECT_EQ(out.Width, width);
    EXPECT_EQ(out.Height, height);
}

INSTANTIATE_TEST_SUITE_P(Codecs, FrameCodec, ::testing::ValuesIn(kCases), [](const auto& param) {
    std::string name = param.param.File;
    name = name.substr(0, name.find('.'));
    return name;
});

// The JPEG family through the registry: each codec decodes its frame; the lossless and 12-bit
// decoders refuse a frame of another size than described (Corrupt), while baseline JPEG, which the
// reader shows at the JPEG's own size, delivers that size; a layout a decoder does not take is left
// undecoded.
struct TJPEGCase {
    const char* File;
    int Components;
    int SampleBytes;
    TCodecStatus OtherSize; // the frame described one row short
};

const TJPEGCase kJPEGCases[] = {
    {"CT_small_lossless_sv1.dcm", 1, 2, TCodecStatus::Corrupt},
    {"CT_small_extended12.dcm", 1, 2, TCodecStatus::Corrupt},
    {"SC_rgb_baseline_ybr444.dcm", 3, 1, TCodecStatus::Done},
};

TEST(JPEGFrameCodecs, DecodeTheirFramesAndCheckTheSize)
{
    for (const TJPEGCase& c : kJPEGCases) {
        const TCodecFile f = Load(c.File);
        ASSERT_NE(f.Codec, nullptr) << c.File;
        TDecodedFrame out;
        ASSERT_EQ(f.Codec->Decode(f.Frame, f.Description, out), TCodecStatus::Done) << c.File;
        EXPECT_EQ(out.Width, f.Description.Columns) << c.File;
        EXPECT_EQ(out.Height, f.Description.Rows) << c.File;
        EXPECT_EQ(out.Components, c.Components) << c.File;
        EXPECT_EQ(out.SampleBytes(), c.SampleBytes) << c.File;
        EXPECT_EQ(out.Samples.size(),
                  static_cast<size_t>(out.Width) * static_cast<size_t>(out.Height)
                      * static_cast<size_t>(c.Components * c.SampleBytes))
            << c.File;

        TFrameDescription shorter = f.Description;
        --shorter.Rows;
        TDecodedFrame other;
        EXPECT_EQ(f.Codec->Decode(f.Frame, shorter, other), c.OtherSize) << c.File;
        if (c.OtherSize == TCodecStatus::Done) {
            EXPECT_EQ(other.Height, f.Description.Rows) << c.File; // the JPEG's own size
        }

        TFrameDescription twoSamples = f.Description;
        twoSamples.SamplesPerPixel = 2;
        TDecodedFrame none;
        if (c.OtherSize == TCodecStatus::Corrupt) {
            EXPECT_EQ(f.Codec->Decode(f.Frame, twoSamples, none), TCodecStatus::UnsupportedLayout) << c.File;
        }
    }
}

} // namespace
} // namespace calyxa

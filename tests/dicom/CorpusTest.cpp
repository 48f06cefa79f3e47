// Every file of the test data: the outcome of a load and a checksum of the buffer.
// Twins in other encodings must give byte-identical buffers.
#include "DicomReader.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <cstdlib>

using namespace calyxa;
using namespace calyxa::test;

namespace {

enum class Fmt { none, g8, g16, rgb };

// The rows of CorpusTable.inc initialise these fields by position, so a change of order here must
// also be made in the table and in the printf of LoadsAsRecorded.
struct CorpusCase {
    const char* file;
    Fmt format; // none: nothing decoded, the fresh buffer stays empty
    int width;
    int height;
    bool aborting;
    TReadStatus status;
    int frames; // ImageCount after the load
    // BufferHash of the loaded bitmap, which catches a changed sample that size and format would
    // not show.
    uint64_t hash;
};

// Any pixel format without a case of its own also comes out as none.
Fmt FormatOf(const TIEBitmap& b)
{
    switch (b.PixelFormat()) {
    case TIEPixelFormat::ie8g: return Fmt::g8;
    case TIEPixelFormat::ie16g: return Fmt::g16;
    case TIEPixelFormat::ie24RGB: return Fmt::rgb;
    default: return Fmt::none;
    }
}

// The text is printed behind "S::" as source code, so each string must be spelled exactly like its
// enumerator.
const char* StatusName(TReadStatus s)
{
    switch (s) {
    case TReadStatus::Done: return "Done";
    case TReadStatus::NotAnImage: return "NotAnImage";
    case TReadStatus::UnsupportedLayout: return "UnsupportedLayout";
    case TReadStatus::CutShort: return "CutShort";
    case TReadStatus::Corrupt: return "Corrupt";
    case TReadStatus::TooLarge: return "TooLarge";
    case TReadStatus::CannotOpen: return "CannotOpen";
    }
    return "?";
}

// Unlike StatusName, this includes the scope, because the printed row adds no prefix to it.
const char* FmtName(Fmt f)
{
    switch (f) {
    case Fmt::g8: return "Fmt::g8";
    case Fmt::g16: return "Fmt::g16";
    case Fmt::rgb: return "Fmt::rgb";
    default: return "Fmt::none";
    }
}

using S = TReadStatus;

// clang-format off
const CorpusCase kCorpus[] = {
#include "CorpusTable.inc"
};
// clang-format on

} // namespace

class Corpus : public ::testing::TestWithParam<CorpusCase> { };

// Loads one file and compares everything its row records. Files that cannot be decoded have rows
// too: their failure must show in Aborting and Status, not as an exception.
TEST_P(Corpus, LoadsAsRecorded)
{
    const CorpusCase& c = GetParam();
    ASSERT_TRUE(Readable(TestFile(c.file)));
    TImageIO io;
    ASSERT_NO_THROW(io.LoadFromFileDICOM(TestFile(c.file)));
    const TIEBitmap& b = *io.IEBitmap();
    // Setting the variable, to whatever value, prints each result as a row ready for
    // CorpusTable.inc. This comes before the comparisons, so the new values appear even when they
    // differ from the recorded ones.
    if (std::getenv("CALYXA_PRINT_CORPUS"))
        std::printf("    {\"%s\", %s, %d, %d, %s, S::%s, %d, 0x%016llxull},\n", c.file, FmtName(FormatOf(b)), b.Width(),
                    b.Height(), io.Aborting ? "true" : "false", StatusName(io.Status), io.Params.ImageCount,
                    static_cast<unsigned long long>(BufferHash(b)));
    EXPECT_EQ(FormatOf(b), c.format);
    EXPECT_EQ(b.Width(), c.width);
    EXPECT_EQ(b.Height(), c.height);
    EXPECT_EQ(io.Aborting, c.aborting);
    EXPECT_EQ(io.Status, c.status);
    EXPECT_EQ(io.Params.ImageCount, c.frames);
    EXPECT_EQ(BufferHash(b), c.hash);
    // The separate frame count function must agree with the ImageCount that a full load leaves.
    EXPECT_EQ(DicomFileFrameCount(TestFile(c.file)), c.frames);
}

INSTANTIATE_TEST_SUITE_P(TestData, Corpus, ::testing::ValuesIn(kCorpus),
                         [](const ::testing::TestParamInfo<CorpusCase>& param) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // real/CT_small.dcm becomes real_CT_small_dcm. Names must also be
                             // unique: a file listed twice, or two paths differing only in
                             // punctuation, would clash.
                             std::string name = param.param.file;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(CorpusTwins, OtherEncodingsGiveTheSameBuffer)
{
    // The first of each pair is the reference, the second the same image in another encoding.
    const std::pair<const char*, const char*> twins[] = {
        {"real/CT_small.dcm", "generated/CT_small_implicit.dcm"},
        {"real/CT_small.dcm", "generated/CT_small_bigendian.dcm"},
        {"real/CT_small.dcm", "generated/CT_small_bare_implicit.dcm"},
        {"real/MR_small.dcm", "real/MR_small_implicit.dcm"},
        {"real/MR_small.dcm", "real/MR_small_bigendian.dcm"},
        {"real/MR_small.dcm", "real/MR_small_expb.dcm"},
        // Big endian 32-bit samples and packed bits.
        {"real/rtdose.dcm", "real/rtdose_expb_1frame.dcm"},
        {"real/liver_1frame.dcm", "real/liver_expb_1frame.dcm"},
    };
    for (const auto& [a, b] : twins) {
        ASSERT_TRUE(Readable(TestFile(a)));
        ASSERT_TRUE(Readable(TestFile(b)));
        TImageIO ioA;
        TImageIO ioB;
        ioA.LoadFromFileDICOM(TestFile(a));
        ioB.LoadFromFileDICOM(TestFile(b));
        // Checked on its own, since two empty buffers would also compare equal.
        EXPECT_FALSE(ioB.Aborting) << b;
        // Equal bytes could still be read as different samples, so the format is compared besides
        // the pixels.
        EXPECT_EQ(ioA.IEBitmap()->PixelFormat(), ioB.IEBitmap()->PixelFormat()) << b;
        EXPECT_EQ(Pixels(*ioA.IEBitmap()), Pixels(*ioB.IEBitmap())) << b;
    }
}

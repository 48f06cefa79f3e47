// The thumbnail builder on files made in the test: sizes, the copy of small pictures, the
// shrinking of large ones, the stored JPEG, and the red placeholder of every kind of failure.
#include "TThumbBuilder.h"

#include "TIEBitmap.h"
#include "TJPEGReader.h"
#include "TMemoryStream.h"
#include "TestUtil.h"
#include "ThumbTestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace calyxa {
namespace {

using test::FileBytes;
using test::Readable;
using test::ScanTree;
using test::TestFile;

// The stored thumbnail decoded, 24-bit.
std::unique_ptr<TIEBitmap> Decode(const TThumbData& r)
{
    // A record without an image fails the test here, and the caller gets an empty bitmap instead
    // of a crash on a null pointer.
    auto b = std::make_unique<TIEBitmap>();
    EXPECT_TRUE(r.Image);
    if (!r.Image)
        return b;
    // The stream keeps its position, so it is wound back before each decode.
    r.Image->SetPosition(0);
    TJPEGReadOptions options;
    options.Force24Bit = true;
    TJPEGInfo info;
    EXPECT_TRUE(TJPEGReader(*r.Image, options).Read(*b, info));
    return b;
}

// Every pixel within tolerance of blue, green, red (memory order).
::testing::AssertionResult AllPixels(const TIEBitmap& b, int blue, int green, int red, int tolerance)
{
    // Steps three bytes a pixel, so the bitmap must be 24-bit. One without pixels passes, which is
    // why the size has to be checked separately. The message turns the order round to red, green,
    // blue.
    for (int y = 0; y < b.Height(); ++y) {
        const uint8_t* p = b.Scanline(y);
        for (int x = 0; x < b.Width(); ++x, p += 3)
            if (std::abs(p[0] - blue) > tolerance || std::abs(p[1] - green) > tolerance
                || std::abs(p[2] - red) > tolerance)
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << int(p[2]) << ","
                                                     << int(p[1]) << "," << int(p[0]) << " (red, green, blue)";
    }
    return ::testing::AssertionSuccess();
}

// GoogleTest makes a new fixture for each test, so the folder and the builder start fresh there,
// while the builds within one test share the same builder.
class ThumbBuilder : public ::testing::Test {
protected:
    ScanTree tree;
    TThumbBuilder builder;

    // Writes the bytes to the scratch folder, makes a record of that file and builds its thumbnail
    // before returning. The file stays in place, so a test can read it again through the record's
    // Name. The build result is copied out only when the caller passes a pointer for it.
    std::unique_ptr<TThumbData> Build(const std::string& name, const std::string& bytes,
                                      TThumbBuildResult* result = nullptr)
    {
        auto r = TThumbData::Make(tree.Write(name, bytes));
        const TThumbBuildResult got = builder.BuildThumbnail(*r);
        if (result)
            *result = got;
        return r;
    }

    // A failed build still finishes the record: GotThumb is set and a 32 x 32 picture is stored.
    // IWidth and IHeight stay 0, even when the header of the file gave a size, as with the corrupt
    // JPEG of 37 x 23. The tolerance of 3 is for the loss of JPEG.
    void ExpectPlaceholder(const TThumbData& r, const TThumbBuildResult& result)
    {
        EXPECT_TRUE(result.Placeholder);
        EXPECT_FALSE(result.Reason.empty());
        EXPECT_TRUE(r.GotThumb.load());
        EXPECT_EQ(r.ThumbWidth.load(), 32);
        EXPECT_EQ(r.ThumbHeight.load(), 32);
        EXPECT_EQ(r.IWidth, 0);
        EXPECT_EQ(r.IHeight, 0);
        const auto decoded = Decode(r);
        const TIEBitmap& b = *decoded;
        EXPECT_EQ(b.Width(), 32);
        EXPECT_EQ(b.Height(), 32);
        EXPECT_TRUE(AllPixels(b, 0, 0, 255, 3)) << "the placeholder is pure red";
    }
};

struct SizeCase {
    int w, h;   // source
    int tw, th; // stored thumbnail
};

// The larger side is brought down to 255 and the other is scaled with it and rounded down: 512 x
// 256 gives 256 * 255 / 512 = 127.5, so 127. For 3000 x 10 the height would be 0.85 and is raised
// to 1. Pictures of up to 255 pixels a side keep their size. IWidth and IHeight hold the size of
// the source, not of the thumbnail.
TEST_F(ThumbBuilder, StoredSizeIsTheSourceFittedInto255AndAtLeastOnePixel)
{
    for (const SizeCase c : {SizeCase{512, 512, 255, 255}, SizeCase{100, 80, 100, 80}, SizeCase{2000, 10, 255, 1},
                             SizeCase{3000, 10, 255, 1}, SizeCase{10, 3000, 1, 255}, SizeCase{512, 256, 255, 127},
                             SizeCase{100, 300, 85, 255}, SizeCase{254, 254, 254, 254}, SizeCase{255, 100, 255, 100},
                             SizeCase{1, 1, 1, 1}}) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        TThumbBuildResult result;
        const auto r = Build("f.dcm", test::RampImage(c.w, c.h), &result);
        EXPECT_FALSE(result.Placeholder) << result.Reason;
        EXPECT_FALSE(result.NoImage);
        EXPECT_TRUE(r->GotThumb.load());
        EXPECT_EQ(r->ThumbWidth.load(), c.tw);
        EXPECT_EQ(r->ThumbHeight.load(), c.th);
        EXPECT_EQ(r->IWidth, c.w);
        EXPECT_EQ(r->IHeight, c.h);
        const auto decoded = Decode(*r);
        const TIEBitmap& b = *decoded;
        EXPECT_EQ(b.Width(), c.tw);
        EXPECT_EQ(b.Height(), c.th);
    }
}

TEST_F(ThumbBuilder, APictureThatFitsIsStoredAtItsOwnSizeUnscaled)
{
    const auto r = Build("small.dcm", test::GreyImage(100, 80, [](int x, int y) { return uint8_t(x + y); }));
    // The reference is read from the same file by a separate TImageIO, so whatever the reader does
    // to the grey values is on both sides, and only the JPEG step differs.
    TImageIO io;
    io.LoadFromFileDICOM(r->Name);
    io.IEBitmap()->SetPixelFormat(TIEPixelFormat::ie24RGB);
    const auto decoded = Decode(*r);
    const TIEBitmap& b = *decoded;
    ASSERT_EQ(b.Width(), 100);
    ASSERT_EQ(b.Height(), 80);
    // The same picture, but for what JPEG at quality 80 takes away.
    long diff = 0;
    int worst = 0;
    // Runs over bytes, not pixels: 100 pixels of 3 bytes make 300 a row.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 300; ++x) {
            const int d = std::abs(b.Scanline(y)[x] - io.IEBitmap()->Scanline(y)[x]);
            diff += d;
            worst = std::max(worst, d);
        }
    EXPECT_LT(static_cast<double>(diff) / (80 * 300), 2.0);
    EXPECT_LT(worst, 16);
}

TEST_F(ThumbBuilder, ALargePictureIsShrunkAsAWhole)
{
    // Left half black, right half white, 600 x 400: stored 255 x 170 with the edge in the middle.
    const auto r = Build("halves.dcm",
                         test::GreyImage(600, 400, [](int x, int) { return uint8_t(x < 300 ? 0 : 255); }));
    // The height is 400 * 255 / 600 = 170 and the edge falls at 300 * 255 / 600 = 127.5. Columns
    // 120 and 134 lie close to it on either side but clear of the blur. The first, middle and last
    // rows show that the picture was shrunk as a whole and not cropped.
    const auto decoded = Decode(*r);
    const TIEBitmap& b = *decoded;
    ASSERT_EQ(b.Width(), 255);
    ASSERT_EQ(b.Height(), 170);
    for (const int y : {0, 85, 169}) {
        EXPECT_LT(b.Scanline(y)[3 * 20], 12) << y;
        EXPECT_LT(b.Scanline(y)[3 * 120], 12) << y;
        EXPECT_GT(b.Scanline(y)[3 * 134], 243) << y;
        EXPECT_GT(b.Scanline(y)[3 * 234], 243) << y;
    }
}

// A 512 x 512 JPEG 2000 slice: the builder asks for a preview of 255 pixels, so only the resolution
// levels down to 256 x 256 are decoded; the thumbnail is that of the full decode (DCMTK's RLE of
// the same image), to within the scaler's rounding.
TEST_F(ThumbBuilder, AJPEG2000SliceIsDecodedAtTheResolutionTheThumbnailNeeds)
{
    EXPECT_EQ(builder.ThumbIO->Params.PreviewSize, 255);
    const auto fileBytes = [](const char* name) {
        const std::vector<uint8_t> b = FileBytes(TestFile(name));
        return std::string(b.begin(), b.end());
    };
    ASSERT_TRUE(Readable(TestFile("generated/image_dfl_j2k_lossless.dcm")));
    const auto j2k = Build("slice-j2k.dcm", fileBytes("generated/image_dfl_j2k_lossless.dcm"));
    const auto full = Build("slice-rle.dcm", fileBytes("generated/image_dfl_rle.dcm"));
    EXPECT_EQ(j2k->IWidth, 512);
    const auto a = Decode(*j2k);
    const auto b = Decode(*full);
    ASSERT_EQ(a->Width(), 255);
    ASSERT_EQ(a->Height(), 255);
    ASSERT_EQ(b->Width(), 255);
    // Only the mean over the 195,075 bytes is bounded, since the two pictures reach 255 pixels
    // from different sizes and single pixels at sharp edges may differ by more.
    double sum = 0;
    for (int y = 0; y < 255; ++y)
        for (int x = 0; x < 3 * 255; ++x)
            sum += std::abs(a->Scanline(y)[x] - b->Scanline(y)[x]);
    EXPECT_LT(sum / (255.0 * 255 * 3), 4.0);
}

TEST_F(ThumbBuilder, StoredThumbnailIsABaselineJFIFWith420Sampling)
{
    const auto r = Build("f.dcm", test::RampImage(64, 64));
    const std::vector<uint8_t>& jpeg = r->Image->Data();
    // The checks below index the first bytes directly, so a shorter stream must end the test here.
    ASSERT_GT(jpeg.size(), 20u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    // The start marker, the APP0 marker and its length take two bytes each, so the identifier
    // begins at byte 6. The length 5 is given so that the closing zero byte is compared too.
    EXPECT_EQ(std::string(jpeg.begin() + 6, jpeg.begin() + 11), std::string("JFIF\0", 5));
    // The frame header: baseline (SOF0), three components, the first sampled 2 x 2, the others 1 x 1.
    size_t at = 2;
    bool found = false;
    // Walks from segment to segment behind the start marker. A byte other than 0xFF where a marker
    // is due ends the walk, and found then stays false and fails the test.
    while (at + 4 < jpeg.size() && jpeg[at] == 0xFF) {
        const int marker = jpeg[at + 1];
        const size_t len = static_cast<size_t>(jpeg[at + 2] << 8 | jpeg[at + 3]);
        // Markers 0xC1 to 0xCF are the other kinds of frame header, except 0xC4, 0xC8 and 0xCC,
        // which do not start a frame.
        if (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            FAIL() << "not baseline: marker " << std::hex << marker;
        if (marker == 0xC0) {
            // From the marker on, the count of components is at byte 9, and three bytes for each
            // component follow: its id, its sampling and its table. The sampling bytes are
            // therefore at 11, 14 and 17, with the horizontal factor in the high half and the
            // vertical one in the low half.
            ASSERT_LT(at + 19, jpeg.size());
            EXPECT_EQ(jpeg[at + 9], 3);     // components
            EXPECT_EQ(jpeg[at + 11], 0x22); // Y: 2 x 2
            EXPECT_EQ(jpeg[at + 14], 0x11); // Cb
            EXPECT_EQ(jpeg[at + 17], 0x11); // Cr
            found = true;
            break;
        }
        // The length counts its own two bytes but not the marker, hence the 2.
        at += 2 + len;
    }
    EXPECT_TRUE(found);
}

TEST_F(ThumbBuilder, EveryFailureGivesTheRedPlaceholderAndAFinishedRecord)
{
    struct Case {
        const char* what;
        std::string bytes; // empty with gone: the file is removed before the build
        bool gone;
    };
    const std::string ramp = test::RampImage(40, 30);
    for (const Case& c : {Case{"corrupt JPEG pixel data", test::CorruptJPEGImage(37, 23), false},
                          Case{"file gone since the scan", ramp, true},
                          Case{"a layout the reader does not decode", test::Packed12BitImage(40, 30), false},
                          Case{"image over the allocation limit", test::RampImage(400, 300), false}}) {
        SCOPED_TRACE(c.what);
        // The record is made while the file still exists, as a scan would do, and the file is
        // removed only afterwards. All four cases go through the same builder.
        const auto r = TThumbData::Make(tree.Write("bad.dcm", c.bytes));
        if (c.gone)
            std::filesystem::remove(r->Name);
        const size_t limit = TIEBitmap::AllocationLimit();
        // The case is picked by a word in its label, here and for "layout" below, so a changed
        // label would silently drop the special treatment.
        if (std::string(c.what).find("limit") != std::string::npos)
            TIEBitmap::SetAllocationLimit(100000); // the picture needs 120,000 bytes, the placeholder 3,072
        const TThumbBuildResult result = builder.BuildThumbnail(*r);
        // The limit belongs to the class and so outlives this test. It is put back before any
        // check runs, so that the decoding in ExpectPlaceholder and the next case have the usual
        // limit.
        TIEBitmap::SetAllocationLimit(limit);
        ExpectPlaceholder(*r, result);
        if (c.gone) {
            EXPECT_NE(result.Reason.find("Cannot open file"), std::string::npos) << result.Reason;
        }
        if (std::string(c.what).find("layout") != std::string::npos) {
            EXPECT_EQ(result.Reason,
                      "This file stores its image as 12-bit samples, 1 sample a pixel, which this version cannot show");
        }
    }
}

TEST_F(ThumbBuilder, AnUnreadableFileGetsThePlaceholderWithTheReadersReason)
{
    // Permissions do not stop root, so the file would open and no failure would occur.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file"; // (the file gone since the scan fails the same way)
    const auto r = TThumbData::Make(tree.Write("locked.dcm", test::RampImage(8, 8)));
    ::chmod(r->Name.c_str(), 0);
    const TThumbBuildResult result = builder.BuildThumbnail(*r);
    ExpectPlaceholder(*r, result);
    EXPECT_NE(result.Reason.find("Cannot open file"), std::string::npos) << result.Reason;
}

TEST_F(ThumbBuilder, ABuildAfterAFailureIsNotTouchedByIt)
{
    // The builder's image IO object is reused: a placeholder, then a good file, then a file
    // without pixels, which must not inherit the size of the picture before it.
    Build("a.dcm", test::CorruptJPEGImage(37, 23));
    // The size 300 x 300 is also that of the file without pixels below, so a picture left over in
    // the builder would show there as a thumbnail 255 wide.
    const auto good = Build("b.dcm", test::RampImage(300, 300));
    EXPECT_EQ(good->ThumbWidth.load(), 255);
    EXPECT_EQ(good->IWidth, 300);
    TThumbBuildResult result;
    const auto none = Build("c.dcm", test::ImageWithoutPixels(300, 300), &result);
    // A file without pixel data is not a failure: NoImage is set instead of Placeholder, and the
    // stored thumbnail is a single black pixel, not the red square.
    EXPECT_FALSE(result.Placeholder);
    EXPECT_TRUE(result.NoImage);
    EXPECT_EQ(none->ThumbWidth.load(), 1);
    EXPECT_EQ(none->ThumbHeight.load(), 1);
    EXPECT_TRUE(AllPixels(*Decode(*none), 0, 0, 0, 2)) << "nothing decoded: black";
}

TEST(ThumbData, RecordOfAFileAndItsLocalWriteTime)
{
    ScanTree tree;
    const auto path = tree.Write("a.dcm", "x");
    // 2021-03-04 05:06:07 local time.
    struct tm t { };
    // tm_year counts from 1900 and tm_mon from 0, so 121 and 2 mean March 2021.
    t.tm_year = 121;
    t.tm_mon = 2;
    t.tm_mday = 4;
    t.tm_hour = 5;
    t.tm_min = 6;
    t.tm_sec = 7;
    // A negative value lets mktime find out whether summer time applies, so the test holds in any
    // time zone.
    t.tm_isdst = -1;
    const time_t when = ::mktime(&t);
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    const auto r = TThumbData::Make(path);
    EXPECT_EQ(r->Name, path);
    EXPECT_EQ(r->Size, 100);
    // Days since 1899-12-30: 2021-03-04 is day 44259.
    EXPECT_NEAR(r->Modified, 44259 + (5 * 3600 + 6 * 60 + 7) / 86400.0, 1e-7);
    // Make only describes the file: until a build has run there is no size, no picture and no
    // GotThumb.
    EXPECT_EQ(r->ThumbWidth.load(), 0);
    EXPECT_FALSE(r->GotThumb.load());
    EXPECT_FALSE(r->Image);

    // A date that cannot be had is 0 and not an exception: nothing was written under this name.
    EXPECT_EQ(TThumbData::FileDateTime(tree / "gone.dcm"), 0);
    EXPECT_EQ(TThumbData::FileDateTime(tree.Folder("sub")), 0);
}

} // namespace
} // namespace calyxa

namespace calyxa {
namespace {

// The count is taken from Number of Frames (0028,0008), a number stored as text. The last file has
// no such element and counts as one frame.
TEST_F(ThumbBuilder, TheRecordKeepsTheFrameCountForTheBadge)
{
    const auto frames = [](int n) {
        test::DataSetBuilder b;
        b.Meta("1.2.840.10008.1.2.1").Text(0x0028, 0x0008, "IS", std::to_string(n)).Image(8, 8, 8);
        // Each frame has 8 * 8 = 64 bytes, so three frames need 192; the pixel data has to match
        // the count given above.
        b.Pixels8(std::vector<uint8_t>(static_cast<size_t>(64 * n), 9));
        return std::string(b.Bytes().begin(), b.Bytes().end());
    };
    EXPECT_EQ(Build("three.dcm", frames(3))->FrameCount, 3);
    EXPECT_EQ(Build("one.dcm", frames(1))->FrameCount, 1);
    EXPECT_EQ(Build("plain.dcm", test::RampImage(16, 16))->FrameCount, 1);
}

} // namespace
} // namespace calyxa

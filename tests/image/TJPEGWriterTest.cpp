/*
 * Checks what the JPEG writer puts into memory, streams and files. The encoding tests build small
 * pictures, encode them, and either walk the markers of the bytes or decode them with ReadJpeg and
 * compare the result with the source. The stream tests look at which exception a refusal raises
 * and whether bytes got out before it. The file tests run in a folder of their own and compare the
 * target byte for byte with what Encode gives for the same picture, so they rely on encoding being
 * repeatable. Some of them change state of the whole process (a size limit, a signal handler, the
 * current folder) and put it back before they end.
 */
#include "JPEGInspect.h"

#include "Errors.h"
#include "TJPEGWriter.h"
#include "TMemoryStream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace calyxa;
using namespace calyxa::test;
namespace fs = std::filesystem;

namespace {

// Reads the raw bytes without skipping whitespace. A file that cannot be opened gives an empty
// vector rather than an exception, so a missing target shows up as a failed comparison.
std::vector<uint8_t> ReadFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The mean and largest difference between the decoded red, green, blue and the source.
void CompareToSource(const JpegFacts& f, const TIEBitmap& src, double& mean, int& worst)
{
    long sum = 0;
    worst = 0;
    for (int y = 0; y < src.Height(); ++y) {
        const uint8_t* s = src.Scanline(y);
        // Decoded rows are packed at Width * 3 bytes with no padding, while source rows are found
        // through Scanline. The loops run over the source's size, so the decoded picture must be
        // at least that large.
        const uint8_t* d = f.Rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(f.Width) * 3;
        for (int x = 0; x < src.Width(); ++x, s += 3, d += 3)
            for (int c = 0; c < 3; ++c) {
                const int diff = std::abs(int(d[c]) - int(s[2 - c])); // decoded red first, source blue first
                sum += diff;
                worst = std::max(worst, diff);
            }
    }
    // The mean is taken over channel values, not pixels: a 96 x 64 picture has 18432 of them, so a
    // mean below 2.0 needs a sum below 36864. A source without pixels would divide zero by zero.
    mean = double(sum) / (double(src.Width()) * src.Height() * 3);
}

} // namespace

// The file as every picture of the program is saved: baseline JFIF, YCbCr 4:2:0, libjpeg's
// quality-80 tables, the standard Huffman tables, 300 dpi, and no other markers.
TEST(TJPEGWriter, DefaultFileLayout)
{
    TIEBitmap b;
    MakeGradient(b, 37, 21); // sizes that are not multiples of the 16 x 16 blocks
    const std::vector<uint8_t> bytes = TJPEGWriter().Encode(b);

    const JpegFacts f = ReadJpeg(bytes, true);
    ASSERT_TRUE(f.Ok);
    EXPECT_EQ(f.Width, 37);
    EXPECT_EQ(f.Height, 21);
    EXPECT_EQ(f.Components, 3);
    EXPECT_EQ(f.ColorSpace, JCS_YCbCr);
    // Luma at 2 x 2 against chroma at 1 x 1 is 4:2:0. The coded area is then rounded up to 48 x 32
    // for this picture, yet the header must still say 37 x 21.
    EXPECT_EQ(f.HSamp, (std::array<int, 3>{2, 1, 1}));
    EXPECT_EQ(f.VSamp, (std::array<int, 3>{2, 1, 1}));
    // Luma uses table 0 and both chroma components share table 1, which is why two DQT segments
    // are expected below.
    EXPECT_EQ(f.QuantTable, (std::array<int, 3>{0, 1, 1}));
    EXPECT_EQ(f.Quant, LibjpegQuantTables(80));
    EXPECT_FALSE(f.Progressive);
    EXPECT_TRUE(f.SawJFIF);
    EXPECT_EQ(f.DensityUnit, 1);
    EXPECT_EQ(f.XDensity, 300);
    EXPECT_EQ(f.YDensity, 300);

    // SOI, JFIF APP0, the quantisation tables, a baseline frame (SOF0), Huffman tables, the scan.
    std::string order;
    for (const Marker& m : MarkersUpToScan(bytes)) {
        switch (m.Code) {
        case 0xD8: order += "SOI "; break;
        case 0xE0:
            order += "APP0 ";
            ASSERT_GE(m.Payload.size(), 5u);
            // The length 5 is given because the identifier ends in a zero byte, which a string
            // built from the bare literal would lose.
            EXPECT_EQ(std::string(m.Payload.begin(), m.Payload.begin() + 5), std::string("JFIF\0", 5));
            break;
        case 0xDB: order += "DQT "; break;
        case 0xC0: order += "SOF0 "; break;
        case 0xC4: order += "DHT "; break;
        case 0xDA: order += "SOS"; break;
        // An unexpected marker goes into the string with its decimal code, so a comment segment
        // (0xFE) would show as "other(254)" at its place in the order.
        default: order += "other(" + std::to_string(m.Code) + ") "; break;
        }
    }
    // Four DHT segments: a DC and an AC table for luma, and the same for chroma, with one table to
    // a segment.
    EXPECT_EQ(order, "SOI APP0 DQT DQT SOF0 DHT DHT DHT DHT SOS");
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
    EXPECT_EQ(bytes[bytes.size() - 1], 0xD9);

    // The standard Huffman tables: the same bytes libjpeg writes unoptimised, not what it
    // would fit to this image.
    TJPEGWriteSettings optimised;
    optimised.OptimizeHuffman = true;
    const std::vector<uint8_t> other = TJPEGWriter(optimised).Encode(b);
    std::vector<std::vector<uint8_t>> standardTables, optimisedTables;
    for (const Marker& m : MarkersUpToScan(bytes))
        if (m.Code == 0xC4)
            standardTables.push_back(m.Payload);
    for (const Marker& m : MarkersUpToScan(other))
        if (m.Code == 0xC4)
            optimisedTables.push_back(m.Payload);
    EXPECT_NE(standardTables, optimisedTables);
    // The luminance DC table of the JPEG standard (K.3): class 0, id 0, code lengths 0 1 5 1 1 1 1 1 1.
    ASSERT_FALSE(standardTables.empty());
    // One class and id byte, then the 16 counts of codes by length, 17 bytes together. The counts
    // add up to 12, one code for each DC size category from 0 to 11.
    const std::vector<uint8_t> dcStart{0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(standardTables[0].begin(), standardTables[0].begin() + 17), dcStart);
}

TEST(TJPEGWriter, RoundTripIsCloseToTheSource)
{
    TIEBitmap b;
    MakeGradient(b, 96, 64);
    const JpegFacts f = ReadJpeg(TJPEGWriter().Encode(b));
    ASSERT_TRUE(f.Ok);
    double mean;
    int worst;
    CompareToSource(f, b, mean, worst);
    EXPECT_LT(mean, 2.0);
    EXPECT_LT(worst, 24);

    // A flat colour keeps its channels apart: blue 200, green 100, red 30 in memory order.
    TIEBitmap flat;
    // 16 x 16 is exactly one 4:2:0 block group, so no edge padding takes part and a flat colour
    // leaves little but rounding to cause a difference.
    flat.Allocate(16, 16, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = flat.Scanline(y) + 3 * x;
            p[0] = 200;
            p[1] = 100;
            p[2] = 30;
        }
    const JpegFacts g = ReadJpeg(TJPEGWriter().Encode(flat));
    ASSERT_TRUE(g.Ok);
    // Decoded pixels start with red, so the values come back in the reverse of the order they were
    // stored in. Swapped channels would miss by 170, far outside the tolerance of 3.
    EXPECT_NEAR(g.Rgb[0], 30, 3);
    EXPECT_NEAR(g.Rgb[1], 100, 3);
    EXPECT_NEAR(g.Rgb[2], 200, 3);
}

// A grey picture is written as the 24-bit picture its conversion gives, byte for byte; the
// source stays as it was.
TEST(TJPEGWriter, GreyPicturesAreWrittenAsTheirColourConversion)
{
    TIEBitmap g8, g16;
    g8.Allocate(20, 12, TIEPixelFormat::ie8g);
    g16.Allocate(20, 12, TIEPixelFormat::ie16g);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) {
            g8.Scanline(y)[x] = static_cast<uint8_t>(x * 12 + y);
            // The high byte is the 8-bit sample, at most 19 * 12 + 11 = 239, so it does not wrap.
            // The low byte 0x7F lies just under half a step: 239 becomes 0xEF7F, which gives 239
            // again whether the low byte is dropped or rounded.
            const uint16_t v = static_cast<uint16_t>((x * 12 + y) << 8 | 0x7F);
            std::memcpy(g16.Scanline(y) + 2 * x, &v, 2);
        }
    TIEBitmap colour;
    // The conversion is done on a copy, so g8 is still grey when it is handed to the writer.
    colour.Assign(g8);
    colour.SetPixelFormat(TIEPixelFormat::ie24RGB);
    const std::vector<uint8_t> expected = TJPEGWriter().Encode(colour);
    EXPECT_EQ(TJPEGWriter().Encode(g8), expected);
    EXPECT_EQ(TJPEGWriter().Encode(g16), expected);
    EXPECT_EQ(g8.PixelFormat(), TIEPixelFormat::ie8g);
    EXPECT_EQ(ReadJpeg(expected, true).Components, 3);
}

TEST(TJPEGWriter, OtherSettingsReachTheFile)
{
    TIEBitmap b;
    MakeGradient(b, 40, 30);
    struct Case {
        const char* Name;
        TJPEGWriteSettings Settings;
        int Components, H0, V0;
        bool Progressive;
        int Unit, XDensity;
    };
    TJPEGWriteSettings s422, grey, progressive, q50;
    // Only the vertical factor changes; the horizontal one stays at its default of 2, which makes
    // 2 x 1.
    s422.LumaSamplingV = 1;
    // With a single component there is nothing to subsample against, so the file is expected to
    // carry 1 x 1 although the luma factors in the settings are left alone.
    grey.ColorSpace = TJPEGWriteColorSpace::Grayscale;
    progressive.Progressive = true;
    // Unit 2 is dots per centimetre in JFIF; 118 per centimetre is 299.7 per inch, about the
    // default density.
    progressive.DensityUnit = 2;
    progressive.DensityX = 118;
    progressive.DensityY = 118;
    q50.Quality = 50;
    const Case cases[] = {
        {"4:2:2", s422, 3, 2, 1, false, 1, 300},
        {"grey", grey, 1, 1, 1, false, 1, 300},
        {"progressive", progressive, 3, 2, 2, true, 2, 118},
        {"quality 50", q50, 3, 2, 2, false, 1, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const JpegFacts f = ReadJpeg(TJPEGWriter(c.Settings).Encode(b));
        ASSERT_TRUE(f.Ok);
        EXPECT_EQ(f.Components, c.Components);
        EXPECT_EQ(f.HSamp[0], c.H0);
        EXPECT_EQ(f.VSamp[0], c.V0);
        EXPECT_EQ(f.Progressive, c.Progressive);
        EXPECT_EQ(f.DensityUnit, c.Unit);
        EXPECT_EQ(f.XDensity, c.XDensity);
        // Only the first table is compared, since the grey case has no chroma table.
        EXPECT_EQ(f.Quant[0], LibjpegQuantTables(c.Settings.Quality)[0]);
    }
}

// libjpeg's refusals come back as exceptions with its reason, and nothing reaches the stream.
TEST(TJPEGWriter, RefusedImagesRaise)
{
    // The refused writes share this stream, so the one size check after them covers them together.
    TMemoryStream out;
    TIEBitmap empty;
    EXPECT_THROW(TJPEGWriter().Write(empty, out), EJPEGError);
    empty.Allocate(0, 5, TIEPixelFormat::ie24RGB);
    EXPECT_THROW(TJPEGWriter().Write(empty, out), EJPEGError);

    TIEBitmap wide;
    // libjpeg takes at most 65500 pixels a side and names that limit in its message, which is what
    // the search below looks for.
    wide.Allocate(70000, 1, TIEPixelFormat::ie24RGB);
    try {
        TJPEGWriter().Write(wide, out);
        FAIL() << "a 70000-pixel row was encoded";
    } catch (const EJPEGError& e) {
        EXPECT_NE(std::string(e.what()).find("65500"), std::string::npos) << e.what();
    }

    TJPEGWriteSettings bad;
    // JPEG sampling factors run from 1 to 4.
    bad.LumaSamplingH = 5;
    TIEBitmap b;
    MakeGradient(b, 8, 8);
    EXPECT_THROW(TJPEGWriter(bad).Write(b, out), EJPEGError);
    EXPECT_EQ(out.Size(), 0);

    // The encoder is sound again afterwards.
    TJPEGWriter().Write(b, out);
    EXPECT_TRUE(ReadJpeg(out.Data()).Ok);
}

namespace {

// A stream that takes only the first few bytes offered.
class TShortStream : public TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    // Reports a short count instead of throwing, so the exception has to come from the code that
    // compares the count with what it offered. Requests of up to 10 bytes succeed in full.
    int64_t Write(const void*, int64_t count) override { return std::min<int64_t>(count, 10); }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    int64_t Size() override { return 0; }
};

} // namespace

TEST(TJPEGWriter, AFailingStreamRaisesItsError)
{
    TIEBitmap b;
    MakeGradient(b, 8, 8);
    TShortStream s;
    EXPECT_THROW(TJPEGWriter().Write(b, s), EStreamError);
}

// Gives each file test an empty folder and a 30 x 20 picture.
class TJPEGWriterFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep test processes running side by side out of each
        // other's folders. Anything left under the same name by an earlier run is removed first.
        fDir = fs::temp_directory_path()
            / ("calyxa-jpegwriter-" + std::to_string(::getpid()) + "-"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(fDir);
        fs::create_directories(fDir);
        MakeGradient(fPicture, 30, 20);
    }
    void TearDown() override
    {
        std::error_code ec;
        // A test may stop while the folder is still read-only, and its entries could not be
        // removed then. The error_code forms keep the clean-up from throwing.
        fs::permissions(fDir, fs::perms::owner_all, ec);
        fs::remove_all(fDir, ec);
    }
    // The names in the folder other than the given target.
    std::vector<std::string> Leftovers(const fs::path& target) const
    {
        std::vector<std::string> out;
        // Paths from the iterator are fDir joined with the name, so they compare equal to a target
        // built as fDir / "scan.jpg".
        for (const auto& e : fs::directory_iterator(fDir))
            if (e.path() != target)
                out.push_back(e.path().filename().string());
        return out;
    }

    fs::path fDir;
    TIEBitmap fPicture;
};

TEST_F(TJPEGWriterFile, WritesAndReplacesTheTarget)
{
    const fs::path target = fDir / "scan.jpg";
    TJPEGWriter().WriteFile(fPicture, target);
    EXPECT_EQ(ReadFile(target), TJPEGWriter().Encode(fPicture));

    TIEBitmap other;
    MakeGradient(other, 12, 40);
    TJPEGWriter().WriteFile(other, target);
    EXPECT_EQ(ReadFile(target), TJPEGWriter().Encode(other));
    EXPECT_TRUE(Leftovers(target).empty());
}

// A write cut short (here by the process's file size limit) leaves the earlier file whole and
// no temporary file behind.
TEST_F(TJPEGWriterFile, AFailedWriteKeepsTheGoodFile)
{
    const fs::path target = fDir / "scan.jpg";
    TJPEGWriter().WriteFile(fPicture, target);
    const std::vector<uint8_t> good = ReadFile(target);

    TIEBitmap big;
    MakeGradient(big, 400, 300);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process. Once ignored, a write past the limit fails
    // with EFBIG instead, so this must come before the limit is lowered.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit low = old;
    // Only the soft limit goes down; with the hard limit untouched, an unprivileged process can
    // raise it again. The JPEG tables alone take more than 200 bytes, so the write cannot fit.
    low.rlim_cur = 200;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
    std::string message;
    try {
        TJPEGWriter().WriteFile(big, target);
    } catch (const EFCreateError& e) {
        message = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    // The message stays empty if nothing was thrown, which fails here. The checks wait until the
    // limit is restored, because test output sent to a file would be bound by it too.
    EXPECT_EQ(message, "Cannot create file \"" + target.string() + "\". " + std::strerror(EFBIG));
    EXPECT_EQ(ReadFile(target), good);
    EXPECT_TRUE(Leftovers(target).empty());
}

TEST_F(TJPEGWriterFile, AFileThatCannotBeMadeRaisesCreateError)
{
    struct Case {
        fs::path Target;
        int Error;
    };
    // The temporary stream is closed at the end of this statement, leaving a regular file that the
    // second case uses as if it were a folder.
    std::ofstream(fDir / "plain") << "x";
    const Case cases[] = {
        {fDir / "missing" / "scan.jpg", ENOENT},
        {fDir / "plain" / "scan.jpg", ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target.string());
        try {
            TJPEGWriter().WriteFile(fPicture, c.Target);
            ADD_FAILURE() << "written";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot create file \"" + c.Target.string() + "\". " + std::strerror(c.Error));
        }
    }

    // A relative name is reported with its full path.
    const fs::path cwd = fs::current_path();
    fs::current_path(fDir);
    try {
        TJPEGWriter().WriteFile(fPicture, "missing/a.jpg");
        ADD_FAILURE() << "written";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create file \"" + (fDir / "missing" / "a.jpg").string() + "\". " + std::strerror(ENOENT));
    }
    // The current folder belongs to the whole process, so it is put back before TearDown removes
    // fDir.
    fs::current_path(cwd);
}

TEST_F(TJPEGWriterFile, AReadOnlyFolderRaisesCreateError)
{
    // The superuser can create files in a folder without write permission, so the expected error
    // would not occur.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    const fs::path target = fDir / "scan.jpg";
    TJPEGWriter().WriteFile(fPicture, target);
    const std::vector<uint8_t> good = ReadFile(target);
    // The folder can still be listed and entered, but no name in it can be created, renamed or
    // removed. The target's own permissions are unchanged, so the EACCES comes from the folder.
    fs::permissions(fDir, fs::perms::owner_read | fs::perms::owner_exec);
    try {
        TJPEGWriter().WriteFile(fPicture, target);
        ADD_FAILURE() << "written";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + target.string() + "\". " + std::strerror(EACCES));
    }
    fs::permissions(fDir, fs::perms::owner_all);
    EXPECT_EQ(ReadFile(target), good);
}

// Workers that write the same target at once each leave a complete file.
TEST_F(TJPEGWriterFile, ConcurrentWritersEachLeaveAWholeFile)
{
    const fs::path target = fDir / "scan.jpg";
    TIEBitmap other;
    MakeGradient(other, 50, 10);
    // Both results are computed before the threads start. The pictures differ in size, so a
    // mixture of the two files would match neither.
    const std::vector<uint8_t> a = TJPEGWriter().Encode(fPicture), b = TJPEGWriter().Encode(other);
    std::thread t1([&] {
        // Fifty rounds on each side make overlapping writes likely. An exception leaving a thread
        // function ends the program, so a failed write cannot pass unnoticed.
        for (int i = 0; i < 50; ++i)
            TJPEGWriter().WriteFile(fPicture, target);
    });
    std::thread t2([&] {
        for (int i = 0; i < 50; ++i)
            TJPEGWriter().WriteFile(other, target);
    });
    t1.join();
    t2.join();
    const std::vector<uint8_t> result = ReadFile(target);
    // Either thread may finish last, so both pictures are accepted.
    EXPECT_TRUE(result == a || result == b);
    EXPECT_TRUE(Leftovers(target).empty());
}

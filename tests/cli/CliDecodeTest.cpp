// calyxa-cli decode and tags, run as a program.
#include "DataSetBuilder.h"
#include "EncapsulatedTestSupport.h"
#include "RunCli.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace calyxa::test;

namespace {

// Gives an empty string for a file that cannot be opened; the default-made second iterator marks
// the end of the stream.
std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// A baseline JPEG file whose only fragment holds no JPEG data: its decode fails.
std::filesystem::path WriteDamagedFile()
{
    DataSetBuilder b;
    b.Meta(calyxa::testing::kBaselineSyntax).Image(23, 37, 8, 3);
    // The header of the pixel data element (7FE0,0010) in explicit form: the type OB, two reserved
    // bytes, and the length 0xFFFFFFFF, which stands for "undefined" and announces encapsulated
    // fragments.
    b.U16(0x7FE0).U16(0x0010).Raw("OB").U16(0).U32(0xFFFFFFFF);
    // One fragment of 300 bytes, all 0xFF. The elements around it are written as usual, so the
    // file can be opened and the failure comes from decoding: the table below expects 65 for it,
    // not the 66 of an unreadable input.
    const std::vector<uint8_t> value =
        calyxa::testing::EncapsulatedValue{{std::vector<uint8_t>(300, 0xFF)}, std::nullopt, false}.Build();
    b.Raw(std::string(value.begin(), value.end()));
    // The process number keeps test programs running at the same time from writing to one file.
    // The caller removes it.
    const auto path = std::filesystem::temp_directory_path()
        / ("calyxa-cli-damaged-" + std::to_string(::getpid()) + ".dcm");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.Bytes().data()), static_cast<std::streamsize>(b.Bytes().size()));
    return path;
}

} // namespace

TEST(Cli, DecodeWritesNetpbmAndTellsTheOutcome)
{
    const auto out = std::filesystem::temp_directory_path() / "calyxa-cli-test.pnm";
    const std::string damaged = WriteDamagedFile().string();
    // The size counts the bytes after the header: 128 x 128 samples of two bytes make 32768 for
    // the first case. The exit codes are 0 for a picture written, 69 for a file without an image,
    // 66 for an input that cannot be opened and 65 for damaged data.
    const struct {
        std::string file;
        std::vector<std::string> extra;
        int status;
        const char* header; // nullptr: no file written
        size_t bytes;
        const char* reason = nullptr; // what the error line says, when the case fails
    } cases[] = {
        {TestFile("real/CT_small.dcm"), {}, 0, "P5\n128 128\n65535\n", 128 * 128 * 2},
        {TestFile("real/simple-test.dcm"), {}, 0, "P5\n5 10\n255\n", 50},
        {TestFile("real/JPEG-lossy.dcm"), {}, 0, "P5\n256 1024\n65535\n", 256 * 1024 * 2}, // 12-bit extended JPEG
        {TestFile("generated/SC_rgb_native.dcm"), {}, 0, "P6\n100 100\n255\n", 100 * 100 * 3},
        // Palette colour: 24-bit.
        {TestFile("generated/echo_lossless_10frames.dcm"), {"--frame", "3"}, 0, "P6\n600 430\n255\n", 600 * 430 * 3},
        {TestFile("generated/echo_lossless_10frames.dcm"), {"--frame=3"}, 0, "P6\n600 430\n255\n", 600 * 430 * 3},
        // 32-bit samples, a frame of native data.
        {TestFile("real/rtdose.dcm"), {"--frame", "14"}, 0, "P5\n10 10\n65535\n", 10 * 10 * 2},
        {TestFile("real/reportsi.dcm"), {}, 69, nullptr, 0, "The file holds no image"}, // no pixel data
        // Compressions decoded through codec libraries.
        {TestFile("real/MR_small_jpeg_ls_lossless.dcm"), {}, 0, "P5\n64 64\n65535\n", 64 * 64 * 2},
        {TestFile("real/MR_small_jp2klossless.dcm"), {}, 0, "P5\n64 64\n65535\n", 64 * 64 * 2},
        {TestFile("real/no-such-file.dcm"), {}, 66, nullptr, 0},
        {std::filesystem::temp_directory_path().string(), {}, 66, nullptr, 0}, // a folder
        {damaged, {}, 65, nullptr, 0, "is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Checked first, so that missing test data shows up as such and not as a fault of the
        // program.
        if (c.status != 66) { // 66: an input that cannot be opened, on purpose
            ASSERT_TRUE(Readable(c.file));
        }
        // A picture left by the case before would hide that this one wrote nothing, and would
        // break the check that a failure leaves no file.
        std::filesystem::remove(out);
        std::vector<std::string> args = {"decode", c.file, out.string()};
        // The options follow the operands here, so the program has to accept them in that place,
        // both as "--frame 3" and as "--frame=3".
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const TCliRun r = RunCli(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (!c.header) {
            EXPECT_FALSE(std::filesystem::exists(out));
            // rfind with position 0 finds the text only at the very start, so this tests for a
            // prefix.
            EXPECT_EQ(r.err.rfind("calyxa-cli decode: ", 0), 0u) << r.err; // every failure says why
            if (c.reason) {
                EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
            }
            continue;
        }
        EXPECT_EQ(r.err, "");
        const std::string data = ReadFile(out);
        const std::string header(c.header);
        // This has to stop the test on a mismatch: with data shorter than the header, the unsigned
        // subtraction below would wrap round to a huge number.
        ASSERT_EQ(data.substr(0, header.size()), header);
        EXPECT_EQ(data.size() - header.size(), c.bytes);
    }
    // The table checks only the prefix of the message for inputs that cannot be opened; this
    // checks the wording.
    EXPECT_NE(RunCli({"decode", TestFile("real/no-such-file.dcm"), "x"}).err.find("Cannot open file"),
              std::string::npos);
    std::filesystem::remove(out);
    std::filesystem::remove(damaged);
}

TEST(Cli, DecodeIntoAnOutputThatCannotBeCreatedFailsWithItsOwnCode)
{
    // Never created, and the process number keeps the name from matching a folder that exists. The
    // program must not make the missing folder itself, as the last check on it shows.
    const auto dir = std::filesystem::temp_directory_path()
        / ("calyxa-cli-no-such-folder-" + std::to_string(::getpid()));
    const TCliRun r = RunCli({"decode", TestFile("real/simple-test.dcm"), (dir / "out.pnm").string()});
    EXPECT_EQ(r.status, 73);
    EXPECT_NE(r.err.find("Cannot create file"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir));
    // A device that takes nothing: the write fails (and the device is not removed as a cut-short picture).
    const TCliRun full = RunCli({"decode", TestFile("real/CT_small.dcm"), "/dev/full"});
    // Opening /dev/full succeeds and only writing to it fails, so the message differs from the one
    // above while the exit code is the same.
    EXPECT_EQ(full.status, 73);
    EXPECT_NE(full.err.find("Cannot write file"), std::string::npos) << full.err;
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST(Cli, SixteenBitSamplesAreBigEndianAndColourIsRGB)
{
    // Another name than in the decode test above, so the two do not overwrite each other's picture
    // when run side by side.
    const auto out = std::filesystem::temp_directory_path() / "calyxa-cli-test2.pnm";
    ASSERT_TRUE(Readable(TestFile("real/MR_small.dcm")));
    ASSERT_TRUE(Readable(TestFile("generated/SC_rgb_native.dcm")));
    // MR_small: the largest sample becomes 65535, the smallest 0.
    ASSERT_EQ(RunCli({"decode", TestFile("real/MR_small.dcm"), out.string()}).status, 0);
    std::string data = ReadFile(out);
    const std::string header = "P5\n64 64\n65535\n";
    ASSERT_EQ(data.size(), header.size() + 64 * 64 * 2);
    const std::string body = data.substr(header.size());
    bool sawMax = false;
    // Steps by whole samples: the bytes 00 FF FF 00 are two samples and must not count as a
    // maximum across their border.
    for (size_t i = 0; i + 1 < body.size(); i += 2)
        sawMax |= static_cast<uint8_t>(body[i]) == 0xFF && static_cast<uint8_t>(body[i + 1]) == 0xFF;
    EXPECT_TRUE(sawMax);
    // A buffer holding blue, green, red is written red, green, blue.
    calyxa::TImageIO io;
    // The same file loaded directly through the library gives the pixels to compare the program's
    // output with.
    io.LoadFromFileDICOM(TestFile("generated/SC_rgb_native.dcm"));
    ASSERT_EQ(RunCli({"decode", TestFile("generated/SC_rgb_native.dcm"), out.string()}).status, 0);
    data = ReadFile(out);
    // The length of the header is also the offset of the first pixel's red byte.
    const size_t h = std::string("P6\n100 100\n255\n").size();
    ASSERT_EQ(data.size(), h + 100 * 100 * 3);
    ASSERT_EQ(io.IEBitmap()->Width(), 100);
    const uint8_t* px = io.IEBitmap()->Scanline(0);
    // Red is the third byte in the buffer and the first in the file, and blue the other way round.
    // Green is in the middle in both, so it would not tell the two orders apart.
    EXPECT_EQ(static_cast<uint8_t>(data[h]), px[2]);
    EXPECT_EQ(static_cast<uint8_t>(data[h + 2]), px[0]);
    std::filesystem::remove(out);
}

TEST(Cli, TagsListsOneElementALine)
{
    ASSERT_TRUE(Readable(TestFile("real/CT_small.dcm")));
    const TCliRun r = RunCli({"tags", TestFile("real/CT_small.dcm")});
    EXPECT_EQ(r.status, 0);
    // The columns are tag, type, name, length and value. The length is the stored one: the UID has
    // 19 characters and is padded to an even 20, and the padding is not printed.
    EXPECT_NE(r.out.find("(0002,0010) UI TransferSyntaxUID                        20  1.2.840.10008.1.2.1\n"),
              std::string::npos)
        << r.out.substr(0, 400);
    EXPECT_NE(r.out.find("(0028,0010) US Rows                                      2  128\n"), std::string::npos);
    // A missing operand is a usage error, 64, unlike a named file that cannot be opened, 66.
    // Asking for help counts as success even though no file is named.
    EXPECT_EQ(RunCli({"tags"}).status, 64);
    EXPECT_EQ(RunCli({"tags", TestFile("real/no-such-file.dcm")}).status, 66);
    EXPECT_EQ(RunCli({"tags", "--help"}).status, 0);
    EXPECT_EQ(RunCli({"decode", "--help"}).status, 0);
}

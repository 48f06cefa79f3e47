// calyxa-cli decode and tags, run as a program.
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

using namespace calyxa::test;

namespace {

// What one run of the program left behind. RunCli fills it, and the tests compare status with the
// expected exit code and search out for text.
struct Result {
    // The exit code, or -1 when popen failed or the command did not exit normally.
    int status;
    std::string out;
};

// args goes through the shell as it stands, so callers wrap paths in Q and append options
// unquoted.
Result RunCli(const std::string& args)
{
    // popen captures only standard output; the redirection puts error messages into the same pipe,
    // so tests can find them in out.
    const std::string cmd = std::string(CALYXA_CLI) + " " + args + " 2>&1";
    Result r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    // Reads to the end of the output before pclose, so the program is never cut off while still
    // writing.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// A file that cannot be opened gives an empty string, which then fails the callers' header or size
// checks.
std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Keeps the shell from splitting or expanding a path. The path itself must hold no single quote,
// which would end the quoting.
std::string Q(const std::string& s) { return "'" + s + "'"; }

} // namespace

TEST(Cli, DecodeWritesNetpbmAndTellsTheOutcome)
{
    const auto out = std::filesystem::temp_directory_path() / "calyxa-cli-test.pnm";
    const struct {
        const char* file;
        const char* extra;
        int status;
        const char* header; // nullptr: no file written
        // Sample bytes after the header: a maximum of 65535 takes two bytes a sample, so 128 x 128
        // grey gives 32768, and P6 has three samples a pixel.
        size_t bytes;
    } cases[] = {
        {"real/CT_small.dcm", "", 0, "P5\n128 128\n65535\n", 128 * 128 * 2},
        {"real/simple-test.dcm", "", 0, "P5\n5 10\n255\n", 50},
        {"generated/SC_rgb_native.dcm", "", 0, "P6\n100 100\n255\n", 100 * 100 * 3},
        {"generated/echo_lossless_10frames.dcm", "--frame 3", 0, "P5\n600 430\n255\n", 600 * 430},
        {"real/rtdose.dcm", "", 3, nullptr, 0},   // 32-bit samples are left undecoded
        {"real/reportsi.dcm", "", 3, nullptr, 0}, // no pixel data
        {"real/no-such-file.dcm", "", 1, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.status != 1) { // status 1: a file that is not there
            ASSERT_TRUE(Readable(TestFile(c.file)));
        }
        // A picture left by the case before would break the check that no file was written, or
        // pass for this case's output.
        std::filesystem::remove(out);
        const Result r = RunCli("decode " + Q(TestFile(c.file)) + " " + Q(out.string()) + " " + c.extra);
        EXPECT_EQ(r.status, c.status) << r.out;
        if (!c.header) {
            EXPECT_FALSE(std::filesystem::exists(out));
            continue;
        }
        const std::string data = ReadFile(out);
        const std::string header(c.header);
        // Must stop the test on a mismatch: with data shorter than the header, the unsigned
        // subtraction below would wrap.
        ASSERT_EQ(data.substr(0, header.size()), header);
        EXPECT_EQ(data.size() - header.size(), c.bytes);
    }
    EXPECT_NE(RunCli("decode " + Q(TestFile("real/no-such-file.dcm")) + " x").out.find("Cannot open file"),
              std::string::npos);
    std::filesystem::remove(out);
}

TEST(Cli, SixteenBitSamplesAreBigEndianAndColourIsRGB)
{
    const auto out = std::filesystem::temp_directory_path() / "calyxa-cli-test2.pnm";
    ASSERT_TRUE(Readable(TestFile("real/MR_small.dcm")));
    ASSERT_TRUE(Readable(TestFile("generated/SC_rgb_native.dcm")));
    // MR_small: the largest sample becomes 65535, the smallest 0.
    ASSERT_EQ(RunCli("decode " + Q(TestFile("real/MR_small.dcm")) + " " + Q(out.string())).status, 0);
    std::string data = ReadFile(out);
    const std::string header = "P5\n64 64\n65535\n";
    ASSERT_EQ(data.size(), header.size() + 64 * 64 * 2);
    const std::string body = data.substr(header.size());
    bool sawMax = false;
    // The casts matter where char is signed: 0xFF would then be -1 and never equal 255.
    for (size_t i = 0; i + 1 < body.size(); i += 2)
        sawMax |= static_cast<uint8_t>(body[i]) == 0xFF && static_cast<uint8_t>(body[i + 1]) == 0xFF;
    EXPECT_TRUE(sawMax);
    // A buffer holding blue, green, red is written red, green, blue.
    calyxa::TImageIO io;
    // The library's own load of the same file is the reference for the colour order.
    io.LoadFromFileDICOM(TestFile("generated/SC_rgb_native.dcm"));
    ASSERT_EQ(RunCli("decode " + Q(TestFile("generated/SC_rgb_native.dcm")) + " " + Q(out.string())).status, 0);
    data = ReadFile(out);
    // The header is 15 bytes, so data[15] is the first pixel's red, which the buffer holds at
    // px[2].
    const size_t h = std::string("P6\n100 100\n255\n").size();
    ASSERT_EQ(data.size(), h + 100 * 100 * 3);
    ASSERT_EQ(io.IEBitmap()->Width(), 100);
    const uint8_t* px = io.IEBitmap()->Scanline(0);
    EXPECT_EQ(static_cast<uint8_t>(data[h]), px[2]);
    EXPECT_EQ(static_cast<uint8_t>(data[h + 2]), px[0]);
    std::filesystem::remove(out);
}

TEST(Cli, TagsListsOneElementALine)
{
    ASSERT_TRUE(Readable(TestFile("real/CT_small.dcm")));
    const Result r = RunCli("tags " + Q(TestFile("real/CT_small.dcm")));
    EXPECT_EQ(r.status, 0);
    // The UID has 19 characters and is padded to an even 20; the padding null is listed as the
    // final dot.
    EXPECT_NE(r.out.find("(0002,0010) UI 20 1.2.840.10008.1.2.1."), std::string::npos) << r.out.substr(0, 400);
    // Rows is 128, stored little endian as the bytes 80 00.
    EXPECT_NE(r.out.find("(0028,0010) US 2 80 00"), std::string::npos);
    EXPECT_EQ(RunCli("tags").status, 1);
    EXPECT_EQ(RunCli("tags --help").status, 0);
    EXPECT_EQ(RunCli("decode --help").status, 0);
}

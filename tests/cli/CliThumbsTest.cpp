// calyxa-cli thumbs, run as a program: the files it writes are the builder's own thumbnails, the
// lines it prints, the placeholders named with their reasons, and its exit codes.
#include "RunCli.h"
#include "TThumbBuilder.h"
#include "ThumbTestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace calyxa {
namespace {

namespace fs = std::filesystem;
using test::Lines;
using test::RunCli;
using test::ScanTree;
using test::TCliRun;

// The run went through, but at least one file got a placeholder or had no image. The three codes
// below carry the values of EX_USAGE, EX_NOINPUT and EX_CANTCREAT in sysexits.h.
constexpr int kPartial = 1;
constexpr int kUsage = 64;
constexpr int kNoInput = 66;
constexpr int kCannotCreate = 73;

// A file that cannot be opened reads as an empty vector, not as an error, so callers check for
// emptiness themselves.
std::vector<uint8_t> ReadAll(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The thumbnail the viewer's builder makes of a file, in this process.
std::vector<uint8_t> BuiltHere(const fs::path& file)
{
    // Only the name is set before the build; the builder reads the file itself and leaves its
    // result in the same record. Without an image the function returns no bytes.
    TThumbBuilder builder;
    TThumbData r;
    r.Name = file;
    builder.BuildThumbnail(r);
    return r.Image ? r.Image->Data() : std::vector<uint8_t>{};
}

TEST(CliThumbs, WritesTheBuildersThumbnailOfEveryFileAndNamesThePlaceholders)
{
    ScanTree tree;
    tree.Write("in/img10.dcm", test::RampImage(600, 300));
    tree.Write("in/img2.dcm", test::RampImage(100, 80));
    tree.Write("in/broken.dcm", test::CorruptJPEGImage(37, 23));
    tree.Write("in/packed.dcm", test::Packed12BitImage(40, 20)); // a layout the reader does not decode
    tree.Write("in/IM0003", test::RampImage(20, 30));            // no extension
    tree.Write("in/notes.txt", "not an image at all");
    tree.Write("in/sub/deeper.dcm", test::RampImage(50, 50)); // not directly in the folder
    const TCliRun r = RunCli({"thumbs", (tree / "in").native(), (tree / "out").native()});
    // Three of the six files yield no real picture, which is enough for the partial status
    // although a JPEG is written for each of the six.
    EXPECT_EQ(r.status, kPartial) << r.err;

    // One line per file, in natural name order: name, size, build time.
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 6u) << r.out;
    // Group 1 is the name and group 2 the size with its optional mark. The build time differs from
    // run to run, so only its form is checked: one decimal and the unit.
    const std::regex line(R"(([^\t]+)\t(\d+ x \d+( \((placeholder|no image)\))?)\t\d+\.\d ms)");
    // Natural order ignores letter case (broken before IM0003) and compares digits as numbers
    // (img2 before img10). The longer side is limited to 255: 600 x 300 becomes 255 x 127, the
    // 127.5 being cut, not rounded up. Smaller images keep their size, as 20 x 30 shows.
    const std::vector<std::pair<std::string, std::string>> expected = {{"broken.dcm", "32 x 32 (placeholder)"},
                                                                       {"IM0003", "20 x 30"},
                                                                       {"img2.dcm", "100 x 80"},
                                                                       {"img10.dcm", "255 x 127"},
                                                                       {"notes.txt", "1 x 1 (no image)"},
                                                                       {"packed.dcm", "32 x 32 (placeholder)"}};
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, line)) << lines[i];
        EXPECT_EQ(m[1], expected[i].first);
        EXPECT_EQ(m[2], expected[i].second);
    }
    // The placeholder and the file without an image are named on standard error, with the reason
    // every command gives for that file (here: what decode says of it).
    const auto reason = [&](const char* name) {
        // Runs decode on the same file, which has to fail, and puts the thumbs prefix in place of
        // the decode prefix. The rest of the message must then match to the byte, so the two
        // commands cannot drift apart in their wording.
        const TCliRun decode = RunCli({"decode", (tree / "in" / name).native(), (tree / "decoded.pnm").native()});
        EXPECT_NE(decode.status, 0);
        const std::string prefix = "calyxa-cli decode: ";
        EXPECT_EQ(decode.err.rfind(prefix, 0), 0u) << decode.err;
        return "calyxa-cli thumbs: " + decode.err.substr(prefix.size());
    };
    // Comparing the whole of standard error also proves that the good files add nothing to it and
    // that the reasons follow the order of the listing.
    EXPECT_EQ(r.err, reason("broken.dcm") + reason("notes.txt") + reason("packed.dcm"));
    EXPECT_NE(r.err.find("broken.dcm"), std::string::npos);
    EXPECT_NE(r.err.find("packed.dcm\": This file stores its image as 12-bit samples"), std::string::npos) << r.err;

    // The files are the builder's own thumbnails.
    for (const auto& [in, out] : {std::pair{"broken.dcm", "broken.jpg"},
                                  {"IM0003", "IM0003.jpg"},
                                  {"img2.dcm", "img2.jpg"},
                                  {"img10.dcm", "img10.jpg"},
                                  {"notes.txt", "notes.jpg"},
                                  {"packed.dcm", "packed.jpg"}}) {
        const std::vector<uint8_t> written = ReadAll(tree / "out" / out);
        // Needed before the comparison: a missing output and a builder without an image both give
        // an empty vector and would count as equal.
        EXPECT_FALSE(written.empty()) << out;
        EXPECT_EQ(written, BuiltHere(tree / "in" / in)) << out;
    }
    EXPECT_FALSE(fs::exists(tree / "out/deeper.jpg"));
    // Exactly one output per input, with no temporary or extra file left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(tree / "out"), fs::directory_iterator()), 6);
}

TEST(CliThumbs, AFolderOfGoodFilesIsDoneAndNamesThatMeetKeepTheirWholeName)
{
    ScanTree tree;
    // Both names would become a.jpg. The first in order, a.dcm, gets it, and a.ima keeps its
    // extension and becomes a.ima.jpg.
    tree.Write("in/a.dcm", test::RampImage(30, 30));
    tree.Write("in/a.ima", test::RampImage(40, 40));
    const TCliRun r = RunCli({"thumbs", (tree / "in").native(), (tree / "out").native()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadAll(tree / "out/a.jpg"), BuiltHere(tree / "in/a.dcm"));
    EXPECT_EQ(ReadAll(tree / "out/a.ima.jpg"), BuiltHere(tree / "in/a.ima"));
}

TEST(CliThumbs, ExitCodesOfAWrongCallAMissingFolderAndAnOutputThatCannotBeMade)
{
    ScanTree tree;
    tree.Write("in/a.dcm", test::RampImage(30, 30));
    tree.Write("file", "x");
    EXPECT_EQ(RunCli({"thumbs", (tree / "in").native()}).status, kUsage);
    EXPECT_EQ(RunCli({"thumbs", "a", "b", "c"}).status, kUsage);

    // The output folder could be made here, so the status comes from the input alone; in the two
    // blocked calls below it is the other way round.
    const TCliRun missing = RunCli({"thumbs", (tree / "nothing").native(), (tree / "out").native()});
    EXPECT_EQ(missing.status, kNoInput);
    EXPECT_NE(missing.err.find("is not a folder"), std::string::npos) << missing.err;
    EXPECT_EQ(RunCli({"thumbs", (tree / "file").native(), (tree / "out").native()}).status, kNoInput);

    const TCliRun blocked = RunCli({"thumbs", (tree / "in").native(), (tree / "file").native()});
    EXPECT_EQ(blocked.status, kCannotCreate) << blocked.err;
    // A folder cannot be created below a plain file, which is a different failure from the output
    // path being a file itself.
    const TCliRun below = RunCli({"thumbs", (tree / "in").native(), (tree / "file/out").native()});
    EXPECT_EQ(below.status, kCannotCreate) << below.err;
}

} // namespace
} // namespace calyxa

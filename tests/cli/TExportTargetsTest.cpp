// The export's naming rule: where each source's JPEG file goes, and how names that would meet are
// kept apart.
#include "TExportTargets.h"
#include "TProgressBar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using calyxa::cli::TExportTargets;
using calyxa::cli::TProgressBar;

// Sources and Targets run in parallel, in scan order. Name becomes part of the test's name, so it
// must be unique and hold only letters, digits or underscores.
struct TNamingCase {
    const char* Name;
    std::vector<std::string> Sources; // below the tree
    std::vector<std::string> Targets; // below OUTDIR
};

class ExportNaming : public testing::TestWithParam<TNamingCase> { };

TEST_P(ExportNaming, TargetsFollowTheRule)
{
    // A tree that does not exist: no source is a real file, so only the names decide.
    const std::string tree = "/nonexistent-calyxa-tree/";
    const std::string out = "/nonexistent-calyxa-out/";
    std::vector<fs::path> sources;
    for (const std::string& s : GetParam().Sources)
        sources.emplace_back(tree + s);
    const std::vector<fs::path> targets = TExportTargets::Choose(sources, tree, out);
    // Stops the test on a mismatch, since the loop indexes Targets by the position in the result.
    ASSERT_EQ(targets.size(), GetParam().Targets.size());
    for (size_t i = 0; i < targets.size(); ++i)
        EXPECT_EQ(targets[i].native(), out + GetParam().Targets[i]) << "source " << GetParam().Sources[i];
}

// The last dotted part counts as the extension, even in a UID, but a leading dot does not start
// one. Names are compared without letter case, and folders the output needs are taken as well:
// x.jpg/a.dcm makes x.jpg a folder, so x.dcm becomes x-1.jpg. Numbers count up until one is free:
// with scan-1.jpg and scan.jpg taken, the third source gets scan-2.jpg.
const TNamingCase kNamingCases[] = {
    {"Extension", {"scan.dcm"}, {"scan.jpg"}},
    {"NoExtension", {"IM0001"}, {"IM0001.jpg"}},
    {"DottedUid", {"1.2.840.5"}, {"1.2.840.jpg"}},
    {"HiddenFile", {".dcm"}, {".dcm.jpg"}},
    {"FoldersMirrored", {"a/b/scan.dcm", "a/scan.dcm"}, {"a/b/scan.jpg", "a/scan.jpg"}},
    {"SameStemNumberedInScanOrder", {"scan.dcm", "scan", "scan.ima"}, {"scan.jpg", "scan-1.jpg", "scan-2.jpg"}},
    {"LetterCaseMeets", {"Scan.dcm", "scan.dcm", "SCAN"}, {"Scan.jpg", "scan-1.jpg", "SCAN-2.jpg"}},
    {"NumberedNameAlreadyTaken", {"scan-1.dcm", "scan.dcm", "scan"}, {"scan-1.jpg", "scan.jpg", "scan-2.jpg"}},
    {"FolderNameIsNoFileName", {"x.jpg/a.dcm", "x.dcm"}, {"x.jpg/a.jpg", "x-1.jpg"}},
    {"FolderNameLetterCase", {"X.JPG/a.dcm", "x.dcm"}, {"X.JPG/a.jpg", "x-1.jpg"}},
    {"InnerFolderIsNoFileName", {"p/q.jpg/r/a.dcm", "p/q"}, {"p/q.jpg/r/a.jpg", "p/q-1.jpg"}},
    {"SameNameInTwoFolders", {"a/scan.dcm", "b/scan.dcm"}, {"a/scan.jpg", "b/scan.jpg"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ExportNaming, testing::ValuesIn(kNamingCases),
                         [](const testing::TestParamInfo<TNamingCase>& c) { return c.param.Name; });

// A source whose JPEG name is itself an input file of the run is never written over.
TEST(ExportNamingFiles, AnInputFileIsNeverATarget)
{
    // The process id keeps test programs that run at the same time out of each other's folder.
    const fs::path tree = fs::temp_directory_path() / ("calyxa-naming-" + std::to_string(::getpid()));
    fs::create_directories(tree);
    for (const char* name : {"scan.dcm", "scan.jpg"})
        std::ofstream(tree / name) << "x";
    const std::string treeDir = tree.native() + "/";
    const std::vector<fs::path> targets = TExportTargets::Choose({tree / "scan.dcm", tree / "scan.jpg"}, treeDir,
                                                                 treeDir + "out/");
    // The files must exist while Choose runs. They are removed before the first check, so a failed
    // assertion leaves nothing behind.
    fs::remove_all(tree);
    ASSERT_EQ(targets.size(), 2u);
    // "scan.jpg" in OUTDIR is no input; within the tree it would be.
    EXPECT_EQ(targets[0].native(), treeDir + "out/scan.jpg");
    // Both sources have the stem scan, and the first one has already taken scan.jpg.
    EXPECT_EQ(targets[1].native(), treeDir + "out/scan-1.jpg");

    const std::vector<fs::path> inPlace = [&] {
        fs::create_directories(tree);
        for (const char* name : {"scan.dcm", "scan.jpg"})
            std::ofstream(tree / name) << "x";
        // Source and output folder are the same here, so writing scan.jpg would destroy an input.
        auto t = TExportTargets::Choose({tree / "scan.dcm", tree / "scan.jpg"}, treeDir, treeDir);
        fs::remove_all(tree);
        return t;
    }();
    ASSERT_EQ(inPlace.size(), 2u);
    EXPECT_EQ(inPlace[0].native(), treeDir + "scan-1.jpg"); // scan.jpg is an input
    // This source may not even take its own name, and scan-1.jpg went to the first source, so the
    // count goes on to 2.
    EXPECT_EQ(inPlace[1].native(), treeDir + "scan-2.jpg");
}

TEST(ExportProgress, LineAndClock)
{
    EXPECT_EQ(TProgressBar::Clock(0), "0:00");
    // Seconds are rounded before they are split into minutes, so 59.6 carries over to 1:00 and
    // does not show as 0:60.
    EXPECT_EQ(TProgressBar::Clock(59.6), "1:00");
    EXPECT_EQ(TProgressBar::Clock(3725), "1:02:05");
    EXPECT_EQ(TProgressBar::Line(0, 10, 0), "[..............................]  0/10  -- files/s  --:-- left");
    // Five files in 2.5 s make 2.0 files/s; the other five need 2.5 s, shown rounded as 0:03. Half
    // the files fill 15 of the 30 cells.
    EXPECT_EQ(TProgressBar::Line(5, 10, 2.5), "[###############...............]  5/10  2.0 files/s  0:03 left");
    // An empty run shows a full bar, and no rate or time left is worked out from zero files.
    EXPECT_EQ(TProgressBar::Line(0, 0, 1), "[##############################]  0/0  -- files/s  --:-- left");
}

} // namespace

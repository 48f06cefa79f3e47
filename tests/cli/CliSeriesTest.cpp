// calyxa-cli series, run as a program: lines and JSON in reading order, a DICOMDIR named directly,
// a damaged one reported, wrong use.
#include "RunCli.h"
#include "ScanTree.h"
#include "StudyFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using calyxa::test::RunCli;
using calyxa::test::StudyFile;
using calyxa::test::TCliRun;

// Three slices of one series whose names, instance numbers and positions disagree: x is number 2
// at 2 along the normal, y is number 3 at 3, and z is number 1 moved to 3. By position they read
// x, z, y, since y and z tie at 3 and the lower instance number comes first. File names alone
// would give x, y, z and numbers alone z, x, y, so a wrong sort key shows in the output.
void WriteSlices(const calyxa::test::ScanTree& tree)
{
    const char* names[] = {"x", "y", "z"};
    const char* numbers[] = {"2", "3", "1"};
    for (int k = 0; k < 3; ++k) {
        StudyFile f;
        f.Instance = numbers[k];
        // A backslash separates the values of a DICOM element, so x gets the three values 0, 0 and
        // 2.
        f.Position = std::string("0\\0\\") + numbers[k];
        f.Orientation = "1\\0\\0\\0\\1\\0";
        if (k == 2)
            f.Position = "0\\0\\3"; // on the plane of y
        tree.Write(std::string("s/") + names[k], calyxa::test::StudyFileBytes(f));
    }
}

TEST(CliSeries, LinesAndJsonInReadingOrder)
{
    calyxa::test::ScanTree tree;
    WriteSlices(tree);
    const TCliRun lines = RunCli({"series", tree.Root().native()});
    EXPECT_EQ(lines.status, 0);
    // The line shows the name with a space, while the JSON below keeps the stored DOE^JANE.
    EXPECT_EQ(lines.out, "DOE JANE  (ID P1)\t2024-01-02  CHEST\t1  AXIAL  CT  3\tposition\tduplicate positions\n");

    const TCliRun json = RunCli({"series", tree.Root().native(), "--json"});
    EXPECT_EQ(json.status, 0);
    const std::string s = tree.Root().native() + "/s/";
    EXPECT_EQ(
        json.out,
        "[\n{\"PatientName\":\"DOE^JANE\",\"PatientID\":\"P1\",\"studies\":[{\"StudyInstanceUID\":\"1.2.3\","
        "\"StudyDate\":\"20240102\",\"StudyDescription\":\"CHEST\",\"series\":[{\"SeriesInstanceUID\":\"1.2.3.1\","
        "\"SeriesNumber\":\"1\",\"SeriesDescription\":\"AXIAL\",\"Modality\":\"CT\",\"order\":\"position\","
        "\"warnings\":\"duplicate positions\",\"instances\":[{\"file\":\""
            + s
            + "x\",\"InstanceNumber\":2,\"frames\":1},"
              "{\"file\":\""
            + s + "z\",\"InstanceNumber\":1,\"frames\":1},{\"file\":\"" + s
            + "y\",\"InstanceNumber\":3,\"frames\":1}]}]}]}\n]\n");
}

TEST(CliSeries, ADicomDirNamedOrDamaged)
{
    calyxa::test::ScanTree tree;
    WriteSlices(tree);
    // A preamble and the DICM mark, followed by bytes that form no directory.
    tree.Write("DICOMDIR", std::string(128, '\0') + "DICM" + std::string(20, '\x01'));
    const TCliRun r = RunCli({"series", (tree / "DICOMDIR").native()});
    EXPECT_EQ(r.status, 0);
    // The count stays 3: the damaged DICOMDIR is not taken for a slice.
    EXPECT_NE(r.out.find("1  AXIAL  CT  3"), std::string::npos);
    EXPECT_NE(r.err.find("cannot be used"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the folder was scanned instead"), std::string::npos);
}

TEST(CliSeries, WrongUse)
{
    EXPECT_EQ(RunCli({"series"}).status, 64);
    EXPECT_EQ(RunCli({"series", "/nonexistent/calyxa/tree"}).status, 66);
    // A path that exists but holds nothing to list ends like a missing one.
    EXPECT_EQ(RunCli({"series", "/dev/null"}).status, 66);
    const TCliRun help = RunCli({"series", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: calyxa-cli series PATH [--json]"), std::string::npos);
}

} // namespace

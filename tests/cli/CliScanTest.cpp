// calyxa-cli scan, run as a program.
#include "RunCli.h"
#include "ScanTree.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using calyxa::test::RunCli;
using calyxa::test::TCliRun;

TEST(CliScan, PrintsOneLinePerFolderRowWithItsPath)
{
    calyxa::test::ScanTree tree;
    tree.Dicom("a.dcm");
    // A byte that is not valid UTF-8 by itself, so the scan must cope with names that are not
    // proper text.
    tree.Dicom("only/\xff.dcm");
    tree.Other("only/notes.txt");
    // 128 zero bytes and "DICM" are how a DICOM file begins, so this one passes by content and
    // must be left out because of its name.
    tree.Write("only/DICOMDIR", std::string(128, '\0') + "DICM");
    const TCliRun r = RunCli({"scan", tree.Root().native()});
    EXPECT_EQ(r.status, 0);
    // A tab separates the row from the path. The folder "only" shows one file although it holds
    // three.
    EXPECT_EQ(r.out,
              "Folder:1 files (1)\t" + tree.Root().native()
                  + "\n"
                    "Folder:2 files (1)\t"
                  + (tree / "only").native() + "\n");
}

TEST(CliScan, TreeWithoutDicomFilesPrintsNothingAndUnreadableFilesDoNotStopIt)
{
    calyxa::test::ScanTree tree;
    tree.Other("a.txt");
    // Two links that point at each other cannot be opened. The scan still gives 0, where export
    // reports such links and gives 1.
    std::filesystem::create_symlink("l2", tree / "l1");
    std::filesystem::create_symlink("l1", tree / "l2");
    const TCliRun r = RunCli({"scan", tree.Root().native()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

TEST(CliScan, HelpAndWrongUse)
{
    const TCliRun help = RunCli({"scan", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: calyxa-cli scan TREE"), std::string::npos);
    EXPECT_EQ(RunCli({"scan"}).status, 64);
    // A missing folder is an input that cannot be opened, while a missing argument is a wrong
    // call.
    EXPECT_EQ(RunCli({"scan", "/nonexistent/calyxa/tree"}).status, 66);
    EXPECT_EQ(RunCli({"scan", "/dev/null"}).status, 66); // not a folder
}

} // namespace

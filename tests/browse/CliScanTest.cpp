// calyxa-cli scan, run as a program.
#include "ScanTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct CliRun {
    int status;
    std::string out;
};

// Runs the program through the shell, so args is shell text and paths must go through Quote. Its
// error output is dropped; status stays -1 when the pipe cannot be opened or the program does not
// exit normally.
CliRun RunCli(const std::string& args)
{
    const std::string cmd = std::string(CALYXA_CLI) + " " + args + " 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    CliRun r{-1, {}};
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Inside single quotes the shell takes every byte as it is except the quote, which has to close
// the string, stand escaped and reopen it: a'b becomes 'a'\''b'.
std::string Quote(const std::filesystem::path& p)
{
    std::string q = "'";
    for (char c : p.native())
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

TEST(CliScan, PrintsOneLinePerFolderRowWithItsPath)
{
    calyxa::test::ScanTree tree;
    tree.Dicom("a.dcm");
    tree.Dicom("only/\xff.dcm");
    tree.Other("only/notes.txt");
    // Has the DICM marker at 128 and still does not count: the row for "only" says 1 file.
    tree.Write("only/DICOMDIR", std::string(128, '\0') + "DICM");
    const CliRun r = RunCli("scan " + Quote(tree.Root()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Folder:1 files (1)\t" + tree.Root().native() + "\n"
                     "Folder:2 files (1)\t" + (tree / "only").native() + "\n");
}

TEST(CliScan, TreeWithoutDicomFilesPrintsNothingAndUnreadableFilesDoNotStopIt)
{
    calyxa::test::ScanTree tree;
    tree.Other("a.txt");
    // Two links to each other, which cannot be opened; the exit status stays 0.
    std::filesystem::create_symlink("l2", tree / "l1");
    std::filesystem::create_symlink("l1", tree / "l2");
    const CliRun r = RunCli("scan " + Quote(tree.Root()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

TEST(CliScan, HelpAndWrongUse)
{
    const CliRun help = RunCli("scan --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: calyxa-cli scan TREE"), std::string::npos);
    EXPECT_EQ(RunCli("scan").status, 1);
    EXPECT_EQ(RunCli("scan /nonexistent/calyxa/tree").status, 1);
}

} // namespace

/*
 * Tests the search of a folder tree for DICOM files on real trees built on disk: the quick test of
 * one file, the rows the files are grouped into by folder, and the natural order of names. Most
 * scan tests go through Scan, which lists the files with FindFilesRecursive and then has
 * GroupDicomFiles pick the DICOM files and make the folder rows; Rows turns the outcome into text
 * to compare. Tests that need a mask, an excluded folder, a change on disk between the two steps
 * or a second scan after Clear call the scanner themselves.
 */
#include "TDicomScanner.h"

#include "Errors.h"
#include "ScanTree.h"
#include "TNaturalOrder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace calyxa {
namespace {

namespace fs = std::filesystem;
using test::ScanTree;

// Listing has to come before grouping, which works on what FoundFiles holds. The mask "*.*" also
// takes names without a dot, such as "file-link" in a test below.
TDicomScanner Scan(const fs::path& folder)
{
    TDicomScanner scan;
    scan.FindFilesRecursive(scan.FoundFiles, folder, "*.*");
    scan.GroupDicomFiles();
    return scan;
}

// Joins each row's text and its folder with a tab, so that one comparison covers the numbering,
// the counts, the order and the exact bytes of the paths.
std::vector<std::string> Rows(const TDicomScanner& scan)
{
    std::vector<std::string> rows;
    for (size_t r = 0; r < scan.FolderList().size(); ++r)
        rows.push_back(scan.RowText(r) + "\t" + scan.FolderList()[r].native());
    return rows;
}

// --- The quick test --------------------------------------------------------------------------------

struct QuickCase {
    // Printed when the case fails; several cases differ by a single byte or letter.
    const char* what;
    const char* name;
    // A std::string, because the contents hold zero bytes that would end a C string.
    std::string bytes;
    bool dicom;
};

TEST(IsDicomFile, MarkerPlacesSizesAndNames)
{
    // 128 zero bytes and the four of the marker make 132, the smallest size that passes. A marker
    // at 0 does not lower that limit: 4 + 127 = 131 bytes is refused, 4 + 128 is accepted.
    const std::string pre(128, '\0');
    // In the third case 4 + 124 = 128 bytes come before "XXXX", so the place of the second marker
    // holds something else and only the marker at 0 can decide.
    const std::vector<QuickCase> cases = {
        {"marker at 128, exactly 132 bytes", "a.dcm", pre + "DICM", true},
        {"marker at 128, more after it", "b.dcm", pre + "DICM" + std::string(500, 'z'), true},
        {"marker at 0, other bytes at 128", "c", "DICM" + std::string(124, 'q') + "XXXX" + "tail", true},
        {"marker at 0, exactly 132 bytes", "d", "DICM" + std::string(128, '\0'), true},
        {"marker at 0 but 131 bytes", "e", "DICM" + std::string(127, '\0'), false},
        {"marker cut short at 128 (131 bytes)", "f", pre + "DIC", false},
        {"empty file", "g", "", false},
        {"no marker", "h", std::string(300, 'x'), false},
        {"marker in the wrong case", "i", pre + "dicm", false},
        {"DICOMDIR in capitals is never tested", "DICOMDIR", pre + "DICM", false},
        {"dicomdir in lower case is tested like any file", "dicomdir", pre + "DICM", true},
        {"a name that only begins with DICOMDIR", "DICOMDIR.1", pre + "DICM", true},
        {"a hidden file", ".hidden.dcm", pre + "DICM", true},
        {"a name that is not UTF-8", "\xff\xfe\x80.dcm", pre + "DICM", true},
    };
    ScanTree tree;
    for (const QuickCase& c : cases) {
        const fs::path p = tree.Write(c.name, c.bytes);
        EXPECT_EQ(TDicomScanner::IsDicomFile(p), c.dicom) << c.what;
    }
}

TEST(IsDicomFile, EntriesThatAreNotRegularFiles)
{
    ScanTree tree;
    const fs::path dicom = tree.Dicom("real.dcm");
    const fs::path folder = tree.Folder("folder.dcm");
    fs::create_symlink(dicom, tree / "link.dcm");
    // Its target never exists. That gives a plain false, unlike the link loop in the next test,
    // which raises an error.
    fs::create_symlink(tree / "gone.dcm", tree / "dangling.dcm");
    // Stops the test if the fifo cannot be made: without it the last check would pass on a missing
    // entry and show nothing.
    ASSERT_EQ(::mkfifo((tree / "fifo.dcm").c_str(), 0600), 0);

    EXPECT_TRUE(TDicomScanner::IsDicomFile(tree / "link.dcm")) << "a link is tested by its target";
    EXPECT_FALSE(TDicomScanner::IsDicomFile(tree / "dangling.dcm"));
    EXPECT_FALSE(TDicomScanner::IsDicomFile(tree / "missing.dcm"));
    EXPECT_FALSE(TDicomScanner::IsDicomFile(tree / "real.dcm" / "below")) << "a file used as a folder";
    EXPECT_FALSE(TDicomScanner::IsDicomFile(folder));
    // Opening a fifo for reading would wait for a writer; it is not opened at all.
    EXPECT_FALSE(TDicomScanner::IsDicomFile(tree / "fifo.dcm"));
}

TEST(IsDicomFile, AFileThatCannotBeOpenedRaisesTheOpenError)
{
    ScanTree tree;
    // A link loop exists as an entry but cannot be opened, whoever runs the test.
    fs::create_symlink("loop-b", tree / "loop-a");
    fs::create_symlink("loop-a", tree / "loop-b");
    const fs::path p = tree / "loop-a";
    // Caught by hand rather than with EXPECT_THROW because the message is compared as well. FAIL
    // leaves the test when nothing is raised.
    try {
        TDicomScanner::IsDicomFile(p);
        FAIL() << "no error raised";
    } catch (const EFOpenError& e) {
        // The words after the quoted path are the system's own text for ELOOP.
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + p.native() + "\". Too many levels of symbolic links");
    }
}

// --- Folders ---------------------------------------------------------------------------------------

TEST(FolderOfFile, TextBeforeTheLastDelimiter)
{
    // The root keeps its delimiter, so "/a.dcm" gives "/" and not the empty text, which stands for
    // a name with no folder at all. A path that ends in a delimiter gives the path without it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/data/study/a.dcm", "/data/study"},
        {"/data/study/", "/data/study"},
        {"/a.dcm", "/"},
        {"/", "/"},
        {"relative/a.dcm", "relative"},
        {"a.dcm", ""},
        {"/data/\xff\xfe/a.dcm", "/data/\xff\xfe"},
    };
    for (const auto& [path, folder] : cases)
        EXPECT_EQ(TDicomScanner::FolderOfFile(path).native(), folder) << path;
}

TEST(Grouping, AddFolderKeepsEachFolderOnceAndCountsAreExactByteMatches)
{
    TDicomScanner scan;
    scan.AddFolder("/x/b");
    scan.AddFolder("/x/a");
    scan.AddFolder("/x/b");
    scan.AddFolder("/x/B");
    scan.AddFolder("/x//b");
    // Order is that of the first AddFolder call, without sorting. Path equality compares part by
    // part and takes "/x//b" and "/x/b" as equal, so the fourth entry shows that the list itself
    // goes by bytes.
    const std::vector<fs::path> expected = {"/x/b", "/x/a", "/x/B", "/x//b"};
    EXPECT_EQ(scan.FolderList(), expected);
    // AddFolder only makes a row. No files have been grouped, so a folder in the list counts 0
    // just as an unknown one does.
    EXPECT_EQ(scan.CountFolderFiles("/x/b"), 0);
    EXPECT_EQ(scan.CountFolderFiles("/nowhere"), 0);
    // Rows are indexed from 0 and shown from 1: row 99 reads "Folder:100".
    EXPECT_EQ(TDicomScanner::FolderRowText(0, 12), "Folder:1 files (12)");
    EXPECT_EQ(TDicomScanner::FolderRowText(99, 1), "Folder:100 files (1)");
    // There are four rows; an index past the end gives empty text and an empty list, not an error.
    EXPECT_EQ(scan.RowText(7), "");
    EXPECT_TRUE(scan.FilesOfFolder(7).empty());
}

// --- The scan of a tree ----------------------------------------------------------------------------

TEST(Scan, OwnFilesFirstThenSubfoldersDepthFirstWithCounts)
{
    ScanTree tree;
    tree.Dicom("top1.dcm");
    tree.Other("readme.txt");
    tree.Dicom("top2.dcm");
    tree.Dicom("a/one.dcm");
    tree.Dicom("a/deep/x.dcm");
    tree.Dicom("a/deep/y.dcm");
    tree.Dicom("a/deep/z.dcm");
    tree.Dicom("b/one.dcm");
    tree.Dicom("b/two.dcm");
    tree.Other("c/nothing.txt"); // a folder without DICOM files gets no row
    // Carries the marker but must not raise the count of b, which stays at 2.
    tree.Write("b/DICOMDIR", std::string(128, '\0') + "DICM");

    const TDicomScanner scan = Scan(tree.Root());

    // The picked folder first, then each subfolder's tree in name order.
    const std::vector<std::string> expectedFolders = {tree.Root().native(), (tree / "a").native(),
                                                      (tree / "a/deep").native(), (tree / "b").native()};
    // Parallel to expectedFolders. The loop below puts number and count before each folder, so
    // index 2 becomes "Folder:3 files (3)", a tab and the path of a/deep.
    const std::vector<int> counts = {2, 1, 3, 2};
    std::vector<std::string> expected;
    for (const std::string& f : expectedFolders)
        expected.push_back("\t" + f);
    for (size_t r = 0; r < expected.size(); ++r)
        expected[r] = TDicomScanner::FolderRowText(r, counts[r]) + expected[r];
    EXPECT_EQ(Rows(scan), expected);

    // The listing keeps everything, the two text files and DICOMDIR included: 11 found, less those
    // three, leaves 8 DICOM files.
    EXPECT_EQ(scan.FoundFiles.size(), 11u);
    EXPECT_EQ(scan.FoundDicomFiles().size(), 8u);
    // The picked folder's own files come first, in name order.
    ASSERT_GE(scan.FoundDicomFiles().size(), 2u);
    EXPECT_EQ(scan.FoundDicomFiles()[0], tree / "top1.dcm");
    EXPECT_EQ(scan.FoundDicomFiles()[1], tree / "top2.dcm");
    // The list of a row and the count of its folder are asked for separately and must agree, and
    // no file may turn up under a folder that is not its own.
    for (size_t r = 0; r < scan.FolderList().size(); ++r) {
        const TPathList files = scan.FilesOfFolder(r);
        EXPECT_EQ(static_cast<int>(files.size()), scan.CountFolderFiles(scan.FolderList()[r]));
        for (const fs::path& f : files)
            EXPECT_EQ(TDicomScanner::FolderOfFile(f), scan.FolderList()[r]);
    }
    EXPECT_EQ(scan.SkippedCount(), 0u);
    EXPECT_EQ(scan.SkippedMessage(), "");
}

// Find is the inverse of FilesOfFolder: it gives the row and the index within that row's list,
// both from 0, or nothing for a path that is not among the grouped files.
TEST(Scan, FindGivesEachFilesRowAndPlaceInIt)
{
    ScanTree tree;
    tree.Dicom("top.dcm");
    tree.Dicom("a/x.dcm");
    tree.Dicom("b/one.dcm");
    tree.Dicom("b/two.dcm");
    tree.Other("b/readme.txt");
    const TDicomScanner scan = Scan(tree.Root());
    for (size_t r = 0; r < scan.FolderList().size(); ++r) {
        const TPathList files = scan.FilesOfFolder(r);
        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_EQ(scan.Find(files[i]), std::pair(r, i)) << files[i];
    }
    // The top folder is row 0, a is row 1 and b is row 2; in b, "one.dcm" has index 0 and
    // "two.dcm" index 1.
    EXPECT_EQ(scan.Find(tree / "b/two.dcm"), std::pair(size_t(2), size_t(1)));
    // A file that is not DICOM, one that does not exist, a relative path to a grouped file, and an
    // empty path: none of them has a row.
    for (const fs::path& missing : {tree / "b/readme.txt", tree / "b/three.dcm", fs::path("b/two.dcm"), fs::path()})
        EXPECT_FALSE(scan.Find(missing)) << missing;
}

TEST(Scan, DotFoldersAreSkippedHiddenFilesAreListed)
{
    ScanTree tree;
    tree.Dicom(".git/x.dcm");
    // The folder "sub" has no dot of its own, but it is out of reach because the search does not
    // enter ".hidden" above it.
    tree.Dicom(".hidden/sub/y.dcm");
    tree.Dicom("visible/.z.dcm");
    tree.Dicom(".top.dcm");
    const TDicomScanner scan = Scan(tree.Root());
    const std::vector<std::string> expected = {
        "Folder:1 files (1)\t" + tree.Root().native(),
        "Folder:2 files (1)\t" + (tree / "visible").native(),
    };
    EXPECT_EQ(Rows(scan), expected);
}

TEST(Scan, PickedFolderWithOrWithoutTrailingDelimiterGivesTheSamePaths)
{
    ScanTree tree;
    tree.Dicom("s/a.dcm");
    const TDicomScanner plain = Scan(tree.Root());
    const TDicomScanner slashed = Scan(tree.Root().native() + "/");
    ASSERT_EQ(plain.FoundFiles.size(), 1u);
    EXPECT_EQ(plain.FoundFiles, slashed.FoundFiles);
    // Compared as text, since path equality would not notice a doubled delimiter.
    EXPECT_EQ(plain.FoundFiles[0].native(), tree.Root().native() + "/s/a.dcm");
}

TEST(Scan, MaskSelectsFilesButEveryFolderIsEntered)
{
    ScanTree tree;
    tree.Dicom("a.dcm");
    tree.Dicom("b.ima");
    tree.Dicom("sub.ima/c.dcm");
    TDicomScanner scan;
    // The search fills whichever list it is given. Only the listing is tested here, so nothing is
    // grouped.
    TPathList found;
    scan.FindFilesRecursive(found, tree.Root(), "*.dcm");
    // "sub.ima" does not match the mask and is entered all the same, while the file "b.ima" is
    // left out.
    const TPathList expected = {tree / "a.dcm", tree / "sub.ima/c.dcm"};
    EXPECT_EQ(found, expected);
}

TEST(Scan, LinkLoopsEndAndNoRealFolderIsListedTwice)
{
    ScanTree tree;
    tree.Dicom("a/one.dcm");
    tree.Dicom("b/two.dcm");
    fs::create_directory_symlink(tree.Root(), tree / "a/up");   // back to the top: a loop
    // A relative target is resolved from the folder that holds the link, so "." means b itself.
    fs::create_directory_symlink(".", tree / "b/self");         // to itself
    fs::create_directory_symlink(tree / "a", tree / "b/again"); // a second way into a
    const TDicomScanner scan = Scan(tree.Root());
    EXPECT_EQ(scan.FoundDicomFiles().size(), 2u);
    ASSERT_EQ(scan.FolderList().size(), 2u);
    // Only totals are checked, not by which path a folder was reached: two real folders with one
    // file each.
    EXPECT_EQ(scan.CountFolderFiles(scan.FolderList()[0]) + scan.CountFolderFiles(scan.FolderList()[1]), 2);
}

TEST(Scan, LinksToFilesAndFoldersOutsideTheTreeAreFollowed)
{
    ScanTree outside;
    outside.Dicom("series/x.dcm");
    const fs::path target = outside.Dicom("single.dcm");
    ScanTree tree;
    fs::create_directory_symlink(outside / "series", tree / "linked");
    fs::create_symlink(target, tree / "file-link");
    const TDicomScanner scan = Scan(tree.Root());
    // Rows carry the paths as reached inside the tree. The linked file counts for the folder its
    // link lies in, not for the folder of its target.
    const std::vector<std::string> expected = {
        "Folder:1 files (1)\t" + tree.Root().native(),
        "Folder:2 files (1)\t" + (tree / "linked").native(),
    };
    EXPECT_EQ(Rows(scan), expected);
}

TEST(Scan, FilesThatCannotBeOpenedAreLeftOutAndReported)
{
    ScanTree tree;
    tree.Dicom("s/a.dcm");
    fs::create_symlink("loop2", tree / "s/loop1");
    fs::create_symlink("loop1", tree / "s/loop2");
    tree.Dicom("t/b.dcm");
    const TDicomScanner scan = Scan(tree.Root());

    // a.dcm, b.dcm and the two links of the loop. The open error that IsDicomFile raises for such
    // a link does not end the grouping; it is kept and counted as skipped.
    EXPECT_EQ(scan.FoundFiles.size(), 4u) << "the unreadable entries are still found";
    EXPECT_EQ(scan.FoundDicomFiles().size(), 2u) << "the scan goes on past them";
    EXPECT_EQ(scan.FolderList().size(), 2u);
    EXPECT_EQ(scan.SkippedCount(), 2u);
    const std::string first = scan.FirstSkipError();
    // rfind with position 0 looks at the start of the text only, so a result of 0 means "begins
    // with".
    EXPECT_EQ(first.rfind("Cannot open file \"" + (tree / "s/loop").native(), 0), 0u) << first;
    EXPECT_NE(first.find("Too many levels of symbolic links"), std::string::npos) << first;
    // The message for the user holds the number of skipped files and the first error in full.
    const std::string msg = scan.SkippedMessage();
    EXPECT_EQ(msg.rfind("2 files could not be opened", 0), 0u) << msg;
    EXPECT_NE(msg.find(first), std::string::npos) << msg;
    ASSERT_EQ(scan.SkipErrors().size(), 2u);
    EXPECT_EQ(scan.SkipErrors()[0], first);
    EXPECT_EQ(scan.SkipErrors()[1].rfind("Cannot open file \"" + (tree / "s/loop2").native(), 0), 0u)
        << scan.SkipErrors()[1];
}

TEST(Scan, AnExcludedFolderIsNotEnteredByAnyPath)
{
    ScanTree tree;
    tree.Dicom("a.dcm");
    tree.Dicom("out/b.dcm");
    tree.Dicom("out/deeper/c.dcm");
    tree.Dicom("series/d.dcm");
    fs::create_directory_symlink(tree / "out", tree / "series/link-to-out");
    TDicomScanner scan;
    // Exclusion goes by the real folder, so naming the link also closes "out" under its own name,
    // with "deeper" below it. It has to be set before the search, which is what enters folders.
    EXPECT_TRUE(scan.ExcludeFolder(tree / "series/link-to-out")); // by a link: the same real folder
    // Only a folder that exists can be excluded; a missing path and a plain file are both refused.
    EXPECT_FALSE(scan.ExcludeFolder(tree / "missing"));
    EXPECT_FALSE(scan.ExcludeFolder(tree / "a.dcm"));
    scan.FindFilesRecursive(scan.FoundFiles, tree.Root());
    scan.GroupDicomFiles();
    const std::vector<fs::path> expected = {tree / "a.dcm", tree / "series/d.dcm"};
    EXPECT_EQ(scan.FoundDicomFiles(), expected);
    // Clear forgets the exclusion with the folders visited.
    scan.Clear();
    scan.FindFilesRecursive(scan.FoundFiles, tree.Root());
    // All four files, b.dcm and c.dcm once each: although "out" is open again, the link in
    // "series" does not list it a second time.
    EXPECT_EQ(scan.FoundFiles.size(), 4u);
}

TEST(Scan, FilesThatVanishAfterTheListingAreNotDicomFiles)
{
    ScanTree tree;
    tree.Dicom("s/a.dcm");
    const fs::path b = tree.Dicom("s/b.dcm");
    TDicomScanner scan;
    scan.FindFilesRecursive(scan.FoundFiles, tree.Root());
    // Between the two steps, so FoundFiles still names a file that is gone when it is tested. Such
    // a file counts as not DICOM, not as an open error, and SkippedCount stays 0.
    fs::remove(b);
    scan.GroupDicomFiles();
    EXPECT_EQ(scan.FoundDicomFiles().size(), 1u);
    EXPECT_EQ(scan.SkippedCount(), 0u);
}

TEST(Scan, NamesThatAreNotUtf8KeepTheirBytes)
{
    ScanTree tree;
    const std::string folder = "ser\xe9ie"; // Latin-1, not UTF-8
    // The literal is split after \xff because a hex escape takes in every hex digit that follows;
    // "\xff1" would be read as one character too large for a byte.
    const fs::path file = tree.Dicom(folder + "/\xff" + "1.dcm");
    const TDicomScanner scan = Scan(tree.Root());
    ASSERT_EQ(scan.FoundDicomFiles().size(), 1u);
    EXPECT_EQ(scan.FoundDicomFiles()[0].native(), file.native());
    EXPECT_EQ(scan.FolderList()[0].native(), (tree / folder).native());
}

TEST(Scan, EmptyTreesAndMissingFoldersGiveNoRows)
{
    ScanTree tree;
    tree.Other("a.txt");
    tree.Folder("empty");
    // The text file is listed but makes no row, and neither does the empty folder. A missing
    // folder, below, gives an empty list and raises nothing.
    EXPECT_TRUE(Scan(tree.Root()).FolderList().empty());
    EXPECT_TRUE(Scan(tree / "missing").FoundFiles.empty());
}

TEST(Scan, ClearStartsAFreshScan)
{
    ScanTree tree;
    tree.Dicom("a.dcm");
    // The loop gives the first scan entries it must skip, so that there is a count for Clear to
    // reset.
    fs::create_symlink("l2", tree / "l1");
    fs::create_symlink("l1", tree / "l2");
    TDicomScanner scan = Scan(tree.Root());
    ASSERT_EQ(scan.FolderList().size(), 1u);
    scan.Clear();
    EXPECT_TRUE(scan.FoundFiles.empty() && scan.FoundDicomFiles().empty() && scan.FolderList().empty());
    EXPECT_EQ(scan.SkippedCount(), 0u);
    // The folders visited before are entered again.
    scan.FindFilesRecursive(scan.FoundFiles, tree.Root());
    scan.GroupDicomFiles();
    EXPECT_EQ(scan.FolderList().size(), 1u);
    EXPECT_EQ(scan.CountFolderFiles(tree.Root()), 1);
}

// --- Natural name order ------------------------------------------------------------------------

TEST(NaturalOrder, PairsInOrder)
{
    // Each pair: the first name goes before the second.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"img2.dcm", "img10.dcm"}, // digits by value
        {"IMG1", "img2"},          // letter case does not count...
        {"IMG1", "img1"},          // ...except to break a tie, by bytes
        {"a01", "a1"},             // equal values: bytes break the tie ('0' < '1')
        {"a1", "a01b"},            // ...but a later piece still decides
        {"series9", "series10"},
        {"series10", "series10a"},                           // a prefix first
        {"x99999999999999999999", "x100000000000000000000"}, // runs longer than any integer
        {"a-1", "a1"},                                       // '-' before digits
        {"a1", "aa"},                                        // digits before letters
        {"zzz", "\xff"},                                     // not UTF-8: after every valid name
    };
    // Both directions and each name against itself are checked, because std::sort needs a strict
    // order: never true both ways, and never true for equal names.
    for (const auto& [a, b] : pairs) {
        EXPECT_TRUE(TNaturalOrder::Less(a, b)) << a << " < " << b;
        EXPECT_FALSE(TNaturalOrder::Less(b, a)) << b << " !< " << a;
        EXPECT_FALSE(TNaturalOrder::Less(a, a));
    }
    EXPECT_TRUE(TNaturalOrder::Less("\xfe", "\xff")); // invalid names by bytes
    EXPECT_EQ(TNaturalOrder::Compare("same", "same"), 0);
}

TEST(NaturalOrder, SortIsConsistentOverMixedNames)
{
    std::vector<std::string> names = {"img10", "IMG2",     "img2", "img1", "img01", "Img1b", "a",  "B", "b10",
                                      "b9",    "\xc3\xa9", "\xc3", "z",    "0",     "00",    "10", "9"};
    std::sort(names.begin(), names.end(), TNaturalOrder());
    // "0" and "00" have the same value and the shorter goes first by bytes; "IMG2" goes before
    // "img2" because 'I' is the smaller byte. "\xc3" alone is a cut-off UTF-8 sequence and so
    // follows the valid "\xc3\xa9". No two names are equal, which is why Less below must hold
    // exactly when i < j.
    const std::vector<std::string> expected = {"0",    "00",    "9",     "10",       "a",     "B",
                                               "b9",   "b10",   "img01", "img1",     "Img1b", "IMG2",
                                               "img2", "img10", "z",     "\xc3\xa9", "\xc3"};
    EXPECT_EQ(names, expected);
    // Every pair agrees with the sorted order (a strict weak order).
    for (size_t i = 0; i < names.size(); ++i)
        for (size_t j = 0; j < names.size(); ++j)
            EXPECT_EQ(TNaturalOrder::Less(names[i], names[j]), i < j) << names[i] << " vs " << names[j];
}

TEST(Scan, FilesAndFoldersInNaturalOrder)
{
    ScanTree tree;
    for (const char* name :
         {"s10/img10.dcm", "s10/img2.dcm", "s10/IMG1.dcm", "s2/b.dcm", "s1/a.dcm", "img11.dcm", "img3.dcm"})
        tree.Dicom(name);
    const TDicomScanner scan = Scan(tree.Root());
    std::vector<std::string> got;
    for (const fs::path& p : scan.FoundDicomFiles())
        got.push_back(p.lexically_relative(tree.Root()).native());
    // Plain byte order would put "img11" before "img3" and "s10" before "s2". The top folder's own
    // files still come before those of its subfolders.
    const std::vector<std::string> expected = {"img3.dcm",     "img11.dcm",    "s1/a.dcm",     "s2/b.dcm",
                                               "s10/IMG1.dcm", "s10/img2.dcm", "s10/img10.dcm"};
    EXPECT_EQ(got, expected);
}

} // namespace
} // namespace calyxa

// calyxa-cli export, run as a program over trees made here: the mirrored folders, the names, the
// bytes (those "Save Image" writes), failures, repeated runs, an output folder inside the tree, the
// number of workers and the wrong calls.
#include "DataSetBuilder.h"
#include "RunCli.h"
#include "ScanTree.h"
#include "TIEBitmap.h"
#include "TImageIO.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using calyxa::TIEBitmap;
using calyxa::TIELocation;
using calyxa::TImageIO;
using calyxa::TReadStatus;
using calyxa::test::DataSetBuilder;
using calyxa::test::Lines;
using calyxa::test::RunCli;
using calyxa::test::ScanTree;
using calyxa::test::TCliRun;

// Only kPartial means a mixed result: some images were written and others failed. The tests with
// kUsage and kNoInput also check that the call created nothing.
constexpr int kDone = 0;
constexpr int kPartial = 1;
constexpr int kUsage = 64;
constexpr int kNoInput = 66;

// Reads the whole file in binary mode. A file that cannot be opened gives an empty string and no
// error, and TestFileBytes takes that as the sign of a missing file.
std::string ReadBytes(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string TestFileBytes(const std::string& relative)
{
    // CALYXA_TESTDATA is a string set by the build, so the files are found whatever folder the
    // tests run from.
    const std::string bytes = ReadBytes(std::string(CALYXA_TESTDATA) + "/dicom/" + relative);
    // ADD_FAILURE marks the test as failed and carries on. The ASSERT macros return without a
    // value, so they cannot be used in a function that returns a string.
    if (bytes.empty())
        ADD_FAILURE() << "missing test file " << relative;
    return bytes;
}

// A small 8-bit grey image, explicit VR little endian; variant makes each picture its own.
std::string GreyImage(int variant, int rows = 24, int cols = 20)
{
    std::vector<uint8_t> pixels;
    // Row by row, with each value cut to one byte. For variant 1 the pixel at x = 2, y = 1 is 2 *
    // 4 + 11 + 37 = 56, for variant 2 it is 2 * 5 + 11 + 74 = 95. The first pixel is variant * 37
    // modulo 256, which differs for any two variants below 256, so mixed-up outputs show as
    // different bytes.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            pixels.push_back(static_cast<uint8_t>((x * (variant + 3) + y * 11 + variant * 37) & 0xFF));
    DataSetBuilder b;
    b.Meta("1.2.840.10008.1.2.1").Image(rows, cols, 8).Pixels8(pixels);
    return {b.Bytes().begin(), b.Bytes().end()};
}

// Pixel data labelled MPEG-2 video, which the reader does not decode.
std::string Mpeg2Labelled()
{
    DataSetBuilder b;
    // The 64 bytes are plain 8 by 8 pixels and no video stream. The transfer syntax in the meta
    // header is the only thing that says MPEG-2.
    b.Meta("1.2.840.10008.1.2.4.100").Image(8, 8, 8).Pixels8(std::vector<uint8_t>(64, 7));
    return {b.Bytes().begin(), b.Bytes().end()};
}

// A data set with image attributes and no pixel data.
std::string NoPixelData()
{
    DataSetBuilder b;
    // Same header as GreyImage apart from the size, but Pixels8 is not called, so the rows and
    // columns describe an image that is not there.
    b.Meta("1.2.840.10008.1.2.1").Image(8, 8, 8);
    return {b.Bytes().begin(), b.Bytes().end()};
}

// The baseline JPEG test file with the JPEG stream's start marker wiped: the decode fails.
std::string BrokenJpeg()
{
    std::string bytes = TestFileBytes("real/SC_rgb_jpeg_dcmtk.dcm");
    // Searches for the start-of-image marker together with the first byte of the marker after it,
    // which makes a chance match in other data less likely. Only the two marker bytes are zeroed
    // and the length stays the same, so the lengths stored in the DICOM elements still fit.
    const size_t soi = bytes.find("\xFF\xD8\xFF");
    if (soi == std::string::npos)
        ADD_FAILURE() << "no JPEG stream in SC_rgb_jpeg_dcmtk.dcm";
    else
        bytes[soi] = bytes[soi + 1] = '\0';
    return bytes;
}

// What "Save Image" writes for source: the file read into a buffer of the image view's kind
// (display-bitmap location) and saved by the IO object.
std::string SavedByTheViewer(const fs::path& source)
{
    ScanTree scratch;
    // The bitmap is declared before the IO object that holds its address, so it is destroyed after
    // it.
    TIEBitmap bitmap{TIELocation::ieTBitmap};
    TImageIO io{&bitmap};
    io.LoadFromFileDICOM(source);
    // A failed load is reported with the name of the source, so a bad expectation is not mistaken
    // for a fault of the exported file.
    EXPECT_EQ(io.Status, TReadStatus::Done) << source;
    EXPECT_EQ(bitmap.PixelFormat(), calyxa::TIEPixelFormat::ie24RGB) << source;
    io.SaveToFileJpeg(scratch / "saved.jpg");
    // The expected bytes are made afresh in the test process on each call. No stored reference
    // pictures need updating when the JPEG output changes.
    return ReadBytes(scratch / "saved.jpg");
}

// Every regular file below root: its path relative to root -> its bytes.
std::map<std::string, std::string> FilesBelow(const fs::path& root)
{
    // A map sorts by path, so two trees compare equal whatever order the file system lists them
    // in.
    std::map<std::string, std::string> files;
    // The iterator does not descend into linked folders, so a link back to the root cannot make it
    // loop. is_regular_file follows links, hence the extra is_symlink test that keeps a link to a
    // file from being counted.
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && !e.is_symlink())
            files[fs::relative(e.path(), root).native()] = ReadBytes(e.path());
    return files;
}

// Checks that each target below out holds what the viewer saves for its source below tree.
void ExpectSavedAs(const ScanTree& tree, const fs::path& out, const std::map<std::string, std::string>& targets)
{
    // Turned round to target -> bytes, so that it can be compared with what FilesBelow finds.
    std::map<std::string, std::string> expected;
    for (const auto& [source, target] : targets)
        expected[target] = SavedByTheViewer(tree / source);
    const std::map<std::string, std::string> written = FilesBelow(out);
    // The sizes show that something is missing or extra. The two loops below then name the files.
    EXPECT_EQ(written.size(), expected.size());
    for (const auto& [target, bytes] : expected) {
        const auto it = written.find(target);
        if (it == written.end()) {
            ADD_FAILURE() << "not written: " << target;
            continue;
        }
        // EXPECT_TRUE on the comparison keeps a mismatch from printing two whole JPEG files into
        // the log, as EXPECT_EQ would.
        EXPECT_TRUE(it->second == bytes) << target << " differs from what the viewer saves";
    }
    for (const auto& [name, bytes] : written)
        EXPECT_TRUE(expected.count(name)) << "unexpected file " << name;
}

// Compares the complete output with the complete expectation, so a skipped file that was exported
// after all fails the test just as a wrong picture does.
TEST(CliExport, MirrorsTheFoldersAndWritesWhatSaveImageWrites)
{
    ScanTree tree;
    tree.Write("top.dcm", GreyImage(1));
    tree.Dicom("DICOMDIR"); // never an image of the tree
    tree.Other("notes.txt");
    tree.Write("study/series 1/IM2", GreyImage(2));
    tree.Write("study/series 1/IM10", GreyImage(3, 7, 13));
    // The reader's layouts: native grey and colour, RLE, lossless and baseline JPEG, big endian.
    tree.Write("study/series.2/1.2.840.5", TestFileBytes("real/CT_small.dcm"));
    tree.Write("study/series.2/rle.dcm", TestFileBytes("generated/CT_small_rle.dcm"));
    tree.Write("study/series.2/lossless.dcm", TestFileBytes("generated/CT_small_lossless_sv1.dcm"));
    tree.Write("study/series.2/baseline.dcm", TestFileBytes("real/SC_rgb_jpeg_dcmtk.dcm"));
    tree.Write("study/series.2/bigendian.dcm", TestFileBytes("real/MR_small_bigendian.dcm"));
    tree.Write("study/series.2/ybr.dcm", TestFileBytes("real/SC_ybr_full_422_uncompressed.dcm"));
    tree.Write(".hidden/skipped.dcm", GreyImage(4)); // dot folders are not scanned
    tree.Folder("empty");
    // The output goes into a second scratch tree, so nothing the run writes can be taken for an
    // input.
    ScanTree outRoot;
    const fs::path out = outRoot / "new/out"; // made with its parent

    const TCliRun r = RunCli({"export", tree.Root().native(), out.native()});
    EXPECT_EQ(r.status, kDone) << r.err;
    EXPECT_EQ(r.err, "") << "no progress line when standard error is no terminal";
    // rfind with position 0 tests for a prefix; the elapsed time after "in" changes from run to
    // run. The nine are top.dcm, the two images of "series 1" and the six of series.2.
    EXPECT_EQ(r.out.rfind("exported 9 of 9 files to " + out.native() + " in ", 0), 0u) << r.out;
    EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;
    ExpectSavedAs(tree, out,
                  {{"top.dcm", "top.jpg"},
                   {"study/series 1/IM2", "study/series 1/IM2.jpg"},
                   {"study/series 1/IM10", "study/series 1/IM10.jpg"},
                   {"study/series.2/1.2.840.5", "study/series.2/1.2.840.jpg"},
                   {"study/series.2/rle.dcm", "study/series.2/rle.jpg"},
                   {"study/series.2/lossless.dcm", "study/series.2/lossless.jpg"},
                   {"study/series.2/baseline.dcm", "study/series.2/baseline.jpg"},
                   {"study/series.2/bigendian.dcm", "study/series.2/bigendian.jpg"},
                   {"study/series.2/ybr.dcm", "study/series.2/ybr.jpg"}});
    EXPECT_FALSE(fs::exists(out / "empty")) << "no folder without images";
    EXPECT_FALSE(fs::exists(out / ".hidden"));
}

// A target name counts as taken if an earlier source got it or a folder bears it, and the
// comparison ignores case. A number is then added to the stem and raised until the name is free.
TEST(CliExport, SourcesOfOneNameGetNumberedNamesInScanOrder)
{
    ScanTree tree;
    tree.Write("c/scan", GreyImage(1));
    // Takes scan-1.jpg by its own name, so the numbering of the later files has to step over it.
    tree.Write("c/scan-1.dcm", GreyImage(2));
    tree.Write("c/Scan.DCM", GreyImage(3)); // one file with scan.jpg where case does not count
    // Lies beside Scan.DCM, so the test itself needs a file system that tells upper from lower
    // case.
    tree.Write("c/scan.dcm", GreyImage(4));
    tree.Write("c/scan.ima", GreyImage(5));
    tree.Write("c/x.dcm", GreyImage(6));
    tree.Write("c/x.jpg/in.dcm", GreyImage(7)); // a folder holds the name x.jpg
    tree.Write("C/in.dcm", GreyImage(8));       // C/ and c/ are one folder there too
    tree.Write("c/in.dcm", GreyImage(9));
    ScanTree outRoot;
    const TCliRun r = RunCli({"export", tree.Root().native(), outRoot.Root().native()});
    EXPECT_EQ(r.status, kDone) << r.err;
    // Scan.DCM finds scan.jpg and scan-1.jpg taken and becomes Scan-2.jpg. scan.dcm then tries the
    // plain name, 1 and 2 before it gets 3, and scan.ima gets 4. x.dcm has to give way to the
    // folder x.jpg, and c/in.dcm to C/in.jpg.
    ExpectSavedAs(tree, outRoot.Root(),
                  {{"c/scan", "c/scan.jpg"},
                   {"c/scan-1.dcm", "c/scan-1.jpg"},
                   {"c/Scan.DCM", "c/Scan-2.jpg"},
                   {"c/scan.dcm", "c/scan-3.jpg"},
                   {"c/scan.ima", "c/scan-4.jpg"},
                   {"c/x.dcm", "c/x-1.jpg"},
                   {"c/x.jpg/in.dcm", "c/x.jpg/in.jpg"},
                   {"C/in.dcm", "C/in.jpg"},
                   {"c/in.dcm", "c/in-1.jpg"}});
}

TEST(CliExport, AnInputFileIsNeverWrittenOver)
{
    // OUTDIR above TREE: the target of t/k.dcm is TREE/k.jpg, a DICOM file of the tree.
    ScanTree root;
    const std::string source = GreyImage(1);
    // A DICOM file despite its name: inputs are known by their content, so .jpg does not keep it
    // out of the scan.
    root.Write("t/k.jpg", source);
    root.Write("t/t/k.dcm", GreyImage(2));
    const TCliRun r = RunCli({"export", (root / "t").native(), root.Root().native()});
    EXPECT_EQ(r.status, kDone) << r.err;
    // The input must be unchanged byte for byte. The next line relies on it too, because it makes
    // its expectation from this file after the run.
    EXPECT_EQ(ReadBytes(root / "t/k.jpg"), source);
    EXPECT_EQ(ReadBytes(root / "k.jpg"), SavedByTheViewer(root / "t/k.jpg"));
    // t/k.jpg below OUTDIR is the input itself, so the picture made from t/t/k.dcm moves on to
    // k-1.jpg.
    EXPECT_EQ(ReadBytes(root / "t/k-1.jpg"), SavedByTheViewer(root / "t/t/k.dcm"));
}

TEST(CliExport, FailuresAreListedWithTheirReasonAndTheRunGoesOn)
{
    ScanTree tree;
    tree.Write("f/badjpeg.dcm", BrokenJpeg());
    tree.Write("f/good1.dcm", GreyImage(1));
    tree.Write("f/mpeg2.dcm", Mpeg2Labelled());    // a compression without a decoder
    // A relative link target is resolved from the folder of the link, so loop1 and loop2 point at
    // each other and opening either fails with ELOOP.
    fs::create_symlink("loop2", tree / "f/loop1"); // cannot be opened: a link loop
    fs::create_symlink("loop1", tree / "f/loop2");
    tree.Write("f/noimage.dcm", NoPixelData());
    tree.Write("g/good2.dcm", GreyImage(2));
    tree.Write("h/blocked.dcm", GreyImage(3));
    ScanTree outRoot;
    // The folder for h/ cannot be created over a regular file, so blocked.dcm fails on the output
    // side although the image itself is good.
    outRoot.Other("h"); // a file where the folder for h/ must go

    const std::string t = tree.Root().native();
    const std::string o = outRoot.Root().native();
    const TCliRun r = RunCli({"export", t, o});
    EXPECT_EQ(r.status, kPartial) << r.err;
    // The files the scan could not open first, then the rest in scan order.
    const std::vector<std::string> expected = {
        "calyxa-cli export: Cannot open file \"" + t + "/f/loop1\". Too many levels of symbolic links",
        "calyxa-cli export: Cannot open file \"" + t + "/f/loop2\". Too many levels of symbolic links",
        "calyxa-cli export: \"" + t + "/f/badjpeg.dcm\": The image data of the file is damaged and cannot be shown",
        "calyxa-cli export: \"" + t + "/f/mpeg2.dcm\": This file uses MPEG2, which this version cannot show",
        "calyxa-cli export: \"" + t + "/f/noimage.dcm\": The file holds no image",
        "calyxa-cli export: Cannot create folder \"" + o + "/h\". Not a directory",
    };
    // Comparing the whole list checks the order and the wording, and also that the two good files
    // are not mentioned.
    EXPECT_EQ(Lines(r.err), expected);
    // The links count as files of the tree: six entries in f/, one in g/ and one in h/ make eight.
    EXPECT_EQ(r.out.rfind("exported 2 of 8 files to " + o + " in ", 0), 0u) << r.out;
    const std::map<std::string, std::string> written = FilesBelow(outRoot.Root());
    EXPECT_EQ(written.size(), 3u); // the two images and the blocking file
    // at() throws if the file is missing, which fails the test with no separate check for it.
    EXPECT_EQ(written.at("f/good1.jpg"), SavedByTheViewer(tree / "f/good1.dcm"));
    EXPECT_EQ(written.at("g/good2.jpg"), SavedByTheViewer(tree / "g/good2.dcm"));

    // --quiet: the same failures, nothing else.
    const TCliRun quiet = RunCli({"export", "--quiet", t, o});
    EXPECT_EQ(quiet.status, kPartial);
    EXPECT_EQ(Lines(quiet.err), expected);
    EXPECT_EQ(quiet.out, "");
}

TEST(CliExport, ASecondRunReplacesTheFilesOfTheFirst)
{
    ScanTree tree;
    tree.Write("a.dcm", GreyImage(1));
    tree.Write("s/scan.dcm", GreyImage(2));
    tree.Write("s/scan.ima", GreyImage(3));
    ScanTree outRoot;
    const fs::path out = outRoot.Root();
    // ASSERT, because the rest of the test means nothing unless the first run left its files
    // behind.
    ASSERT_EQ(RunCli({"export", tree.Root().native(), out.native()}).status, kDone);
    ASSERT_TRUE(fs::exists(out / "s/scan-1.jpg"));

    tree.Write("a.dcm", GreyImage(4));            // the source changed
    // If this file were left alone, or its name avoided, scan.jpg would keep this text and the
    // comparison below would fail.
    outRoot.Write("s/scan.jpg", "not a picture"); // the output changed
    outRoot.Write("keep.txt", "someone else's file");
    const TCliRun r = RunCli({"export", "--quiet", tree.Root().native(), out.native()});
    EXPECT_EQ(r.status, kDone) << r.err;
    // Joined, so one check shows that both streams stayed empty.
    EXPECT_EQ(r.out + r.err, "");
    // The same names again (earlier outputs are replaced, not dodged), and no temporary files left.
    const std::map<std::string, std::string> files = FilesBelow(out);
    // a.jpg, s/scan.jpg, s/scan-1.jpg and keep.txt. A leftover temporary file or a new
    // s/scan-2.jpg would raise the count.
    EXPECT_EQ(files.size(), 4u);
    EXPECT_EQ(files.at("a.jpg"), SavedByTheViewer(tree / "a.dcm"));
    EXPECT_EQ(files.at("s/scan.jpg"), SavedByTheViewer(tree / "s/scan.dcm"));
    EXPECT_EQ(files.at("s/scan-1.jpg"), SavedByTheViewer(tree / "s/scan.ima"));
    EXPECT_EQ(files.at("keep.txt"), "someone else's file");
}

TEST(CliExport, AnOutputFolderInsideTheTreeIsNeverRead)
{
    ScanTree tree;
    tree.Write("a.dcm", GreyImage(1));
    tree.Write("s/b.dcm", GreyImage(2));
    // Counts as an input only in the second case, which is why the two summaries differ: a.dcm and
    // s/b.dcm make two, and with old.dcm it is three.
    tree.Write("export/old.dcm", GreyImage(3));                     // already in OUTDIR: not an input
    // If the scan followed this link without seeing where it leads, old.dcm would become a third
    // input in the first case.
    fs::create_directory_symlink(tree / "export", tree / "s/link"); // another way into OUTDIR
    // OUTDIR there already; then OUTDIR made by the run, where export/ is a folder of the tree like any other.
    const struct {
        fs::path out;
        const char* summary;
    } runs[] = {{tree / "export", "exported 2 of 2 files"}, {tree / "s/new/out", "exported 3 of 3 files"}};
    // The order matters for what is on disk: the second case scans export/ after the first has put
    // its pictures there. They are JPEG files and not DICOM, so the count stays at three.
    for (const auto& c : runs) {
        SCOPED_TRACE(c.out.native());
        // The second pass finds the output of the first inside the tree and must still report the
        // same number of files.
        for (int run = 0; run < 2; ++run) {
            const TCliRun r = RunCli({"export", tree.Root().native(), c.out.native()});
            EXPECT_EQ(r.status, kDone) << r.err;
            EXPECT_EQ(r.out.rfind(c.summary, 0), 0u) << r.out;
        }
    }
    const std::map<std::string, std::string> inExport = FilesBelow(tree / "export");
    EXPECT_EQ(inExport.size(), 3u); // old.dcm, a.jpg, s/b.jpg
    EXPECT_EQ(inExport.at("a.jpg"), SavedByTheViewer(tree / "a.dcm"));
    EXPECT_EQ(inExport.at("s/b.jpg"), SavedByTheViewer(tree / "s/b.dcm"));
    const std::map<std::string, std::string> inNew = FilesBelow(tree / "s/new/out");
    // a.jpg, s/b.jpg and export/old.jpg: the folder export/ is mirrored like the others here.
    EXPECT_EQ(inNew.size(), 3u);
    EXPECT_EQ(inNew.count("export/old.jpg"), 1u);
}

TEST(CliExport, OneWorkerAndTwoWorkersWriteTheSameFiles)
{
    ScanTree tree;
    // Six images for each of four folders, with widths from 30 to 53, so the pieces of work differ
    // in size and several workers need not finish them in scan order.
    for (int i = 0; i < 24; ++i)
        tree.Write("series" + std::to_string(i % 4) + "/img" + std::to_string(i) + ".dcm", GreyImage(i, 40, 30 + i));
    // Shares its stem with img1.dcm, which i = 1 puts into series1. Which of the two gets the
    // number must not depend on which worker is done first.
    tree.Write("series1/img1.ima", GreyImage(99));
    tree.Write("series2/empty.dcm", NoPixelData());
    tree.Write("series3/broken.dcm", BrokenJpeg());
    tree.Write("series1/rgb.dcm", TestFileBytes("real/SC_rgb_rle.dcm"));
    ScanTree outRoot;
    std::vector<TCliRun> runs;
    // The number of jobs also names the output folder, so the three runs do not overwrite each
    // other.
    for (const char* jobs : {"1", "2", "8"}) {
        runs.push_back(RunCli({"export", "--jobs", jobs, tree.Root().native(), (outRoot / jobs).native()}));
        EXPECT_EQ(runs.back().status, kPartial) << runs.back().err;
        EXPECT_EQ(Lines(runs.back().err).size(), 2u) << runs.back().err;
    }
    const std::map<std::string, std::string> one = FilesBelow(outRoot / "1");
    // 24 images, img1.ima and rgb.dcm. The other two of the 28 inputs are the failures counted
    // above.
    EXPECT_EQ(one.size(), 26u);
    EXPECT_EQ(one.at("series1/img1-1.jpg"), SavedByTheViewer(tree / "series1/img1.ima"));
    // Compares names and bytes at once.
    EXPECT_TRUE(FilesBelow(outRoot / "2") == one);
    EXPECT_TRUE(FilesBelow(outRoot / "8") == one);
    // Both failures concern the source, so their text names no output folder and can be compared
    // between runs.
    EXPECT_EQ(runs[1].err, runs[0].err) << "failures are listed in scan order whatever the workers";
    EXPECT_EQ(runs[2].err, runs[0].err);
}

TEST(CliExport, WrongCallsAndFoldersThatCannotBeUsed)
{
    ScanTree tree;
    tree.Write("a.dcm", GreyImage(1));
    // A second path to TREE, so comparing the two arguments as text would not be enough to refuse
    // it as OUTDIR.
    fs::create_directory_symlink(tree.Root(), tree / "self");
    ScanTree outRoot;
    const std::string t = tree.Root().native();
    const std::string o = (outRoot / "out").native();
    // A TREE that is no folder gives kNoInput, but an OUTDIR that is no folder, or cannot be
    // created, is a wrong call. In the last case the parent of the new folder is a file.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{"export"}, kUsage, "too few arguments"},
        {{"export", t}, kUsage, "too few arguments"},
        {{"export", t, o, "extra"}, kUsage, "too many arguments"},
        {{"export", t, o, "--jobs"}, kUsage, "--jobs needs a value"},
        {{"export", t, o, "--jobs", "0"}, kUsage, "--jobs: \"0\" is not a whole number from 1 to 256"},
        {{"export", t, o, "--jobs=257"}, kUsage, "from 1 to 256"},
        {{"export", t, o, "--jobs=two"}, kUsage, "from 1 to 256"},
        {{"export", t, o, "--quiet=yes"}, kUsage, "--quiet takes no value"},
        {{"export", t, o, "--frame", "1"}, kUsage, "unknown option \"--frame\""},
        {{"export", t, ""}, kUsage, "OUTDIR is empty"},
        {{"export", t, t}, kUsage, "OUTDIR must be another folder than TREE"},
        {{"export", t, t + "/self"}, kUsage, "OUTDIR must be another folder than TREE"},
        {{"export", t + "/missing", o}, kNoInput, "is not a folder"},
        {{"export", t + "/a.dcm", o}, kNoInput, "is not a folder"},
        {{"export", t, t + "/a.dcm"}, kUsage, "\"" + t + "/a.dcm\" is not a folder"},
        {{"export", t, t + "/a.dcm/sub"}, kUsage, "Cannot create folder \"" + t + "/a.dcm/sub\". "},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += "[" + a + "] ";
        SCOPED_TRACE(shown);
        const TCliRun r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, "");
        // The message itself comes first and names the command; the usage text only follows it.
        EXPECT_EQ(r.err.rfind("calyxa-cli export: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // kNoInput is left out on purpose here: the usage line is required only where the call
        // itself was wrong.
        if (c.status == kUsage) {
            EXPECT_NE(r.err.find("usage: calyxa-cli export TREE OUTDIR [--jobs N] [--quiet]\n"), std::string::npos);
        }
        // The arguments must be checked before the output folder is made, or a refused call would
        // leave an empty folder behind.
        EXPECT_FALSE(fs::exists(o)) << "nothing made";
        // Only a.dcm counts. FilesBelow neither counts nor enters the link "self".
        EXPECT_EQ(FilesBelow(tree.Root()).size(), 1u) << "nothing written into the tree";
    }
    // A tree without images: nothing to do, done.
    ScanTree bare;
    bare.Other("readme.txt");
    const TCliRun r = RunCli({"export", bare.Root().native(), o});
    // Finding nothing to export is a success, unlike a TREE that does not exist.
    EXPECT_EQ(r.status, kDone) << r.err;
    EXPECT_EQ(r.out.rfind("exported 0 of 0 files to " + o + " in ", 0), 0u) << r.out;
}

// Runs the program with standard error on a terminal (a pseudo-terminal) and standard output on
// a pipe; returns what each received.
TCliRun RunOnTerminal(const std::vector<std::string>& args)
{
    TCliRun run;
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // The other end can be opened only after grantpt and unlockpt, so both must succeed before the
    // child starts.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return run;
    // ptsname returns a buffer of its own that a later call may overwrite, hence the copy.
    const std::string slaveName = ::ptsname(master);
    int outPipe[2];
    if (::pipe(outPipe) != 0)
        return run;
    std::string program = CALYXA_CLI;
    // execv wants writable char pointers. argv points into these strings, so copies must neither
    // grow nor go away before the call.
    std::vector<std::string> copies(args);
    std::vector<char*> argv{program.data()};
    for (std::string& a : copies)
        argv.push_back(a.data());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Opened in the child, so the parent holds no descriptor of this end and notices when the
        // program has gone.
        const int slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
        ::dup2(outPipe[1], 1);
        ::dup2(slave, 2);
        ::close(outPipe[0]);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    // The parent has closed its own writing end by now; otherwise the pipe would never report its
    // end. Both streams are read in one loop, so the program cannot block on one that is full
    // while the test waits for the other.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {master, POLLIN, 0}};
    // Same order as fds: index 0 is standard output, index 1 the terminal.
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    // Ends when both streams are finished, or when neither has anything to report for ten seconds.
    while (open > 0 && ::poll(fds, 2, 10000) > 0) {
        for (int i = 0; i < 2; ++i) {
            // A hang-up counts as readable, because output written just before the exit may still
            // be waiting to be read.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else { // end of the pipe; EIO once the terminal's last user is gone
                // poll ignores entries with a negative descriptor, so a finished stream does not
                // wake the loop again.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    ::close(outPipe[0]);
    ::close(master);
    int st = 0;
    ::waitpid(pid, &st, 0);
    // A program killed by a signal gives -1, and one that could not be started gives the child's
    // 127. Neither matches an exit code the tests expect.
    run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return run;
}

TEST(CliExport, ProgressLineOnlyOnATerminal)
{
    ScanTree tree;
    for (int i = 0; i < 5; ++i)
        tree.Write("img" + std::to_string(i) + ".dcm", GreyImage(i));
    ScanTree outRoot;
    const TCliRun r = RunOnTerminal({"export", tree.Root().native(), outRoot.Root().native()});
    EXPECT_EQ(r.status, kDone) << r.err;
    // The line before any file is done: an empty bar, and dashes because there is no speed yet to
    // work out a rate or a remaining time.
    EXPECT_NE(r.err.find("\r[..............................]  0/5  -- files/s  --:-- left"), std::string::npos)
        << r.err;
    // Four bytes: carriage return, then the three-byte escape sequence that erases to the end of
    // the line.
    EXPECT_EQ(r.err.substr(r.err.size() - 4), "\r\033[K") << "the line is cleared at the end";
    EXPECT_EQ(r.out.rfind("exported 5 of 5 files", 0), 0u) << r.out;
    // --quiet wins over the terminal: no progress line and no summary either.
    const TCliRun quiet = RunOnTerminal({"export", "--quiet", tree.Root().native(), outRoot.Root().native()});
    EXPECT_EQ(quiet.status, kDone);
    EXPECT_EQ(quiet.err + quiet.out, "");
}

} // namespace

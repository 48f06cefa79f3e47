// The DICOMDIR reader: a directory built here read back equal to the scan of its files; damaged
// directories (loops, offsets to nowhere, file IDs out of the file-set, cut short) give an error in
// words and the scan falls back to the files; pydicom's DICOMDIRs (made by DCMTK's dcmmkdir and
// varied by pydicom) read as dcmdump lists them.
#include "TDicomDir.h"
#include "TFileSetPaths.h"
#include "TScanJob.h"
#include "TSliceOrder.h"
#include "TStudyModel.h"

#include "ScanTree.h"
#include "StudyFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace calyxa {
namespace {

namespace fs = std::filesystem;
using test::DicomDirBuilder;
using test::ScanTree;
using test::StudyFile;

TDicomDirResult ReadBytes(const std::string& bytes)
{
    return TDicomDir::Read(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::vector<std::string> Lines(const TStudyModel& model, const fs::path& root)
{
    std::vector<std::string> lines;
    for (const TStudyPatient& p : model.Patients())
        for (const TStudy& s : p.Studies)
            for (const TStudySeries& r : s.Series) {
                std::string line = TStudyModel::PatientText(p) + " | " + TStudyModel::StudyText(s) + " | "
                    + TStudyModel::SeriesText(r) + ":";
                for (const TStudyImage& i : r.Images)
                    line += " " + i.File.lexically_relative(root).native();
                lines.push_back(line);
            }
    return lines;
}

// A file-set of one patient, one study and one series of three slices whose names run against
// their instance numbers, with its DICOMDIR.
struct FileSet {
    ScanTree Tree;
    DicomDirBuilder Dir;
    int Patient = 0, Study = 0, Series = 0, First = 0;

    // positions: each file's Image Position (Patient), or none; the directory's records never carry
    // positions (dcmmkdir's general purpose profile writes none).
    explicit FileSet(const std::vector<std::string>& positions = {})
    {
        const char* names[] = {"A", "B", "C"};
        const char* numbers[] = {"3", "1", "2"};
        Patient = Dir.Add(DicomDirBuilder::Patient("DOE^JANE", "P1"));
        // The records without the descriptions, as dcmmkdir writes them: they come from the files.
        Study = Dir.Add(DicomDirBuilder::Study("1.2.3", "20240102"));
        Series = Dir.Add(DicomDirBuilder::Series("1.2.3.1", "1", "CT"));
        Dir[Patient].Lower = Study;
        Dir[Study].Lower = Series;
        int previous = -1;
        for (int k = 0; k < 3; ++k) {
            StudyFile f;
            f.Instance = numbers[k];
            if (!positions.empty()) {
                f.Position = positions[static_cast<size_t>(k)];
                f.Orientation = "1\\0\\0\\0\\1\\0";
            }
            Tree.Write(std::string("IMG/") + names[k], test::StudyFileBytes(f));
            const int image = Dir.Add(DicomDirBuilder::Image(std::string("IMG\\") + names[k], numbers[k]));
            if (previous < 0)
                Dir[Series].Lower = image;
            else
                Dir[previous].Next = image;
            previous = image;
        }
        First = Dir[Series].Lower;
    }

    void WriteDir() const { Tree.Write("DICOMDIR", Dir.Bytes()); }
};

TEST(DicomDir, AFileSetReadsAsItsScanDoes)
{
    FileSet set;
    TScanJob scanned;
    scanned.Run(set.Tree.Root());
    set.WriteDir();
    TScanJob fromDir;
    fromDir.Run(set.Tree.Root());
    EXPECT_TRUE(fromDir.Progress().FromDicomDir);
    EXPECT_TRUE(fromDir.Notes.empty());
    const std::vector<std::string> expected{
        "DOE JANE  (ID P1) | 2024-01-02  CHEST | 1  AXIAL  CT  3: IMG/B IMG/C IMG/A"};
    EXPECT_EQ(Lines(scanned.Model, set.Tree.Root()), expected);
    EXPECT_EQ(Lines(fromDir.Model, set.Tree.Root()), expected);
    EXPECT_EQ(fromDir.Scanner.FoundDicomFiles(), scanned.Scanner.FoundDicomFiles());
    EXPECT_EQ(fromDir.Scanner.FolderList(), scanned.Scanner.FolderList());
}

// Slices ordered by position in their files: the directory's records, without positions, would order
// them by instance number (B C A); the files' positions say C A B, as the scan of the files does.
TEST(DicomDir, PositionsTheRecordsLackComeFromTheFiles)
{
    FileSet set({"0\\0\\2", "0\\0\\3", "0\\0\\1"});
    TScanJob scanned;
    scanned.Run(set.Tree.Root());
    set.WriteDir();
    TScanJob fromDir;
    fromDir.Run(set.Tree.Root());
    EXPECT_TRUE(fromDir.Progress().FromDicomDir);
    const std::vector<std::string> expected{
        "DOE JANE  (ID P1) | 2024-01-02  CHEST | 1  AXIAL  CT  3: IMG/C IMG/A IMG/B"};
    EXPECT_EQ(Lines(scanned.Model, set.Tree.Root()), expected);
    EXPECT_EQ(Lines(fromDir.Model, set.Tree.Root()), expected);
}

struct Damage {
    const char* Name;
    void (*Apply)(FileSet&);
    const char* Error; // a part of the reader's words
};

const Damage kDamages[] = {
    {"NextLoopsBack", [](FileSet& s) { s.Dir[s.First + 2].Next = s.First; }, "loop"},
    {"LowerLoopsToPatient", [](FileSet& s) { s.Dir[s.Series].Lower = s.Patient; }, "loop"},
    {"SelfNext", [](FileSet& s) { s.Dir[s.Patient].Next = s.Patient; }, "loop"},
    {"OffsetPastTheEnd", [](FileSet& s) { s.Dir[s.First].NextOffset = 0xFFFFFFF0u; }, "points at no record"},
    {"OffsetIntoARecord", [](FileSet& s) { s.Dir[s.Study].LowerOffset = 400; }, "points at no record"},
    {"RootToNowhere", [](FileSet& s) { s.Dir.RootOffset = 12345; }, "points at no record"},
    {"ParentFolder", [](FileSet& s) { s.Dir[s.First].Values[0].second = "..\\..\\etc\\passwd"; },
     "leaves the file-set"},
    {"Absolute", [](FileSet& s) { s.Dir[s.First].Values[0].second = "\\etc\\passwd"; }, "leaves the file-set"},
    {"SlashInside", [](FileSet& s) { s.Dir[s.First].Values[0].second = "IMG/../../x"; }, "leaves the file-set"},
    {"UnknownTypes", [](FileSet& s) { s.Dir[s.Patient].Type = "WEIRD"; }, "no image files"},
};

class DamagedDicomDir : public ::testing::TestWithParam<Damage> { };

TEST_P(DamagedDicomDir, IsAnErrorAndTheScanFallsBack)
{
    FileSet set;
    GetParam().Apply(set);
    const TDicomDirResult r = ReadBytes(set.Dir.Bytes());
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Entries.empty());
    EXPECT_NE(r.Error.find(GetParam().Error), std::string::npos) << r.Error;

    set.WriteDir();
    TScanJob job;
    job.Run(set.Tree.Root());
    EXPECT_FALSE(job.Progress().FromDicomDir);
    ASSERT_EQ(job.Notes.size(), 1u);
    EXPECT_NE(job.Notes[0].find("cannot be used"), std::string::npos);
    EXPECT_EQ(job.Model.ImageCount(), 3u); // the scan's
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedDicomDir, ::testing::ValuesIn(kDamages),
                         [](const auto& p) { return std::string(p.param.Name); });

TEST(DicomDir, MissingFilesAndLinksOutOfTheFileSetFallBackToTheScan)
{
    FileSet set;
    set.WriteDir();
    fs::remove(set.Tree / "IMG/C");
    TScanJob job;
    job.Run(set.Tree.Root());
    ASSERT_EQ(job.Notes.size(), 1u);
    EXPECT_NE(job.Notes[0].find("1 of the files it names is missing"), std::string::npos) << job.Notes[0];
    EXPECT_EQ(job.Model.ImageCount(), 2u);

    // A link inside the file-set that leads out of it is not followed.
    ScanTree outside;
    outside.Write("secret", test::StudyFileBytes(StudyFile{}));
    fs::create_directory_symlink(outside.Root(), set.Tree / "OUT");
    EXPECT_TRUE(TDicomDir::ResolveFile(set.Tree.Root(), {"OUT", "secret"}).empty());
    // So is a link to a file outside, and one to a file inside is.
    fs::create_symlink(outside / "secret", set.Tree / "IMG/LINKOUT");
    fs::create_symlink(set.Tree / "IMG/A", set.Tree / "IMG/LINKIN");
    TFileSetPaths paths(set.Tree.Root());
    EXPECT_TRUE(paths.Resolve({"IMG", "LINKOUT"}).empty());
    EXPECT_EQ(paths.Resolve({"IMG", "LINKIN"}), set.Tree / "IMG/LINKIN");
    EXPECT_TRUE(paths.Resolve({"IMG"}).empty()); // a folder is not a file
    EXPECT_TRUE(paths.Resolve({"OUT", "secret"}).empty());
    EXPECT_EQ(TDicomDir::ResolveFile(set.Tree.Root(), {"IMG", "A"}), set.Tree / "IMG/A");
    // Upper-case IDs find the files of a CD mounted with lower-case names.
    set.Tree.Write("low/img", "x");
    EXPECT_EQ(TDicomDir::ResolveFile(set.Tree.Root(), {"LOW", "IMG"}), set.Tree / "low/img");
}

TEST(DicomDir, EveryCutOfADirectoryIsAnErrorOrTheRecordsBeforeIt)
{
    FileSet set;
    const std::string whole = set.Dir.Bytes();
    for (size_t n = 0; n < whole.size(); ++n) {
        const TDicomDirResult r = ReadBytes(whole.substr(0, n));
        // A cut between two elements of the last records reads the records whole before it (as
        // DCMTK reads a directory whose lengths run past its end); a cut inside an element is an error.
        if (r.Ok) {
            EXPECT_LE(r.Entries.size(), 3u) << n;
            for (const TDicomDirEntry& e : r.Entries)
                EXPECT_EQ(e.FileID.size(), 2u) << n;
        } else {
            EXPECT_FALSE(r.Error.empty()) << n;
        }
    }
    EXPECT_TRUE(ReadBytes(whole).Ok);
}

struct RealDir {
    const char* File;
    size_t Images; // dcmdump's count of Referenced File IDs under image records; 0: not read
};

class PydicomDicomDir : public ::testing::TestWithParam<RealDir> { };

TEST_P(PydicomDicomDir, ReadsAsDcmdumpLists)
{
    const fs::path dir = fs::path(CALYXA_TESTDATA) / "dicom/real/dicomdirtests";
    const TDicomDirResult r = TDicomDir::ReadFile(dir / GetParam().File);
    EXPECT_EQ(r.Ok, GetParam().Images > 0) << r.Error;
    EXPECT_EQ(r.Entries.size(), GetParam().Images);
    for (const TDicomDirEntry& e : r.Entries)
        EXPECT_FALSE(TDicomDir::ResolveFile((dir / GetParam().File).parent_path(), e.FileID).empty())
            << e.Header.Image.File;
}

INSTANTIATE_TEST_SUITE_P(Files, PydicomDicomDir,
                         ::testing::Values(RealDir{"DICOMDIR", 31}, RealDir{"DICOMDIR-implicit", 31},
                                           RealDir{"DICOMDIR-reordered", 31}, RealDir{"DICOMDIR-nooffset", 31},
                                           RealDir{"DICOMDIR-bigEnd", 0}, RealDir{"DICOMDIR-nopatient", 0},
                                           RealDir{"DICOMDIR-empty.dcm", 0}, RealDir{"TINY_ALPHA/DICOMDIR", 50}),
                         [](const auto& p) {
                             std::string n = p.param.File;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

TEST(DicomDir, APydicomFileSetOpensFromItsDirectory)
{
    TScanJob job;
    job.Run(fs::path(CALYXA_TESTDATA) / "dicom/real/dicomdirtests");
    EXPECT_TRUE(job.Progress().FromDicomDir);
    EXPECT_EQ(job.Model.ImageCount(), 31u);
    EXPECT_EQ(job.Model.Patients().size(), 2u); // dcmdump: two PATIENT records
}

} // namespace
} // namespace calyxa

// The study model and the reading order, from small trees of files made here: one table of trees
// and the series and order the scan must give; then the keys of patients and studies, the texts of
// the rows, and values that are missing, repeated or nonsense.
#include "TImageHeader.h"
#include "TScanJob.h"
#include "TSliceOrder.h"
#include "TStudyModel.h"

#include "ScanTree.h"
#include "StudyFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace calyxa {
namespace {

namespace fs = std::filesystem;
using test::ScanTree;
using test::StudyFile;

constexpr const char* kAxial = "1\\0\\0\\0\\1\\0";
constexpr const char* kSagittal = "0\\1\\0\\0\\0\\-1";
constexpr const char* kCoronal = "1\\0\\0\\0\\0\\-1";

struct TreeFile {
    std::string Path;
    StudyFile File;
};

StudyFile Slice(std::string instance, std::string position = {}, std::string orientation = kAxial,
                std::string seriesUID = "1.2.3.1")
{
    StudyFile f;
    f.Instance = std::move(instance);
    f.Position = std::move(position);
    f.Orientation = f.Position.empty() ? std::string() : std::move(orientation);
    f.SeriesUID = std::move(seriesUID);
    return f;
}

TStudyModel ScanModel(const ScanTree& tree, const std::vector<TreeFile>& files)
{
    for (const TreeFile& f : files)
        tree.Write(f.Path, test::StudyFileBytes(f.File));
    TScanJob job;
    job.Run(tree.Root());
    return std::move(job.Model);
}

// Each series as "<row text>: <file paths below the root, in reading order> [basis; warnings]".
std::vector<std::string> SeriesLines(const TStudyModel& model, const fs::path& root)
{
    std::vector<std::string> lines;
    for (const TStudyPatient& p : model.Patients())
        for (const TStudy& s : p.Studies)
            for (const TStudySeries& r : s.Series) {
                std::string line = TStudyModel::SeriesText(r) + ":";
                for (const TStudyImage& i : r.Images)
                    line += " " + i.File.lexically_relative(root).native();
                line += std::string(" [") + TSliceOrder::BasisName(r.Order.Basis);
                if (const std::string w = TSliceOrder::Warnings(r.Order); !w.empty())
                    line += "; " + w;
                lines.push_back(line + "]");
            }
    return lines;
}

struct OrderCase {
    const char* Name;
    std::vector<TreeFile> Files;
    std::vector<std::string> Expected;
};

class ReadingOrder : public ::testing::TestWithParam<OrderCase> { };

TEST_P(ReadingOrder, SeriesAndOrderFollowTheHeaders)
{
    ScanTree tree;
    const TStudyModel model = ScanModel(tree, GetParam().Files);
    EXPECT_EQ(SeriesLines(model, tree.Root()), GetParam().Expected);
}

StudyFile Other(StudyFile f, std::string uid, std::string number, std::string description)
{
    f.SeriesUID = std::move(uid);
    f.SeriesNumber = std::move(number);
    f.SeriesDescription = std::move(description);
    return f;
}

const OrderCase kOrderCases[] = {
    // Names say nothing of the order; instance numbers run against the position along the normal:
    // the series runs the way the numbers rise.
    {"NumbersAgainstPosition",
     {{"s/a", Slice("3", "0\\0\\-30")},
      {"s/b", Slice("5", "0\\0\\-50")},
      {"s/c", Slice("1", "0\\0\\-10")},
      {"s/IM2", Slice("4", "0\\0\\-40")},
      {"s/IM10", Slice("2", "0\\0\\-20")}},
     {"1  AXIAL  CT  5: s/c s/IM10 s/a s/IM2 s/b [position]"}},
    // Position decides against numbers that disagree with it; the numbers only give the direction.
    {"PositionBeatsNumbers",
     {{"s/1", Slice("1", "0\\0\\0")},
      {"s/2", Slice("3", "0\\0\\5")},
      {"s/3", Slice("2", "0\\0\\10")},
      {"s/4", Slice("4", "0\\0\\15")}},
     {"1  AXIAL  CT  4: s/1 s/2 s/3 s/4 [position]"}},
    // A tilted plane: the projection on the normal, not z, orders the slices.
    {"ObliquePlane",
     {{"s/x", Slice("1", "0\\0\\0", "1\\0\\0\\0\\0.8\\-0.6")},
      {"s/y", Slice("2", "0\\3\\4", "1\\0\\0\\0\\0.8\\-0.6")},
      {"s/z", Slice("3", "0\\6\\8", "1\\0\\0\\0\\0.8\\-0.6")}},
     {"1  AXIAL  CT  3: s/x s/y s/z [position]"}},
    // Radiographs without positions: by instance number.
    {"NoPositions",
     {{"r/b", Slice("2")}, {"r/a", Slice("10")}, {"r/c", Slice("1")}},
     {"1  AXIAL  CT  3: r/c r/b r/a [instance number]"}},
    // Instance numbers all 1: natural file name order.
    {"NumbersAllOne",
     {{"r/img10", Slice("1")}, {"r/img2", Slice("1")}, {"r/img1", Slice("1")}},
     {"1  AXIAL  CT  3: r/img1 r/img2 r/img10 [instance number; repeated instance numbers]"}},
    // A three-plane localizer: orientations differ, so the numbers decide.
    {"ThreePlaneLocalizer",
     {{"l/c", Slice("3", "0\\0\\0", kCoronal)},
      {"l/a", Slice("1", "0\\0\\9", kAxial)},
      {"l/b", Slice("2", "0\\0\\5", kSagittal)}},
     {"1  AXIAL  CT  3: l/a l/b l/c [instance number]"}},
    // A duplicate position is kept and reported; a missing slice is a gap.
    {"DuplicateAndGap",
     {{"s/1", Slice("1", "0\\0\\0")},
      {"s/2", Slice("2", "0\\0\\2")},
      {"s/3", Slice("3", "0\\0\\2")},
      {"s/4", Slice("4", "0\\0\\4")},
      {"s/5", Slice("5", "0\\0\\10")}},
     {"1  AXIAL  CT  5: s/1 s/2 s/3 s/4 s/5 [position; duplicate positions; gaps between slices]"}},
    // All positions equal: by number.
    {"AllOnOnePlane",
     {{"s/b", Slice("2", "1\\1\\1")}, {"s/a", Slice("1", "1\\1\\1")}},
     {"1  AXIAL  CT  2: s/a s/b [instance number]"}},
    // One series over two folders; two series in one folder, ordered by series number.
    {"FoldersAndSeries",
     {{"x/1", Slice("2", "0\\0\\2")},
      {"y/1", Slice("1", "0\\0\\1")},
      {"z/a", Other(Slice("1"), "1.2.3.9", "10", "SCOUT")},
      {"z/b", Other(Slice("1"), "1.2.3.8", "2", "LUNG")}},
     {"1  AXIAL  CT  2: y/1 x/1 [position]", "2  LUNG  CT  1: z/b [instance number]",
      "10  SCOUT  CT  1: z/a [instance number]"}},
    // Nonsense values fall back step by step and never stop the scan.
    {"NonsenseValues",
     {{"n/d", Slice("abc", "1\\2")},
      {"n/c", Slice("2", "nan\\0\\0")},
      {"n/b", Slice("1", "0\\0\\1", "0\\0\\0\\0\\0\\0")},
      {"n/a", Slice("", "x\\y\\z", "1\\0\\0")}},
     {"1  AXIAL  CT  4: n/b n/c n/a n/d [instance number]"}},
    // Files without series and study UIDs: one series per folder, so the folders stay apart.
    {"NoUIDs",
     {{"f1/b", Other(Slice("2"), "", "", "")},
      {"f1/a", Other(Slice("1"), "", "", "")},
      {"f2/a", Other(Slice("1"), "", "", "")}},
     {"-  (folder f1)  CT  2: f1/a f1/b [instance number]", "-  (folder f2)  CT  1: f2/a [instance number]"}},
};

INSTANTIATE_TEST_SUITE_P(Trees, ReadingOrder, ::testing::ValuesIn(kOrderCases),
                         [](const auto& p) { return std::string(p.param.Name); });

TEST(StudyModel, PatientsAndStudiesAreKeyedAndSortedForReading)
{
    ScanTree tree;
    StudyFile jane = Slice("1");
    StudyFile janeLater = jane;
    janeLater.StudyUID = "1.2.4";
    janeLater.StudyDate = "20250101";
    janeLater.StudyDescription = "HEAD";
    janeLater.SeriesUID = "1.2.4.1";
    StudyFile adam = jane;
    adam.Patient = "ADAM^A";
    adam.PatientID = "P2";
    adam.StudyUID = "1.2.5";
    adam.SeriesUID = "1.2.5.1";
    // The same name with another ID is another patient.
    StudyFile otherJane = jane;
    otherJane.PatientID = "P9";
    otherJane.StudyUID = "1.2.6";
    otherJane.SeriesUID = "1.2.6.1";
    const TStudyModel model = ScanModel(
        tree, {{"q/1", janeLater}, {"q/2", jane}, {"q/3", adam}, {"q/4", otherJane}, {"q/5", jane}});

    std::vector<std::string> rows;
    for (const TStudyPatient& p : model.Patients()) {
        rows.push_back(TStudyModel::PatientText(p));
        for (const TStudy& s : p.Studies)
            rows.push_back("  " + TStudyModel::StudyText(s) + " / " + std::to_string(s.Series.size()));
    }
    EXPECT_EQ(rows,
              (std::vector<std::string>{"ADAM A  (ID P2)", "  2024-01-02  CHEST / 1", "DOE JANE  (ID P1)",
                                        "  2024-01-02  CHEST / 1", "  2025-01-01  HEAD / 1", "DOE JANE  (ID P9)",
                                        "  2024-01-02  CHEST / 1"}));
    EXPECT_EQ(model.SeriesCount(), 4u);
    EXPECT_EQ(model.ImageCount(), 5u);
}

TEST(StudyModel, AFileThatCannotBeParsedIsStillListedInItsFolder)
{
    ScanTree tree;
    tree.Dicom("broken/x.dcm", 3); // the marker, then a cut-off element
    tree.Write("good/a", test::StudyFileBytes(Slice("1")));
    TScanJob job;
    job.Run(tree.Root());
    EXPECT_EQ(job.Model.ImageCount(), 2u);
    EXPECT_EQ(job.Scanner.FolderList().size(), 2u);
}

TEST(ImageHeader, ValuesParseOnlyWhenWhole)
{
    EXPECT_EQ(TImageHeader::Integer(" 12 "), 12);
    EXPECT_EQ(TImageHeader::Integer("+7"), 7);
    EXPECT_EQ(TImageHeader::Integer("-3"), -3);
    for (const char* bad : {"", "  ", "1.5", "abc", "12abc", "99999999999999999999999"})
        EXPECT_FALSE(TImageHeader::Integer(bad).has_value()) << bad;
    EXPECT_EQ(TImageHeader::Decimals<3>("1\\-2.5\\3e1"), (std::array<double, 3>{1, -2.5, 30}));
    for (const char* bad : {"1\\2", "1\\2\\3\\4", "1\\\\3", "nan\\0\\0", "inf\\0\\0", "1e999\\0\\0", "a\\b\\c"})
        EXPECT_FALSE(TImageHeader::Decimals<3>(bad).has_value()) << bad;
    EXPECT_EQ(TImageHeader::Trimmed(std::string(" AB \0\0", 6)), "AB");
}

TEST(StudyModel, RowTextsNameWhatAUserTellsApart)
{
    TStudySeries s;
    s.Number = "2";
    s.Description = "AXIAL 5mm";
    s.Modality = "CT";
    s.Images.resize(12);
    EXPECT_EQ(TStudyModel::SeriesText(s), "2  AXIAL 5mm  CT  12");
    TStudy st;
    EXPECT_EQ(TStudyModel::StudyText(st), "(no date)  (no study UID)");
    st.Date = "2021";
    EXPECT_EQ(TStudyModel::StudyText(st), "2021  (no study UID)");
    TStudyPatient p;
    EXPECT_EQ(TStudyModel::PatientText(p), "(no name)");
    p.Name = "^^ ";
    EXPECT_EQ(TStudyModel::PatientText(p), "(no name)");
    p.Name = "DOE^J^^DR";
    p.ID = "7";
    EXPECT_EQ(TStudyModel::PatientText(p), "DOE J  DR  (ID 7)");
}

} // namespace
} // namespace calyxa

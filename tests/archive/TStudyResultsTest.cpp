// What a search found, grouped and ordered for the results tree; and a batch of retrievals as the
// user picks studies and series.
#include "TRetrieveBatch.h"
#include "TStudyResults.h"

#include <gtest/gtest.h>

namespace calyxa::archive {
namespace {

TStudyRecord Study(const char* name, const char* id, const char* uid, const char* date)
{
    TStudyRecord s;
    s.PatientName = name;
    s.PatientID = id;
    s.StudyInstanceUID = uid;
    s.StudyDate = date;
    return s;
}

TSeriesRecord Series(const char* uid, const char* number)
{
    TSeriesRecord s;
    s.StudyInstanceUID = "1.1";
    s.SeriesInstanceUID = uid;
    s.SeriesNumber = number;
    return s;
}

TEST(StudyResults, PatientsByNameTheirStudiesNewestFirst)
{
    TStudyResults r;
    r.SetStudies({Study("Roe^Ann", "7", "1.1", "20200101"), Study("doe^john", "3", "1.2", "20190101"),
                  Study("Roe^Ann", "7", "1.3", "20230101"), Study("Roe^Ann", "8", "1.4", "20210101"),
                  Study("Roe^Ann", "7", "1.5", "")});
    ASSERT_EQ(r.Patients().size(), 3u);
    EXPECT_EQ(r.Patients()[0].Name, "doe^john"); // letter case does not order
    EXPECT_EQ(r.Patients()[1].ID, "7");          // one name, two IDs: two patients
    EXPECT_EQ(r.Patients()[2].ID, "8");
    std::vector<std::string> order;
    for (const size_t i : r.Patients()[1].Studies)
        order.push_back(r.Studies()[i].StudyInstanceUID);
    EXPECT_EQ(order, (std::vector<std::string>{"1.3", "1.1", "1.5"})); // newest first, no date last
    EXPECT_EQ(r.Summary(), "5 studies of 3 patients");
    r.SetStudies({Study("A", "1", "9.9", "")});
    EXPECT_EQ(r.Summary(), "1 study of 1 patient");
    EXPECT_EQ(r.Study("1.1"), nullptr);
}

TEST(StudyResults, SeriesAreListedOnDemandByNumber)
{
    TStudyResults r;
    r.SetStudies({Study("A", "1", "1.1", "20200101")});
    EXPECT_EQ(r.Series("1.1"), nullptr); // not listed yet
    r.SetSeries("1.1", {Series("2.3", "10"), Series("2.4", ""), Series("2.1", "9"), Series("2.2", "1")});
    ASSERT_NE(r.Series("1.1"), nullptr);
    std::vector<std::string> order;
    for (const TSeriesRecord& s : *r.Series("1.1"))
        order.push_back(s.SeriesInstanceUID);
    EXPECT_EQ(order, (std::vector<std::string>{"2.2", "2.1", "2.3", "2.4"}));
    r.SetSeries("8.8", {Series("2.9", "1")}); // a study the search did not find
    EXPECT_EQ(r.Series("8.8"), nullptr);
    r.SetStudies({Study("A", "1", "1.1", "20200101")}); // a new search forgets the series
    EXPECT_EQ(r.Series("1.1"), nullptr);
}

TEST(RetrieveBatch, AStudyTakesThePlaceOfItsSeries)
{
    TRetrieveBatch b;
    b.Add({"1.1", "2.1", 5});
    b.Add({"1.1", "2.1", 5}); // twice
    b.Add({"1.2", "2.7", 3});
    ASSERT_EQ(b.Items().size(), 2u);
    b.Add({"1.1", "", 12}); // the whole study
    ASSERT_EQ(b.Items().size(), 2u);
    EXPECT_EQ(b.Items()[0].StudyInstanceUID, "1.2");
    EXPECT_EQ(b.Items()[1].SeriesInstanceUID, "");
    b.Add({"1.1", "2.2", 4}); // a series of a study already whole
    EXPECT_EQ(b.Items().size(), 2u);
    EXPECT_EQ(b.Studies(), (std::vector<std::string>{"1.2", "1.1"}));

    TRetrieveCache cache(std::filesystem::temp_directory_path() / "calyxa-batch-test", 0);
    EXPECT_EQ(b.FolderToOpen(cache), cache.Root());
    TRetrieveBatch one;
    one.Add({"1.2", "2.7", 3});
    one.Add({"1.2", "2.8", 3});
    EXPECT_EQ(one.FolderToOpen(cache), cache.StudyFolder("1.2"));
    std::filesystem::remove_all(cache.Root());
}

} // namespace
} // namespace calyxa::archive

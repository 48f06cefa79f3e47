// The search form's rules: what the user typed becomes the query, or a message naming the field.
#include "TArchiveError.h"
#include "TStudyQueryForm.h"

#include <gtest/gtest.h>

namespace calyxa::archive {
namespace {

// Outer spaces go, the wildcards * and ? stay, the modality becomes upper case, and a date typed
// with or without dashes comes out as eight digits.
TEST(StudyQueryForm, TrimsAndNormalisesWhatIsTyped)
{
    TStudyQueryForm form;
    form.PatientName = "  Doe^J*  ";
    form.PatientID = " 12?45 ";
    form.StudyDateFrom = "2024-01-31";
    form.StudyDateTo = "20240229"; // a leap day
    form.Modality = " ct ";
    form.AccessionNumber = "A-17";
    const TStudyQuery q = form.Query();
    EXPECT_EQ(q.PatientName, "Doe^J*");
    EXPECT_EQ(q.PatientID, "12?45");
    EXPECT_EQ(q.StudyDateFrom, "20240131");
    EXPECT_EQ(q.StudyDateTo, "20240229");
    EXPECT_EQ(q.Modality, "CT");
    EXPECT_EQ(q.AccessionNumber, "A-17");
}

TEST(StudyQueryForm, AnEmptyFormAndOpenRangesMatchEverything)
{
    EXPECT_NO_THROW({
        const TStudyQuery q = TStudyQueryForm().Query();
        EXPECT_TRUE(q.PatientName.empty() && q.StudyDateFrom.empty() && q.StudyDateTo.empty());
    });
    // One end of a range may stay open: the end not typed is empty in the query and is not filled
    // in from the other.
    TStudyQueryForm from;
    from.StudyDateFrom = "2020-05-01";
    EXPECT_EQ(from.Query().StudyDateFrom, "20200501");
    EXPECT_TRUE(from.Query().StudyDateTo.empty());
    TStudyQueryForm to;
    to.StudyDateTo = " 2020-05-01 ";
    EXPECT_EQ(to.Query().StudyDateTo, "20200501");
    // A range that starts and ends on the same day is not backwards, so the order check must let
    // equal dates pass.
    TStudyQueryForm oneDay;
    oneDay.StudyDateFrom = oneDay.StudyDateTo = "2020-05-01";
    EXPECT_EQ(oneDay.Query().StudyDateFrom, oneDay.Query().StudyDateTo);
}

// One refused form. Name becomes part of the test's name, so it has to be unique and made of
// letters and digits. Fill is a plain function pointer, which a lambda converts to only if it
// captures nothing.
struct TBadField {
    const char* Name;
    void (*Fill)(TStudyQueryForm&);
    const char* Message; // a part of the message
};

class StudyQueryFormRefuses : public ::testing::TestWithParam<TBadField> { };

// Starts from an empty form, which is valid, so the error can come only from what Fill typed.
TEST_P(StudyQueryFormRefuses, SayingWhichFieldAndWhy)
{
    TStudyQueryForm form;
    GetParam().Fill(form);
    try {
        form.Query();
        FAIL() << "accepted";
    } catch (const TArchiveError& e) {
        // A mistake in what was typed is a Usage error, the caller's to correct, unlike the
        // Protocol errors raised for a server's answer.
        EXPECT_EQ(e.Kind(), TArchiveError::TKind::Usage);
        EXPECT_NE(std::string(e.what()).find(GetParam().Message), std::string::npos) << e.what();
    }
}

// Each row breaks one rule. The day-zero date has its eight digits and a good month, so only the
// day is wrong; the accession number has 17 characters against a limit of 16.
INSTANTIATE_TEST_SUITE_P(
    Archive, StudyQueryFormRefuses,
    ::testing::Values(
        TBadField{"RangeBackwards",
                  [](TStudyQueryForm& f) {
                      // Each date is valid alone, so only their order is refused. The message
                      // repeats them as typed, with the dashes, and not in the query's form.
                      f.StudyDateFrom = "2024-02-01";
                      f.StudyDateTo = "2024-01-31";
                  },
                  "Study date: the range starts after it ends (2024-02-01 to 2024-01-31)"},
        TBadField{"MonthThirteen", [](TStudyQueryForm& f) { f.StudyDateFrom = "2024-13-01"; },
                  "Study date from: \"2024-13-01\" is not a date"},
        TBadField{"NoLeapDay", [](TStudyQueryForm& f) { f.StudyDateTo = "2023-02-29"; },
                  "Study date to: \"2023-02-29\" is not a date"},
        TBadField{"DayZero", [](TStudyQueryForm& f) { f.StudyDateTo = "20230100"; }, "Study date to"},
        TBadField{"Words", [](TStudyQueryForm& f) { f.StudyDateFrom = "yesterday"; }, "write it as YYYY-MM-DD"},
        TBadField{"DicomRangeInOneField", [](TStudyQueryForm& f) { f.StudyDateFrom = "20200101-20201231"; },
                  "is not a date"},
        TBadField{"Backslash", [](TStudyQueryForm& f) { f.PatientName = "Doe\\Roe"; }, "Patient name: a backslash"},
        TBadField{"ControlCharacter", [](TStudyQueryForm& f) { f.PatientID = "12\t34"; },
                  "Patient ID: holds a control character"},
        TBadField{"AccessionTooLong", [](TStudyQueryForm& f) { f.AccessionNumber = std::string(17, '1'); },
                  "Accession number: at most 16 characters"},
        TBadField{"ModalityWithWildcard", [](TStudyQueryForm& f) { f.Modality = "C*"; },
                  "Modality: \"C*\" is not a modality"}),
    [](const auto& c) { return std::string(c.param.Name); });

// Returns the eight digits, or an empty string for what is no date; it does not throw, so it is
// for the form to word the message.
TEST(StudyQueryForm, CalendarDates)
{
    EXPECT_EQ(TStudyQueryForm::CalendarDate("2000-02-29"), "20000229"); // divisible by 400
    EXPECT_EQ(TStudyQueryForm::CalendarDate("1900-02-29"), "");         // by 100, not 400
    EXPECT_EQ(TStudyQueryForm::CalendarDate("20241231"), "20241231");
    // Months and days need both digits, as 2024-1-31 cannot be read by position.
    EXPECT_EQ(TStudyQueryForm::CalendarDate("2024-1-31"), "");
    EXPECT_EQ(TStudyQueryForm::CalendarDate("2024/01/31"), "");
    // The month and day are good; the year 0 alone makes it no date.
    EXPECT_EQ(TStudyQueryForm::CalendarDate("0000-01-01"), "");
}

} // namespace
} // namespace calyxa::archive

// The search form's fields as the user typed them, checked and turned into a study query. Each
// problem is told in words that name the field ("Study date from: 2024-13-01 is not a date"), so the
// window can show it beside the form and never sends a query the archive would read otherwise.
#pragma once

#include "TArchiveRecords.h"

#include <string>

namespace calyxa::archive {

class TStudyQueryForm {
public:
    std::string PatientName; // '*' and '?' are wildcards
    std::string PatientID;
    std::string StudyDateFrom; // YYYY-MM-DD or YYYYMMDD; empty: no lower bound
    std::string StudyDateTo;   // the same; empty: no upper bound
    std::string Modality;      // e.g. CT; letters and digits, taken in capitals
    std::string AccessionNumber;

    // The query: blanks trimmed, dates as YYYYMMDD, the modality in capitals. Throws TArchiveError
    // (kind Usage) for a field that cannot be sent: a date that is not a calendar date, a range
    // whose start is after its end, a value longer than its attribute allows, or a backslash or a
    // control character (a backslash would split the value into several).
    TStudyQuery Query() const;

    // "20240131" or "2024-01-31" as YYYYMMDD; empty for anything that is not a calendar date.
    static std::string CalendarDate(const std::string& text);
};

} // namespace calyxa::archive

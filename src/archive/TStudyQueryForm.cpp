/*
 * Turns typed search fields into a TStudyQuery, or throws at the first field that breaks a rule.
 * Query() runs the fields in a fixed order: Value() trims and checks plain text, Date() trims and
 * hands the rest to CalendarDate(), and Bad() turns a failure into a Usage error. Empty fields
 * pass as empty strings, and the form itself is left unchanged.
 */
#include "TStudyQueryForm.h"

#include "TArchiveError.h"

#include <cctype>

namespace calyxa::archive {

namespace {

[[noreturn]] void Bad(const char* field, const std::string& why)
{
    throw TArchiveError(TArchiveError::TKind::Usage, std::string(field) + ": " + why);
}

std::string Trimmed(const std::string& s)
{
    size_t begin = 0;
    size_t end = s.size();
    // The cast to unsigned char is required: isspace on a negative char, as in bytes beyond ASCII,
    // is undefined.
    while (begin < end && std::isspace(static_cast<unsigned char>(s[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(s[end - 1])))
        --end;
    return s.substr(begin, end - begin);
}

// A value of the attribute: at most maxChars characters (PS3.5 6.2 counts characters; bytes are
// counted here, which only makes the limit stricter for text beyond ASCII), no backslash (the
// separator of values) and no control characters.
std::string Value(const char* field, const std::string& typed, size_t maxChars)
{
    // Trimming comes first, so outer blanks neither count towards the limit nor fail the
    // control-character test: "CT\n" passes as "CT".
    const std::string value = Trimmed(typed);
    if (value.size() > maxChars)
        Bad(field, "at most " + std::to_string(maxChars) + " characters");
    for (const char c : value) {
        if (c == '\\')
            Bad(field, "a backslash cannot be searched for");
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            Bad(field, "holds a control character");
    }
    return value;
}

std::string Date(const char* field, const std::string& typed)
{
    const std::string text = Trimmed(typed);
    if (text.empty())
        return text;
    const std::string date = TStudyQueryForm::CalendarDate(text);
    if (date.empty())
        Bad(field, "\"" + text + "\" is not a date (write it as YYYY-MM-DD)");
    return date;
}

} // namespace

std::string TStudyQueryForm::CalendarDate(const std::string& text)
{
    std::string digits;
    if (text.size() == 10 && text[4] == '-' && text[7] == '-')
        digits = text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2);
    else if (text.size() == 8)
        digits = text;
    else
        return {};
    // stoi would accept a sign or a blank, as in "+1", so each character must be a digit before
    // the parts are converted.
    for (const char c : digits)
        if (c < '0' || c > '9')
            return {};
    const int year = std::stoi(digits.substr(0, 4));
    const int month = std::stoi(digits.substr(4, 2));
    const int day = std::stoi(digits.substr(6, 2));
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return {};
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // 2023-02-29 fails, since 2023 is no leap year and 29 > 28; 2000-02-29 passes by the 400-year
    // rule, while 1900 has 28 days in February.
    const int days = month == 2 && leap ? 29 : kDays[month - 1];
    return day <= days ? digits : std::string();
}

TStudyQuery TStudyQueryForm::Query() const
{
    TStudyQuery query;
    // The lengths of the attributes' value representations (PS3.5 6.2): PN 64 a component group,
    // LO 64, SH 16, CS 16.
    query.PatientName = Value("Patient name", PatientName, 64);
    query.PatientID = Value("Patient ID", PatientID, 64);
    query.AccessionNumber = Value("Accession number", AccessionNumber, 16);
    query.Modality = Value("Modality", Modality, 16);
    // This also refuses the wildcards that Value() lets through.
    for (const char c : query.Modality)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            Bad("Modality", "\"" + query.Modality + "\" is not a modality (letters and digits, e.g. CT or MR)");
    for (char& c : query.Modality)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    query.StudyDateFrom = Date("Study date from", StudyDateFrom);
    query.StudyDateTo = Date("Study date to", StudyDateTo);
    // Both dates are eight digits here, so comparing the strings compares the dates: "20240131" <
    // "20240201". Equal dates pass as a one-day range.
    if (!query.StudyDateFrom.empty() && !query.StudyDateTo.empty() && query.StudyDateFrom > query.StudyDateTo)
        Bad("Study date",
            "the range starts after it ends (" + Trimmed(StudyDateFrom) + " to " + Trimmed(StudyDateTo) + ")");
    return query;
}

} // namespace calyxa::archive

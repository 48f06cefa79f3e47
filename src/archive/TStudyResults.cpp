/*
 * Groups a search's studies by patient, sorts both levels and keeps series lists per study UID.
 * SetStudies() must come before SetSeries(), which looks the study up first. Patients refer to
 * studies by position in fStudies, so that vector must keep its order once the groups are built.
 * Pointers from Study() and Series() go stale when SetStudies() or Clear() runs.
 */
#include "TStudyResults.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <utility>

namespace calyxa::archive {

namespace {

std::string Folded(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A series number as a number where it is one ("10" after "9"); series without one last.
bool SeriesBefore(const TSeriesRecord& a, const TSeriesRecord& b)
{
    char* endA = nullptr;
    char* endB = nullptr;
    const long na = std::strtol(a.SeriesNumber.c_str(), &endA, 10);
    const long nb = std::strtol(b.SeriesNumber.c_str(), &endB, 10);
    // strtol must consume the whole text: "10" counts as a number, "10a" and "" do not.
    const bool hasA = !a.SeriesNumber.empty() && *endA == '\0';
    const bool hasB = !b.SeriesNumber.empty() && *endB == '\0';
    if (hasA != hasB)
        return hasA;
    if (hasA && na != nb)
        return na < nb;
    if (a.SeriesDescription != b.SeriesDescription)
        return a.SeriesDescription < b.SeriesDescription;
    return a.SeriesInstanceUID < b.SeriesInstanceUID;
}

} // namespace

void TStudyResults::Clear()
{
    fStudies.clear();
    fPatients.clear();
    fSeries.clear();
}

void TStudyResults::SetStudies(std::vector<TStudyRecord> studies)
{
    Clear();
    fStudies = std::move(studies);
    // Positions in fPatients hold only until the sort below, so this index is local. Keys (1,A),
    // (2,B), (1,A) give patient 0 studies 0 and 2, and patient 1 study 1.
    std::map<std::pair<std::string, std::string>, size_t> index; // (ID, name) -> patient
    for (size_t i = 0; i < fStudies.size(); ++i) {
        const auto key = std::make_pair(fStudies[i].PatientID, fStudies[i].PatientName);
        auto [it, added] = index.emplace(key, fPatients.size());
        if (added)
            fPatients.push_back({fStudies[i].PatientName, fStudies[i].PatientID, {}});
        fPatients[it->second].Studies.push_back(i);
    }
    std::stable_sort(fPatients.begin(), fPatients.end(), [](const TPatient& a, const TPatient& b) {
        const std::string fa = Folded(a.Name), fb = Folded(b.Name);
        return fa != fb ? fa < fb : a.ID < b.ID;
    });
    for (TPatient& p : fPatients)
        std::stable_sort(p.Studies.begin(), p.Studies.end(), [this](size_t a, size_t b) {
            const TStudyRecord& sa = fStudies[a];
            const TStudyRecord& sb = fStudies[b];
            // Dates and times are compared as text, descending; a study without a date sorts last,
            // since an empty string is less than any other.
            return sa.StudyDate != sb.StudyDate ? sa.StudyDate > sb.StudyDate : sa.StudyTime > sb.StudyTime;
        });
}

void TStudyResults::SetSeries(const std::string& studyUid, std::vector<TSeriesRecord> series)
{
    if (!Study(studyUid))
        return;
    std::stable_sort(series.begin(), series.end(), SeriesBefore);
    // An empty list is stored too, so Series() can tell a study listed without series from one not
    // listed yet.
    fSeries[studyUid] = std::move(series);
}

const TStudyRecord* TStudyResults::Study(const std::string& studyUid) const
{
    for (const TStudyRecord& s : fStudies)
        if (s.StudyInstanceUID == studyUid)
            return &s;
    return nullptr;
}

const std::vector<TSeriesRecord>* TStudyResults::Series(const std::string& studyUid) const
{
    const auto it = fSeries.find(studyUid);
    return it == fSeries.end() ? nullptr : &it->second;
}

std::string TStudyResults::Summary() const
{
    const auto count = [](size_t n, const char* one, const char* many) {
        // Zero takes the plural: "0 studies of 0 patients".
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    return count(fStudies.size(), "study", "studies") + " of " + count(fPatients.size(), "patient", "patients");
}

} // namespace calyxa::archive

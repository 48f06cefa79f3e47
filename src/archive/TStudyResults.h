// What a search found, in the order a user reads it: patients by name, each patient's studies
// newest first, and a study's series by number once they have been listed (series are asked for on
// demand, study by study). Studies are grouped by Patient ID and name, as the series list groups
// files.
#pragma once

#include "TArchiveRecords.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace calyxa::archive {

class TStudyResults {
public:
    struct TPatient {
        std::string Name, ID;
        std::vector<size_t> Studies; // positions in Studies(), newest first
    };

    // Takes a search's studies in place of the last ones (their series are forgotten).
    void SetStudies(std::vector<TStudyRecord> studies);
    // Takes the series listed for a study of the search; series of a study not found are ignored.
    void SetSeries(const std::string& studyUid, std::vector<TSeriesRecord> series);
    void Clear();

    const std::vector<TPatient>& Patients() const { return fPatients; }
    const std::vector<TStudyRecord>& Studies() const { return fStudies; }
    const TStudyRecord* Study(const std::string& studyUid) const;
    // The study's series, by number; null while they have not been listed.
    const std::vector<TSeriesRecord>* Series(const std::string& studyUid) const;

    // "3 studies of 2 patients"
    std::string Summary() const;

private:
    std::vector<TStudyRecord> fStudies;
    std::vector<TPatient> fPatients;
    std::map<std::string, std::vector<TSeriesRecord>> fSeries;
};

} // namespace calyxa::archive

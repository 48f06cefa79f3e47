// What a search finds: studies and their series, with the attributes' keywords as field names
// (PS3.4 C.6.1.1: the Study Root query/retrieve information model).
#pragma once

#include <string>
#include <vector>

namespace calyxa::archive {

// A search for studies. Empty fields match everything. PatientName may hold the wildcards '*' and
// '?' (PS3.4 C.2.2.2.4); the dates are YYYYMMDD and either may be empty (an open range).
struct TStudyQuery {
    std::string PatientName;
    std::string PatientID;
    std::string StudyDateFrom;
    std::string StudyDateTo;
    std::string Modality;
    std::string AccessionNumber;
    unsigned Limit = 500; // at most this many studies are asked for
};

struct TStudyRecord {
    std::string PatientName;
    std::string PatientID;
    std::string PatientBirthDate;
    std::string StudyInstanceUID;
    std::string StudyDate;
    std::string StudyTime;
    std::string StudyDescription;
    std::string AccessionNumber;
    std::string ModalitiesInStudy;          // the values joined with '\'
    int NumberOfStudyRelatedSeries = -1;    // -1: not given
    int NumberOfStudyRelatedInstances = -1; // -1: not given
};

struct TSeriesRecord {
    std::string StudyInstanceUID;
    std::string SeriesInstanceUID;
    std::string SeriesNumber;
    std::string SeriesDescription;
    std::string Modality;
    int NumberOfSeriesRelatedInstances = -1; // -1: not given
};

} // namespace calyxa::archive

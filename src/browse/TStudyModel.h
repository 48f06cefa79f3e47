// Patients, their studies, the studies' series and the series' images, made from the headers of
// the files a scan (or a DICOMDIR) found. Add every header, then Finish once: it puts each level in
// the order a user reads it (patients by name, studies by date, series by number, images in
// reading order, TSliceOrder).
//
// Files are grouped by Patient ID and name, Study Instance UID and Series Instance UID. A file
// without a Series Instance UID joins a series of the folder that holds it (so a tree of files
// without UIDs still shows as one series per folder), one without a Study Instance UID a study of
// its patient without a UID.
#pragma once

#include "TImageHeader.h"
#include "TSliceOrder.h"
#include "TStudyImage.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace calyxa {

struct TStudySeries {
    std::string UID, Number, Description, Modality, BodyPart;
    std::filesystem::path Folder; // the folder of its first file as found
    std::vector<TStudyImage> Images;
    TSliceOrderReport Order;
};

struct TStudy {
    std::string UID, Date, Description, AccessionNumber;
    std::vector<TStudySeries> Series;
};

struct TStudyPatient {
    std::string Name, ID, BirthDate, Sex;
    std::vector<TStudy> Studies;
};

class TStudyModel {
public:
    void Clear();
    void Add(const TImageHeader& header);
    // Sorts every level; call once all headers are in.
    void Finish();

    const std::vector<TStudyPatient>& Patients() const { return fPatients; }
    size_t SeriesCount() const;
    size_t ImageCount() const;
    bool Empty() const { return fPatients.empty(); }

    // The texts of the rows of the series tree.
    static std::string PatientText(const TStudyPatient& p); // "DOE^JANE  (ID 123)"
    static std::string StudyText(const TStudy& s);          // "2021-03-04  CT CHEST"
    static std::string SeriesText(const TStudySeries& s);   // "2  AXIAL 5mm  CT  12"
    // A DICOM date (YYYYMMDD) as YYYY-MM-DD; anything else as it is.
    static std::string DateText(const std::string& date);

private:
    std::vector<TStudyPatient> fPatients;
    std::unordered_map<std::string, size_t> fPatientIndex;
    std::unordered_map<std::string, size_t> fStudyIndex;  // patient index + study UID
    std::unordered_map<std::string, size_t> fSeriesIndex; // patient, study index + series key
};

} // namespace calyxa

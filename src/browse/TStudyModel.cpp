#include "TStudyModel.h"

#include "TNaturalOrder.h"

#include <algorithm>

namespace calyxa {

namespace {

std::string FolderOf(const std::filesystem::path& file)
{
    const std::string& s = file.native();
    const size_t slash = s.rfind('/');
    return slash == std::string::npos ? std::string() : s.substr(0, slash == 0 ? 1 : slash);
}

bool NaturalLess(const std::string& a, const std::string& b) { return TNaturalOrder::Less(a, b); }

} // namespace

void TStudyModel::Clear()
{
    fPatients.clear();
    fPatientIndex.clear();
    fStudyIndex.clear();
    fSeriesIndex.clear();
}

void TStudyModel::Add(const TImageHeader& h)
{
    const std::string patientKey = h.PatientID + '\0' + h.PatientName;
    const auto [p, newPatient] = fPatientIndex.try_emplace(patientKey, fPatients.size());
    if (newPatient)
        fPatients.push_back({h.PatientName, h.PatientID, h.PatientBirthDate, h.PatientSex, {}});
    TStudyPatient& patient = fPatients[p->second];

    const std::string studyKey = std::to_string(p->second) + '\0' + h.StudyUID;
    const auto [s, newStudy] = fStudyIndex.try_emplace(studyKey, patient.Studies.size());
    if (newStudy)
        patient.Studies.push_back({h.StudyUID, h.StudyDate, h.StudyDescription, h.AccessionNumber, {}});
    TStudy& study = patient.Studies[s->second];

    const std::string folder = FolderOf(h.Image.File);
    const std::string seriesKey = studyKey + '\0' + (h.SeriesUID.empty() ? "folder\0" + folder : "uid\0" + h.SeriesUID);
    const auto [r, newSeries] = fSeriesIndex.try_emplace(seriesKey, study.Series.size());
    if (newSeries)
        study.Series.push_back(
            {h.SeriesUID, h.SeriesNumber, h.SeriesDescription, h.Modality, h.BodyPart, folder, {}, {}});
    study.Series[r->second].Images.push_back(h.Image);
}

void TStudyModel::Finish()
{
    for (TStudyPatient& patient : fPatients) {
        for (TStudy& study : patient.Studies) {
            for (TStudySeries& series : study.Series)
                series.Order = TSliceOrder::Sort(series.Images);
            std::stable_sort(
                study.Series.begin(), study.Series.end(), [](const TStudySeries& a, const TStudySeries& b) {
                    if (a.Number != b.Number)
                        return a.Number.empty() != b.Number.empty() ? !a.Number.empty()
                                                                    : NaturalLess(a.Number, b.Number);
                    if (a.Description != b.Description)
                        return NaturalLess(a.Description, b.Description);
                    return a.UID != b.UID ? a.UID < b.UID : NaturalLess(a.Folder.native(), b.Folder.native());
                });
        }
        std::stable_sort(patient.Studies.begin(), patient.Studies.end(), [](const TStudy& a, const TStudy& b) {
            if (a.Date != b.Date)
                return a.Date < b.Date;
            if (a.Description != b.Description)
                return NaturalLess(a.Description, b.Description);
            return a.UID < b.UID;
        });
    }
    std::stable_sort(fPatients.begin(), fPatients.end(), [](const TStudyPatient& a, const TStudyPatient& b) {
        if (a.Name != b.Name)
            return NaturalLess(a.Name, b.Name);
        return NaturalLess(a.ID, b.ID);
    });
    // The lookups refer to positions from before the sort.
    fPatientIndex.clear();
    fStudyIndex.clear();
    fSeriesIndex.clear();
}

size_t TStudyModel::SeriesCount() const
{
    size_t n = 0;
    for (const TStudyPatient& p : fPatients)
        for (const TStudy& s : p.Studies)
            n += s.Series.size();
    return n;
}

size_t TStudyModel::ImageCount() const
{
    size_t n = 0;
    for (const TStudyPatient& p : fPatients)
        for (const TStudy& s : p.Studies)
            for (const TStudySeries& r : s.Series)
                n += r.Images.size();
    return n;
}

std::string TStudyModel::DateText(const std::string& date)
{
    if (date.size() == 8 && std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2);
    return date;
}

std::string TStudyModel::PatientText(const TStudyPatient& p)
{
    // Person name components (PS3.5 6.2) are separated by "^"; shown with spaces.
    std::string name = p.Name;
    std::replace(name.begin(), name.end(), '^', ' ');
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    if (name.empty())
        name = "(no name)";
    return p.ID.empty() ? name : name + "  (ID " + p.ID + ")";
}

std::string TStudyModel::StudyText(const TStudy& s)
{
    std::string text = s.Date.empty() ? std::string("(no date)") : DateText(s.Date);
    if (!s.Description.empty())
        text += "  " + s.Description;
    else if (s.UID.empty())
        text += "  (no study UID)";
    return text;
}

std::string TStudyModel::SeriesText(const TStudySeries& s)
{
    std::string text = s.Number.empty() ? std::string("-") : s.Number;
    if (!s.Description.empty())
        text += "  " + s.Description;
    else if (s.UID.empty())
        text += "  (folder " + s.Folder.filename().native() + ")";
    if (!s.Modality.empty())
        text += "  " + s.Modality;
    text += "  " + std::to_string(s.Images.size());
    return text;
}

} // namespace calyxa

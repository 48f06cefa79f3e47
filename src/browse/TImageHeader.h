// What the study model needs of one DICOM file: the patient, study and series it belongs to and
// the image's own place in its series. Read from the file's header by a parameters-only parse that
// stops at the pixel data; the texts are in UTF-8 (the file's Specific Character Set), without the
// padding spaces of the encoding.
#pragma once

#include "TStudyImage.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace calyxa {

class TIEDICOMTags;

struct TImageHeader {
    // Patient (PS3.3 C.7.1.1)
    std::string PatientName, PatientID, PatientBirthDate, PatientSex;
    // General Study (PS3.3 C.7.2.1)
    std::string StudyUID, StudyDate, StudyDescription, AccessionNumber;
    // General Series (PS3.3 C.7.3.1)
    std::string SeriesUID, SeriesNumber, SeriesDescription, Modality, BodyPart;
    // The image
    TStudyImage Image;

    // The header of a file. nullopt when the file cannot be opened or read; the reason then goes
    // to *error when given. A file that is not a whole data set keeps what was read before its end.
    static std::optional<TImageHeader> Read(const std::filesystem::path& file, std::string* error = nullptr);
    // The scan's test and read in one: false when the file is not a DICOM file by the scan's test
    // (TDicomScanner::IsDicomFile: not a regular file, named DICOMDIR, shorter than 132 bytes or
    // without "DICM" at 128 or 0); otherwise true with *header read from the same descriptor (its
    // File only, when the header cannot be parsed). Raises EFOpenError for a file that exists but
    // cannot be opened.
    static bool TestAndRead(const std::filesystem::path& file, TImageHeader& header);
    // The header from top-level elements of a parsed data set (elements inside sequences are not
    // the image's own).
    static TImageHeader FromTags(const TIEDICOMTags& tags);

    // A text value without its trailing spaces and zero bytes and its leading spaces.
    static std::string Trimmed(std::string_view value);
    // Exactly N decimal numbers separated by "\" (DS), each finite; nullopt otherwise.
    template <size_t N>
    static std::optional<std::array<double, N>> Decimals(std::string_view value);
    // One integer (IS), nullopt for an empty, non-numeric or out-of-range value.
    static std::optional<long> Integer(std::string_view value);
};

} // namespace calyxa

// Small DICOM files with the study, series and plane elements the study model reads, and DICOMDIRs
// built record by record, for the tests of the model, the reading order and the DICOMDIR reader.
#pragma once

#include "DataSetBuilder.h"
#include "ScanTree.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace calyxa::test {

struct StudyFile {
    std::string Patient = "DOE^JANE", PatientID = "P1", StudyUID = "1.2.3", StudyDate = "20240102",
                StudyDescription = "CHEST", SeriesUID = "1.2.3.1", SeriesNumber = "1", SeriesDescription = "AXIAL",
                Modality = "CT";
    std::string Instance;    // (0020,0013) as written; empty: left out
    std::string Position;    // (0020,0032); empty: left out
    std::string Orientation; // (0020,0037); empty: left out
};

// The bytes of a file with these elements and a 2 x 2 picture.
inline std::string StudyFileBytes(const StudyFile& f)
{
    DataSetBuilder b;
    b.Meta("1.2.840.10008.1.2.1");
    b.Text(0x0008, 0x0020, "DA", f.StudyDate);
    b.Text(0x0008, 0x0060, "CS", f.Modality);
    b.Text(0x0008, 0x1030, "LO", f.StudyDescription);
    b.Text(0x0008, 0x103E, "LO", f.SeriesDescription);
    b.Text(0x0010, 0x0010, "PN", f.Patient);
    b.Text(0x0010, 0x0020, "LO", f.PatientID);
    if (!f.StudyUID.empty())
        b.Text(0x0020, 0x000D, "UI", f.StudyUID);
    if (!f.SeriesUID.empty())
        b.Text(0x0020, 0x000E, "UI", f.SeriesUID);
    b.Text(0x0020, 0x0011, "IS", f.SeriesNumber);
    if (!f.Instance.empty())
        b.Text(0x0020, 0x0013, "IS", f.Instance);
    if (!f.Position.empty())
        b.Text(0x0020, 0x0032, "DS", f.Position);
    if (!f.Orientation.empty())
        b.Text(0x0020, 0x0037, "DS", f.Orientation);
    b.Image(2, 2, 8);
    b.Pixels8({1, 2, 3, 4});
    return std::string(b.Bytes().begin(), b.Bytes().end());
}

// A DICOMDIR in explicit VR little endian. Records are added in sequence order; each names the
// records it links to by their index (-1: none), and the bytes are laid out with the offsets.
class DicomDirBuilder {
public:
    struct Record {
        std::string Type;
        int Next = -1, Lower = -1;
        std::vector<std::pair<uint32_t, std::string>> Values; // tag, raw value (padded to even)
        std::optional<uint32_t> NextOffset, LowerOffset;     // raw offsets, instead of indices
    };

    int Add(Record r)
    {
        fRecords.push_back(std::move(r));
        return static_cast<int>(fRecords.size()) - 1;
    }
    Record& operator[](int i) { return fRecords[static_cast<size_t>(i)]; }
    std::optional<uint32_t> RootOffset; // raw root offset instead of the first record's

    std::string Bytes() const
    {
        // Two passes: the first finds each record's offset, the second writes them.
        std::vector<uint32_t> at(fRecords.size(), 0);
        std::string out;
        for (int pass = 0; pass < 2; ++pass) {
            DataSetBuilder b;
            b.Meta("1.2.840.10008.1.2.1");
            b.US(0x0004, 0x1200, 0); // replaced below: UL needs four bytes
            std::string head(b.Bytes().begin(), b.Bytes().end());
            head.resize(head.size() - 10);
            const uint32_t root = RootOffset ? *RootOffset : (at.empty() ? 0 : at[0]);
            head += UL(0x1200, root);
            // The sequence of undefined length.
            head += std::string("\x04\x00\x20\x12SQ\x00\x00\xff\xff\xff\xff", 12);
            for (size_t i = 0; i < fRecords.size(); ++i) {
                at[i] = static_cast<uint32_t>(head.size());
                const Record& r = fRecords[i];
                std::string body;
                body += UL(0x1400, r.NextOffset ? *r.NextOffset : (r.Next < 0 ? 0 : at[static_cast<size_t>(r.Next)]));
                body += std::string("\x04\x00\x10\x14US\x02\x00\xff\xff", 10);
                body += UL(0x1420, r.LowerOffset ? *r.LowerOffset : (r.Lower < 0 ? 0 : at[static_cast<size_t>(r.Lower)]));
                body += Element(0x00041430, "CS", r.Type);
                for (const auto& [tag, value] : r.Values)
                    body += Element(tag, tag == 0x00041500 || tag == 0x00080060 ? "CS" : "LO", value);
                head += std::string("\xfe\xff\x00\xe0", 4) + U32(static_cast<uint32_t>(body.size())) + body;
            }
            head += std::string("\xfe\xff\xdd\xe0\x00\x00\x00\x00", 8);
            out = head;
        }
        return out;
    }

    static Record Patient(std::string name, std::string id)
    {
        return {"PATIENT", -1, -1, {{0x00100010, std::move(name)}, {0x00100020, std::move(id)}}, {}, {}};
    }
    static Record Study(std::string uid, std::string date)
    {
        return {"STUDY", -1, -1, {{0x0020000D, std::move(uid)}, {0x00080020, std::move(date)}}, {}, {}};
    }
    static Record Series(std::string uid, std::string number, std::string modality)
    {
        return {"SERIES", -1, -1, {{0x0020000E, std::move(uid)}, {0x00200011, std::move(number)}, {0x00080060, std::move(modality)}}, {}, {}};
    }
    static Record Image(std::string fileID, std::string instance)
    {
        return {"IMAGE", -1, -1, {{0x00041500, std::move(fileID)}, {0x00200013, std::move(instance)}}, {}, {}};
    }

private:
    static std::string U32(uint32_t v)
    {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i)
            s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
        return s;
    }
    static std::string UL(uint16_t element, uint32_t v)
    {
        std::string s("\x04\x00", 2);
        s += static_cast<char>(element & 0xFF);
        s += static_cast<char>(element >> 8);
        return s + "UL" + std::string("\x04\x00", 2) + U32(v);
    }
    static std::string Element(uint32_t tag, const char* vr, std::string value)
    {
        if (value.size() % 2)
            value.push_back(' ');
        std::string s;
        s += static_cast<char>((tag >> 16) & 0xFF);
        s += static_cast<char>(tag >> 24);
        s += static_cast<char>(tag & 0xFF);
        s += static_cast<char>((tag >> 8) & 0xFF);
        s += vr;
        s += static_cast<char>(value.size() & 0xFF);
        s += static_cast<char>(value.size() >> 8);
        return s + value;
    }

    std::vector<Record> fRecords;
};

} // namespace calyxa::test

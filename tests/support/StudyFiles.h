// Small DICOM files with the study, series and plane elements the study model reads (and, for an
// archive, the SOP class and instance it files them by), and DICOMDIRs built record by record, for the
// tests of the model, the reading order, the DICOMDIR reader and the archives.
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
    std::string SopUID;      // (0008,0018), with CT Image Storage as (0008,0016) and both in the meta
                             // information; empty: all left out
    std::string Accession;   // (0008,0050); empty: left out
    int Size = 2;            // the picture's columns and rows
};

// A file as an archive holds it, of a made-up patient's study: with its SOP class and instance, an
// accession number and a 4 x 4 picture.
inline StudyFile ArchiveFile()
{
    StudyFile f;
    f.PatientID = "GEN1";
    f.StudyUID = "1.2.826.0.1.3680043.10.1045.1";
    f.SeriesUID = f.StudyUID + ".1";
    f.SopUID = f.SeriesUID + ".1";
    f.Instance = "1";
    f.Accession = "ACC42";
    f.Size = 4;
    return f;
}

// The bytes of a file with these elements (explicit VR little endian) and a Size x Size picture of 8
// bits whose samples count up from 1.
inline std::string StudyFileBytes(const StudyFile& f)
{
    const std::string sopClass = "1.2.840.10008.5.1.4.1.1.2";
    const auto uid = [](std::string s) { // padded with NUL (PS3.5 6.2, UI)
        if (s.size() % 2)
            s.push_back('\0');
        return s;
    };
    DataSetBuilder b;
    b.Meta("1.2.840.10008.1.2.1");
    if (!f.SopUID.empty()) {
        b.Element(0x0002, 0x0002, "UI", uid(sopClass));
        b.Element(0x0002, 0x0003, "UI", uid(f.SopUID));
        b.Element(0x0008, 0x0016, "UI", uid(sopClass));
        b.Element(0x0008, 0x0018, "UI", uid(f.SopUID));
    }
    b.Text(0x0008, 0x0020, "DA", f.StudyDate);
    if (!f.Accession.empty())
        b.Text(0x0008, 0x0050, "SH", f.Accession);
    b.Text(0x0008, 0x0060, "CS", f.Modality);
    b.Text(0x0008, 0x1030, "LO", f.StudyDescription);
    b.Text(0x0008, 0x103E, "LO", f.SeriesDescription);
    b.Text(0x0010, 0x0010, "PN", f.Patient);
    b.Text(0x0010, 0x0020, "LO", f.PatientID);
    if (!f.StudyUID.empty())
        b.Element(0x0020, 0x000D, "UI", uid(f.StudyUID));
    if (!f.SeriesUID.empty())
        b.Element(0x0020, 0x000E, "UI", uid(f.SeriesUID));
    b.Text(0x0020, 0x0011, "IS", f.SeriesNumber);
    if (!f.Instance.empty())
        b.Text(0x0020, 0x0013, "IS", f.Instance);
    if (!f.Position.empty())
        b.Text(0x0020, 0x0032, "DS", f.Position);
    if (!f.Orientation.empty())
        b.Text(0x0020, 0x0037, "DS", f.Orientation);
    b.Image(f.Size, f.Size, 8);
    std::vector<uint8_t> pixels(static_cast<size_t>(f.Size) * static_cast<size_t>(f.Size));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i + 1);
    b.Pixels8(pixels);
    return std::string(b.Bytes().begin(), b.Bytes().end());
}

// An enhanced multi-frame file with the study elements of Study (its plane elements left out):
// frame k's Per-frame Functional Groups item holds a Plane Position Sequence with Positions[k]
// (empty: no Image Position (Patient) in it) and, when FrameOrientations[k] is given, a Plane
// Orientation Sequence; SharedOrientation (when given) is in the Shared Functional Groups. Every
// sample of frame k is k * 10 + 5 (4 x 4 pixels of 8 bits). Sequences and items have defined
// lengths, or undefined ones with delimitation items.
struct EnhancedFile {
    StudyFile Study;
    std::vector<std::string> Positions;
    std::string SharedOrientation;
    std::vector<std::string> FrameOrientations;
    bool UndefinedLengths = false;
};

inline std::string EnhancedFileBytes(const EnhancedFile& e)
{
    const auto bytes = [](const DataSetBuilder& b) { return std::string(b.Bytes().begin(), b.Bytes().end()); };
    // A sequence element of one or more items, each holding the bytes given.
    const auto sequence = [&](uint16_t group, uint16_t element, const std::vector<std::string>& items) {
        DataSetBuilder body;
        for (const std::string& item : items) {
            body.U16(0xFFFE).U16(0xE000).U32(e.UndefinedLengths ? 0xFFFFFFFFu : static_cast<uint32_t>(item.size()));
            body.Raw(item);
            if (e.UndefinedLengths)
                body.U16(0xFFFE).U16(0xE00D).U32(0);
        }
        DataSetBuilder seq;
        if (!e.UndefinedLengths) {
            seq.Element(group, element, "SQ", bytes(body));
        } else {
            seq.U16(group).U16(element).Raw("SQ").U16(0).U32(0xFFFFFFFFu).Raw(bytes(body));
            seq.U16(0xFFFE).U16(0xE0DD).U32(0);
        }
        return bytes(seq);
    };
    const StudyFile& f = e.Study;
    const int frames = static_cast<int>(e.Positions.size());
    DataSetBuilder b;
    b.Meta("1.2.840.10008.1.2.1");
    b.Text(0x0008, 0x0020, "DA", f.StudyDate);
    b.Text(0x0008, 0x0060, "CS", f.Modality);
    b.Text(0x0008, 0x1030, "LO", f.StudyDescription);
    b.Text(0x0008, 0x103E, "LO", f.SeriesDescription);
    b.Text(0x0010, 0x0010, "PN", f.Patient);
    b.Text(0x0010, 0x0020, "LO", f.PatientID);
    b.Text(0x0020, 0x000D, "UI", f.StudyUID);
    b.Text(0x0020, 0x000E, "UI", f.SeriesUID);
    b.Text(0x0020, 0x0011, "IS", f.SeriesNumber);
    if (!f.Instance.empty())
        b.Text(0x0020, 0x0013, "IS", f.Instance);
    b.Text(0x0028, 0x0004, "CS", "MONOCHROME2");
    b.Text(0x0028, 0x0008, "IS", std::to_string(frames));
    b.Image(4, 4, 8);
    if (!e.SharedOrientation.empty()) {
        DataSetBuilder orientation;
        orientation.Text(0x0020, 0x0037, "DS", e.SharedOrientation);
        b.Raw(sequence(0x5200, 0x9229, {sequence(0x0020, 0x9116, {bytes(orientation)})}));
    }
    std::vector<std::string> perFrame;
    for (int k = 0; k < frames; ++k) {
        DataSetBuilder position;
        if (!e.Positions[static_cast<size_t>(k)].empty())
            position.Text(0x0020, 0x0032, "DS", e.Positions[static_cast<size_t>(k)]);
        std::string item = sequence(0x0020, 0x9113, {bytes(position)});
        if (static_cast<size_t>(k) < e.FrameOrientations.size()
            && !e.FrameOrientations[static_cast<size_t>(k)].empty()) {
            DataSetBuilder orientation;
            orientation.Text(0x0020, 0x0037, "DS", e.FrameOrientations[static_cast<size_t>(k)]);
            item += sequence(0x0020, 0x9116, {bytes(orientation)});
        }
        perFrame.push_back(item);
    }
    b.Raw(sequence(0x5200, 0x9230, perFrame));
    std::vector<uint8_t> pixels;
    for (int k = 0; k < frames; ++k)
        pixels.insert(pixels.end(), 16, static_cast<uint8_t>(k * 10 + 5));
    b.Pixels8(pixels);
    return bytes(b);
}

// A DICOMDIR in explicit VR little endian. Records are added in sequence order; each names the
// records it links to by their index (-1: none), and the bytes are laid out with the offsets.
class DicomDirBuilder {
public:
    struct Record {
        std::string Type;
        int Next = -1, Lower = -1;
        std::vector<std::pair<uint32_t, std::string>> Values; // tag, raw value (padded to even)
        std::optional<uint32_t> NextOffset, LowerOffset;      // raw offsets, instead of indices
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
                body += UL(0x1420,
                           r.LowerOffset ? *r.LowerOffset : (r.Lower < 0 ? 0 : at[static_cast<size_t>(r.Lower)]));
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
        return {"SERIES",
                -1,
                -1,
                {{0x0020000E, std::move(uid)}, {0x00200011, std::move(number)}, {0x00080060, std::move(modality)}},
                {},
                {}};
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

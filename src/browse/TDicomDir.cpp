/*
 * Parses a DICOMDIR held in memory into a flat list of image entries. Read() takes the transfer
 * syntax from the file meta information, then TCursor steps through the data set and ReadRecord()
 * collects the directory records into a map keyed by file offset. TWalker follows the offsets from
 * the root through patient, study and series down to the images, copying the keys of the levels
 * above into each entry. All records must be read before the walk, since offsets may point either
 * way. Failures are thrown as TError and caught in Read(), which drops the entries gathered.
 */
#include "TDicomDir.h"

#include "TFileSetPaths.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <system_error>

namespace calyxa {

namespace {

// As a length this means that the value runs up to a delimiter instead of a byte count, so it must
// be tested before any arithmetic with the length.
constexpr uint32_t kUndefined = 0xFFFFFFFFu;
constexpr int kMaxNesting = 16; // sequences inside a record
constexpr size_t kMaxRecords = 1u << 22;
constexpr uintmax_t kMaxFileSize = uintmax_t(256) << 20;

struct TRecord {
    // Offsets from the first byte of the file; 0 means no such record and ends a chain.
    uint32_t Next = 0, Lower = 0;
    bool InUse = true;
    std::string Type;
    std::map<uint32_t, std::string> Values; // the record's own elements, raw
};

// Carries a parse failure up to Read(); other exceptions, such as a failed allocation, are not
// caught there.
class TError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads elements of a data set in one of the little-endian syntaxes.
class TCursor {
public:
    TCursor(std::span<const uint8_t> bytes, size_t pos) : fBytes(bytes), fPos(pos) { }

    size_t Pos() const { return fPos; }
    bool AtEnd() const { return fPos >= fBytes.size(); }
    void SetExplicit(bool on) { fExplicit = on; }

    // U16() and U32() do not check the range: the caller must know that the bytes exist, as
    // Header() does through Need().
    uint16_t U16(size_t at) const { return static_cast<uint16_t>(fBytes[at] | (fBytes[at + 1] << 8)); }
    uint32_t U32(size_t at) const
    {
        return static_cast<uint32_t>(fBytes[at]) | (static_cast<uint32_t>(fBytes[at + 1]) << 8)
            | (static_cast<uint32_t>(fBytes[at + 2]) << 16) | (static_cast<uint32_t>(fBytes[at + 3]) << 24);
    }

    struct THeader {
        uint32_t Tag = 0;
        char VR[3] = {0, 0, 0};
        uint32_t Length = 0;
        size_t ValueStart = 0;
        bool Sequence = false;
    };

    // The header at the position, the position moved to the value. Items and delimiters have no VR.
    THeader Header(bool forceExplicit = false)
    {
        Need(8);
        THeader h;
        h.Tag = (static_cast<uint32_t>(U16(fPos)) << 16) | U16(fPos + 2);
        const bool delimiter = (h.Tag >> 16) == 0xFFFE;
        if (delimiter || (!fExplicit && !forceExplicit)) {
            h.Length = U32(fPos + 4);
            fPos += 8;
            // Without a VR a sequence of defined length looks like plain data, so the record
            // sequence is recognised by its tag; others of defined length are skipped or stored as
            // bytes.
            h.Sequence = !delimiter && h.Tag == 0x00041220u;
        } else {
            h.VR[0] = static_cast<char>(fBytes[fPos + 4]);
            h.VR[1] = static_cast<char>(fBytes[fPos + 5]);
            const std::string_view vr(h.VR, 2);
            // These VRs have two reserved bytes and a 32-bit length, 4 + 2 + 2 + 4 = 12 bytes in
            // all; the rest have a 16-bit length at byte 6.
            if (vr == "OB" || vr == "OW" || vr == "OF" || vr == "SQ" || vr == "UT" || vr == "UN" || vr == "OD"
                || vr == "OL" || vr == "OV" || vr == "UC" || vr == "UR") {
                Need(12);
                h.Length = U32(fPos + 8);
                fPos += 12;
            } else {
                h.Length = U16(fPos + 6);
                fPos += 8;
            }
            h.Sequence = vr == "SQ";
        }
        // Implicit syntax: a value of undefined length that is not an item is a sequence.
        if (!h.Sequence && !delimiter && h.Length == kUndefined)
            h.Sequence = true;
        h.ValueStart = fPos;
        return h;
    }

    std::string Value(const THeader& h)
    {
        Need(h.Length);
        std::string v(reinterpret_cast<const char*>(fBytes.data() + fPos), h.Length);
        fPos += h.Length;
        return v;
    }

    void Skip(uint32_t length)
    {
        Need(length);
        fPos += length;
    }

    // Skips the value of a sequence (defined or undefined length) whose header was just read.
    void SkipSequence(const THeader& h, int depth)
    {
        // SkipSequence() and SkipItemBody() call each other, so this limit bounds the stack a
        // damaged file can use. Sequences and items of defined length are jumped over whole and
        // add no depth.
        if (depth > kMaxNesting)
            throw TError("sequences nested too deep");
        if (h.Length != kUndefined) {
            Skip(h.Length);
            return;
        }
        for (;;) {
            const THeader item = Header();
            if (item.Tag == 0xFFFEE0DDu)
                return;
            if (item.Tag != 0xFFFEE000u)
                throw TError("a sequence holds something other than items");
            if (item.Length != kUndefined) {
                Skip(item.Length);
                continue;
            }
            SkipItemBody(depth + 1);
        }
    }

    // Skips the elements of an item of undefined length up to its delimiter.
    void SkipItemBody(int depth)
    {
        for (;;) {
            const THeader e = Header();
            if (e.Tag == 0xFFFEE00Du)
                return;
            if (e.Sequence)
                SkipSequence(e, depth);
            else if (e.Length == kUndefined)
                throw TError("an element of undefined length inside a record");
            else
                Skip(e.Length);
        }
    }

private:
    void Need(uint64_t n) const
    {
        // Comparing n with what is left, rather than adding it to fPos, avoids overflow; the first
        // test keeps the subtraction from wrapping.
        if (fPos > fBytes.size() || n > fBytes.size() - fPos)
            throw TError("the directory ends inside an element at byte " + std::to_string(fPos));
    }

    std::span<const uint8_t> fBytes;
    size_t fPos;
    bool fExplicit = true;
};

std::string Text(const TRecord& r, uint32_t tag)
{
    const auto it = r.Values.find(tag);
    return it == r.Values.end() ? std::string() : TImageHeader::Trimmed(it->second);
}

uint32_t Offset(const std::string& value)
{
    // A value of the wrong size counts as 0, which ends the chain or, for the root, selects the
    // first record. The bytes 90 01 00 00 give 400.
    if (value.size() != 4)
        return 0;
    const auto* b = reinterpret_cast<const uint8_t*>(value.data());
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16)
        | (static_cast<uint32_t>(b[3]) << 24);
}

// Reads one record: the elements of an item, starting after its header.
TRecord ReadRecord(TCursor& c, const TCursor::THeader& item)
{
    TRecord r;
    // An item whose value starts at 400 with length 120 ends at 520; with undefined length only
    // its delimiter ends it, and running out of bytes makes Header() throw.
    const size_t end = item.Length == kUndefined ? SIZE_MAX : item.ValueStart + item.Length;
    while (c.Pos() < end && !(item.Length != kUndefined && c.AtEnd())) {
        const TCursor::THeader e = c.Header();
        if (e.Tag == 0xFFFEE00Du) {
            if (item.Length != kUndefined)
                throw TError("an item delimiter inside an item of defined length");
            return r;
        }
        if (e.Sequence) {
            c.SkipSequence(e, 1);
        } else if (e.Length == kUndefined) {
            throw TError("an element of undefined length inside a record");
        } else {
            std::string v = c.Value(e);
            switch (e.Tag) {
            case 0x00041400u: r.Next = Offset(v); break;
            case 0x00041420u: r.Lower = Offset(v); break;
            // Two zero bytes mark a record as not in use; a value of another size or content
            // leaves it in use.
            case 0x00041410u: r.InUse = v.size() != 2 || v[0] != 0 || v[1] != 0; break;
            case 0x00041430u: r.Type = TImageHeader::Trimmed(v); break;
            // emplace keeps the first value if a tag is repeated, whereas the cases above take the
            // last.
            default: r.Values.emplace(e.Tag, std::move(v)); break;
            }
        }
    }
    // An item of defined length may stop short when the file itself ends there; otherwise its last
    // element has crossed into what follows the item.
    if (c.Pos() != end && !c.AtEnd())
        throw TError("a record runs past the end of its item");
    return r;
}

std::vector<std::string> SplitFileID(const std::string& raw)
{
    std::vector<std::string> parts;
    const std::string value = TImageHeader::Trimmed(raw);
    size_t start = 0;
    // With <=, a trailing separator yields an empty last part and an empty value yields one empty
    // part, which AddImage() then puts to SafeComponent(). "A\B" gives "A" and "B"; "A\" gives "A"
    // and "".
    while (start <= value.size()) {
        size_t end = value.find('\\', start);
        if (end == std::string::npos)
            end = value.size();
        parts.push_back(TImageHeader::Trimmed(value.substr(start, end - start)));
        start = end + 1;
    }
    return parts;
}

// Serves a single walk: fSeen spans all levels and is never reset. It keeps references, so the
// records and the result must outlive it.
class TWalker {
public:
    TWalker(const std::map<uint32_t, TRecord>& records, TDicomDirResult& out) : fRecords(records), fOut(out) { }

    // Walks the chain of records starting at offset, at the given level (0 patient .. 3 image).
    void Chain(uint32_t offset, int level, const TRecord* patient, const TRecord* study, const TRecord* series)
    {
        while (offset != 0) {
            // Each offset may be visited once in the whole walk, so a record reached from two
            // parents is refused just like a true loop. This guarantees that the walk ends.
            if (!fSeen.insert(offset).second)
                throw TError("the record offsets run in a loop");
            const auto it = fRecords.find(offset);
            if (it == fRecords.end())
                throw TError("a record offset (" + std::to_string(offset) + ") points at no record");
            const TRecord& r = it->second;
            // An unused record is skipped with all that hangs below it, but its Next still leads
            // on to its siblings.
            if (r.InUse)
                Visit(r, level, patient, study, series);
            offset = r.Next;
        }
    }

private:
    void Visit(const TRecord& r, int level, const TRecord* patient, const TRecord* study, const TRecord* series)
    {
        // The levels allow at most four nested Chain() calls. A level passes its ancestors down,
        // so at level 3 the three pointers are set and can be dereferenced.
        if (level == 0 && r.Type == "PATIENT")
            Chain(r.Lower, 1, &r, nullptr, nullptr);
        else if (level == 1 && r.Type == "STUDY")
            Chain(r.Lower, 2, patient, &r, nullptr);
        else if (level == 2 && r.Type == "SERIES")
            Chain(r.Lower, 3, patient, study, &r);
        else if (level == 3)
            AddImage(r, *patient, *study, *series);
        // Records of other types (private, hanging protocols, ...) are passed over with what is
        // below them.
    }

    void AddImage(const TRecord& r, const TRecord& patient, const TRecord& study, const TRecord& series)
    {
        const auto id = r.Values.find(0x00041500u);
        if (id == r.Values.end())
            return; // a record that names no file
        TDicomDirEntry e;
        e.FileID = SplitFileID(id->second);
        if (!std::all_of(e.FileID.begin(), e.FileID.end(), TFileSetPaths::SafeComponent))
            throw TError("a Referenced File ID leaves the file-set (\"" + TImageHeader::Trimmed(id->second) + "\")");
        std::string joined;
        for (const std::string& part : e.FileID)
            joined += (joined.empty() ? "" : "/") + part;
        TImageHeader& h = e.Header;
        h.PatientName = Text(patient, 0x00100010u);
        h.PatientID = Text(patient, 0x00100020u);
        h.PatientBirthDate = Text(patient, 0x00100030u);
        h.PatientSex = Text(patient, 0x00100040u);
        h.StudyUID = Text(study, 0x0020000Du);
        h.StudyDate = Text(study, 0x00080020u);
        h.StudyDescription = Text(study, 0x00081030u);
        h.AccessionNumber = Text(study, 0x00080050u);
        h.SeriesUID = Text(series, 0x0020000Eu);
        h.SeriesNumber = Text(series, 0x00200011u);
        h.SeriesDescription = Text(series, 0x0008103Eu);
        h.Modality = Text(series, 0x00080060u);
        h.BodyPart = Text(series, 0x00180015u);
        h.Image.File = joined;
        h.Image.InstanceNumber = TImageHeader::Integer(Text(r, 0x00200013u));
        // The upper bound, 16,777,216, keeps the cast to int in range. "30" sets 30; a missing
        // value, 1 or anything out of range leaves the default.
        if (const auto frames = TImageHeader::Integer(Text(r, 0x00280008u));
            frames && *frames > 1 && *frames <= 1 << 24)
            h.Image.Frames = static_cast<int>(*frames);
        h.Image.Position = TImageHeader::Decimals<3>(Text(r, 0x00200032u));
        h.Image.Orientation = TImageHeader::Decimals<6>(Text(r, 0x00200037u));
        fOut.Entries.push_back(std::move(e));
    }

    const std::map<uint32_t, TRecord>& fRecords;
    TDicomDirResult& fOut;
    std::set<uint32_t> fSeen;
};

} // namespace

TDicomDirResult TDicomDir::Read(std::span<const uint8_t> bytes)
{
    TDicomDirResult out;
    try {
        // The file meta information (PS3.10 7.1) in explicit VR little endian after the preamble.
        size_t pos = 0;
        if (bytes.size() >= 132 && std::memcmp(bytes.data() + 128, "DICM", 4) == 0)
            pos = 132;
        else
            throw TError("the file has no DICOM preamble");
        TCursor c(bytes, pos);
        std::string syntax;
        while (!c.AtEnd()) {
            const size_t at = c.Pos();
            // Peeks at the group without moving, so the first element outside group 0002 is left
            // for the data set loop, which may need the other syntax.
            if (bytes.size() - at < 2 || c.U16(at) != 0x0002)
                break;
            const TCursor::THeader h = c.Header(true);
            if (h.Length == kUndefined)
                throw TError("the file meta information is damaged");
            const std::string v = c.Value(h);
            if (h.Tag == 0x00020010u)
                syntax = TImageHeader::Trimmed(v);
        }
        // The switch to implicit must wait until here, since the file meta information is explicit
        // in both cases. An absent syntax is read as explicit.
        if (syntax == "1.2.840.10008.1.2")
            c.SetExplicit(false);
        else if (syntax != "1.2.840.10008.1.2.1" && !syntax.empty())
            throw TError("the directory's transfer syntax (" + syntax + ") is not read");

        uint32_t root = 0;
        bool haveRecords = false;
        std::map<uint32_t, TRecord> records;
        while (!c.AtEnd()) {
            const TCursor::THeader h = c.Header();
            if (h.Tag == 0x00041220u) {
                haveRecords = true;
                // The records, each keyed by the offset of its item from the first byte of the file.
                // A defined length that runs past the end of the file (a directory edited without
                // mending it) ends with the file.
                const size_t end = h.Length == kUndefined ? SIZE_MAX : h.ValueStart + h.Length;
                while (c.Pos() < end && !c.AtEnd()) {
                    // Taken before Header() moves the position, because the offsets in the records
                    // point at the item tag, not its value.
                    const size_t itemAt = c.Pos();
                    const TCursor::THeader item = c.Header();
                    if (item.Tag == 0xFFFEE0DDu && h.Length == kUndefined)
                        break;
                    if (item.Tag != 0xFFFEE000u)
                        throw TError("the record sequence holds something other than items");
                    if (records.size() >= kMaxRecords)
                        throw TError("the directory holds too many records");
                    records.emplace(static_cast<uint32_t>(std::min<size_t>(itemAt, UINT32_MAX)), ReadRecord(c, item));
                }
                break; // nothing after the records is needed
            }
            if (h.Sequence)
                c.SkipSequence(h, 0);
            else if (h.Length == kUndefined)
                throw TError("an element of undefined length");
            else if (h.Tag == 0x00041200u)
                root = Offset(c.Value(h));
            else
                c.Skip(h.Length);
        }
        if (!haveRecords)
            throw TError("the directory has no Directory Record Sequence");
        if (records.empty()) {
            // Set before the throw, so the caller can tell an empty file-set from a damaged
            // directory; Ok stays false in both cases.
            out.NoRecords = true;
            throw TError("the directory holds no records");
        }
        if (root == 0)
            root = records.begin()->first; // an offset of 0 where records exist: the first record
        TWalker(records, out).Chain(root, 0, nullptr, nullptr, nullptr);
        if (out.Entries.empty())
            throw TError("the directory names no image files");
        out.Ok = true;
    } catch (const TError& e) {
        // Entries added before the failure would look like a complete directory, so they go.
        out.Entries.clear();
        out.Error = e.what();
    }
    return out;
}

TDicomDirResult TDicomDir::ReadFile(const std::filesystem::path& file)
{
    TDicomDirResult out;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxFileSize) {
        out.Error = "\"" + file.native() + "\": " + (ec ? ec.message() : std::string("too large for a DICOMDIR"));
        return out;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    std::ifstream in(file, std::ios::binary);
    // A file that has shrunk since its size was taken gives a short read and fails here. An empty
    // file passes and is refused by Read() for its missing preamble.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        out.Error = "\"" + file.native() + "\": cannot be read";
        return out;
    }
    out = Read(bytes);
    if (!out.Ok)
        out.Error = "\"" + file.native() + "\": " + out.Error;
    return out;
}

std::filesystem::path TDicomDir::ResolveFile(const std::filesystem::path& root, const std::vector<std::string>& fileID)
{
    return TFileSetPaths(root).Resolve(fileID);
}

} // namespace calyxa

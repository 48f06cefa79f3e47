#include "TDataSetTree.h"

#include "ByteOrder.h"
#include "DataDictionary.h"
#include "ExplicitVR.h"
#include "InflateDataSet.h"
#include "TMemoryStream.h"

#include "Errors.h"
#include "TFileStream.h"
#include "TIEBitmap.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace calyxa {

namespace {

constexpr uint32_t kUndefined = 0xFFFFFFFFu;

// The VR of an implicit VR element whose VR the dictionary leaves to the context: words of pixel
// data and lookup tables are OW, the other values US or SS as the samples are unsigned or signed;
// a tag the dictionary does not know is UN.
std::string_view ContextVR(uint16_t group, uint16_t element, int pixelRepresentation)
{
    const uint32_t tag = (static_cast<uint32_t>(group) << 16) | element;
    static constexpr uint32_t kWords[] = {0x00281201, 0x00281202, 0x00281203, 0x00281221,
                                          0x00281222, 0x00281223, 0x00283006, 0x60003000};
    if (group == 0x7FE0)
        return "OW";
    const uint32_t repeating = (group & 0xFF00) == 0x6000 ? (0x6000u << 16) | element : tag;
    for (const uint32_t w : kWords)
        if (repeating == w)
            return "OW";
    if (!TagName(group, element).empty() && element != 0x0000)
        return pixelRepresentation == 1 ? "SS" : "US";
    return "UN";
}

class TParser {
public:
    TParser(std::span<const uint8_t> bytes, bool little, bool explicitVR, std::string& error)
        : fBytes(bytes), fLittle(little), fExplicit(explicitVR), fError(error)
    {
    }

    uint16_t U16(size_t at) const
    {
        const uint16_t v = LoadLE16(fBytes.data() + at);
        return fLittle ? v : Swap16(v);
    }
    uint32_t U32(size_t at) const
    {
        const uint32_t v = LoadLE32(fBytes.data() + at);
        return fLittle ? v : Swap32(v);
    }

    // Reads elements from pos up to end (or an item delimiter when end is undefined), into set.
    // Returns the position after what was read. stopAtGroup: stop before the first element whose
    // group differs (the meta group).
    size_t ReadSet(size_t pos, size_t end, TDataSetNode& set, int depth, bool untilDelimiter, int stopGroup = -1)
    {
        while (pos < end && fError.empty()) {
            if (end - pos < 8) {
                fError = "the data set ends inside a data element header";
                return end;
            }
            const uint16_t group = U16(pos);
            if (stopGroup >= 0 && group != stopGroup)
                return pos;
            if (group == 0xFFFE) {
                const uint16_t element = U16(pos + 2);
                if (element == 0xE00D && untilDelimiter)
                    return pos + 8; // item delimitation
                if (element == 0xE00D || element == 0xE0DD) {
                    pos += 8; // a stray delimiter: skipped
                    continue;
                }
                fError = "an item tag where a data element was expected";
                return end;
            }
            TDataElementNode e;
            size_t p = ReadElementHeader(pos, end, e);
            if (!fError.empty())
                return end;
            if (!ReadValue(p, end, e, depth))
                return end;
            set.Elements.push_back(std::move(e));
            pos = p;
        }
        return pos;
    }

private:
    // The tag, VR and value length of the element at pos into e (PS3.5 7.1.2 explicit, 7.1.3
    // implicit; the choice between them per element by LooksLikeExplicitVR). Returns the position
    // of the value; sets fError when the header runs past end.
    size_t ReadElementHeader(size_t pos, size_t end, TDataElementNode& e)
    {
        e.Group = U16(pos);
        e.Element = U16(pos + 2);
        size_t p = pos + 4;
        const bool explicitHere = fExplicit || e.Group == 0x0002;
        if (explicitHere && LooksLikeExplicitVR(fBytes[p], fBytes[p + 1])) {
            e.VR[0] = static_cast<char>(fBytes[p]);
            e.VR[1] = static_cast<char>(fBytes[p + 1]);
            if (!HasLongLength(e.VRText())) {
                e.Length = U16(p + 2);
                return p + 4;
            }
            if (end - p < 8) {
                fError = "the data set ends inside a data element header";
                return end;
            }
            e.Length = U32(p + 4);
            return p + 8;
        }
        const std::string_view vr = ImplicitVR(e.Group, e.Element);
        e.VR[0] = vr[0];
        e.VR[1] = vr[1];
        e.Length = U32(p);
        return p + 4;
    }

    // The VR of an element without one in the stream: the dictionary's, UN for a private element
    // (its VR depends on its creator, which this dictionary does not know; a value of undefined
    // length is then read as a sequence), UL for a group length, LO for a private creator
    // (PS3.5 7.8.1), and the context's where the dictionary leaves it open.
    std::string_view ImplicitVR(uint16_t group, uint16_t element) const
    {
        std::string_view vr = VRDictionaryLookup(group, element);
        if ((group & 1) && element >= 0x1000)
            vr = "UN";
        if (element == 0x0000)
            return "UL";
        if ((group & 1) && element >= 0x0010 && element <= 0x00FF)
            return "LO";
        if (vr == "xs" || vr == "!!")
            return ContextVR(group, element, fPixelRepresentation);
        return vr;
    }

    // The value of e from p: encapsulated fragments (PS3.5 A.4), items of a sequence (PS3.5 7.5),
    // or bytes. Moves p past it. False (fError set, e dropped) when a defined length runs past end.
    bool ReadValue(size_t& p, size_t end, TDataElementNode& e, int depth)
    {
        const uint32_t length = e.Length;
        if (e.Group == 0x0028 && e.Element == 0x0103 && length == 2 && end - p >= 2)
            fPixelRepresentation = U16(p);
        if (length == kUndefined) {
            if (e.Group == 0x7FE0 && e.Element == 0x0010 && e.VRText() != "SQ") {
                e.Encapsulated = true;
                p = ReadFragments(p, end, e);
            } else {
                // A sequence, or an element of unknown VR read as one (UN of undefined length,
                // PS3.5 6.2.2).
                if (e.VRText() == "UN") {
                    e.VR[0] = 'S';
                    e.VR[1] = 'Q';
                }
                p = ReadItems(p, end, e, depth, true);
            }
            return true;
        }
        if (length > end - p) {
            fError = "a value runs past the end of its data set";
            return false;
        }
        const bool items = length == 0 || (length >= 8 && U16(p) == 0xFFFE && U16(p + 2) == 0xE000);
        if (e.IsSequence() && depth < kMaxSequenceDepth && items)
            ReadItems(p, p + length, e, depth, false);
        else
            e.Value.assign(fBytes.begin() + static_cast<ptrdiff_t>(p),
                           fBytes.begin() + static_cast<ptrdiff_t>(p + length));
        p += length;
        return true;
    }

    // Items of a sequence from p; undefined: up to the sequence delimiter, else up to end.
    size_t ReadItems(size_t p, size_t end, TDataElementNode& seq, int depth, bool undefined)
    {
        if (depth >= kMaxSequenceDepth) {
            fError = "sequences nested too deep";
            return end;
        }
        while (p < end && fError.empty()) {
            if (end - p < 8) {
                fError = "the data set ends inside an item header";
                return end;
            }
            const uint16_t group = U16(p);
            const uint16_t element = U16(p + 2);
            const uint32_t len = U32(p + 4);
            p += 8;
            if (group == 0xFFFE && element == 0xE0DD)
                return p; // sequence delimitation
            if (group != 0xFFFE || element != 0xE000) {
                fError = "a sequence holds something other than items";
                return end;
            }
            TDataSetNode item;
            if (len == kUndefined) {
                p = ReadSet(p, end, item, depth + 1, true);
            } else {
                if (len > end - p) {
                    fError = "an item runs past the end of its sequence";
                    return end;
                }
                ReadSet(p, p + len, item, depth + 1, false);
                p += len;
            }
            seq.Items.push_back(std::move(item));
        }
        if (undefined && fError.empty() && p >= end)
            fError = "a sequence has no end";
        return p;
    }

    size_t ReadFragments(size_t p, size_t end, TDataElementNode& e)
    {
        while (p < end) {
            if (end - p < 8) {
                fError = "the pixel data ends inside a fragment header";
                return end;
            }
            const uint16_t group = U16(p);
            const uint16_t element = U16(p + 2);
            const uint32_t len = U32(p + 4);
            p += 8;
            if (group == 0xFFFE && element == 0xE0DD)
                return p;
            if (group != 0xFFFE || element != 0xE000 || len > end - p) {
                fError = "broken fragments of encapsulated pixel data";
                return end;
            }
            e.Fragments.emplace_back(fBytes.begin() + static_cast<ptrdiff_t>(p),
                                     fBytes.begin() + static_cast<ptrdiff_t>(p + len));
            p += len;
        }
        fError = "the pixel data has no end";
        return end;
    }

    std::span<const uint8_t> fBytes;
    int fPixelRepresentation = 0; // of the data set read so far: decides US or SS in implicit VR
    bool fLittle;
    bool fExplicit;
    std::string& fError;
};

std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    size_t a = 0;
    while (a < s.size() && s[a] == ' ')
        ++a;
    return s.substr(a);
}

} // namespace

TDataSetTree TDataSetTree::Read(std::span<const uint8_t> bytes)
{
    TDataSetTree tree;
    size_t pos = 0;
    if (bytes.size() >= 132 && std::memcmp(bytes.data() + 128, "DICM", 4) == 0) {
        pos = 132;
        TParser meta(bytes, true, true, tree.Error);
        pos = meta.ReadSet(pos, bytes.size(), tree.Meta, 0, false, 0x0002);
        for (const TDataElementNode& e : tree.Meta.Elements)
            if (e.Element == 0x0010)
                tree.TransferSyntax = Trim(std::string(e.Value.begin(), e.Value.end()));
        if (!tree.Error.empty())
            return tree;
        const std::string& ts = tree.TransferSyntax;
        if (ts == "1.2.840.10008.1.2") {
            tree.ExplicitVR = false;
        } else if (ts == "1.2.840.10008.1.2.2") {
            tree.LittleEndian = false;
        } else if (ts == "1.2.840.10008.1.2.1.99") {
            // One deflate stream after the meta group: the data set is read from its inflated bytes.
            std::vector<uint8_t> inflated;
            try {
                TMemoryStream rest(bytes.subspan(pos));
                if (InflateDataSet(rest, inflated, TIEBitmap::AllocationLimit()) != TReadStatus::Done)
                    tree.Error = "the deflated data set is damaged";
            } catch (const EOutOfMemory&) {
                tree.Error = "the deflated data set is larger than the reader takes";
            }
            if (!tree.Error.empty())
                return tree;
            TParser body(inflated, true, true, tree.Error);
            body.ReadSet(0, inflated.size(), tree.DataSet, 0, false);
            return tree;
        }
    } else if (bytes.size() >= 8) {
        // A bare data set: explicit when a VR follows the first tag; big endian when the first
        // group reads small only with its bytes swapped.
        tree.ExplicitVR = LooksLikeExplicitVR(bytes[4], bytes[5]);
        const uint16_t g = LoadLE16(bytes.data());
        tree.LittleEndian = !(tree.ExplicitVR && g > 0x00FF && Swap16(g) <= 0x00FF);
    }
    TParser body(bytes, tree.LittleEndian, tree.ExplicitVR, tree.Error);
    body.ReadSet(pos, bytes.size(), tree.DataSet, 0, false);
    return tree;
}

TDataSetTree TDataSetTree::ReadFile(const std::filesystem::path& path)
{
    TFileStream file(path, TFileStream::TMode::fmOpenRead); // raises "Cannot open file ..."
    const int64_t size = file.Size();
    if (size < 0 || static_cast<uint64_t>(size) > TIEBitmap::AllocationLimit())
        throw EOutOfMemory();
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    bytes.resize(static_cast<size_t>(std::max<int64_t>(file.Read(bytes.data(), size), 0)));
    return Read(bytes);
}

const TDataElementNode* TDataSetTree::Find(uint16_t group, uint16_t element) const
{
    for (const TDataElementNode& e : DataSet.Elements)
        if (e.Group == group && e.Element == element)
            return &e;
    return nullptr;
}

} // namespace calyxa

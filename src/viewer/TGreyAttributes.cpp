#include "TGreyAttributes.h"

#include "ByteOrder.h"
#include "DicomValues.h"
#include "TransferSyntax.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace calyxa {

namespace {

// The index of the last entry with the tag: the reader interprets the elements in stream order,
// so the last one is the one its picture follows.
int LastIndexOf(const TIEDICOMTags& tags, uint16_t group, uint16_t element)
{
    for (int i = tags.Count() - 1; i >= 0; --i) {
        const TIEDICOMTag* t = tags.GetTag(i);
        if (t->Group == group && t->Element == element)
            return i;
    }
    return -1;
}

std::string Trimmed(std::string s)
{
    while (!s.empty() && (static_cast<unsigned char>(s.back()) <= ' '))
        s.pop_back();
    size_t a = 0;
    while (a < s.size() && s[a] == ' ')
        ++a;
    return s.substr(a);
}

// A US value (or the first of several); -1 when missing.
int UnsignedShort(const TIEDICOMTags& tags, uint16_t group, uint16_t element, bool bigEndian)
{
    const int i = LastIndexOf(tags, group, element);
    if (i < 0)
        return -1;
    const TIEDICOMTag* t = tags.GetTag(i);
    if (!t->Data || t->DataLen < 2)
        return -1;
    const uint16_t v = LoadLE16(t->Data.get());
    return bigEndian ? Swap16(v) : v;
}

} // namespace

std::string TagText(const TIEDICOMTags& tags, uint16_t group, uint16_t element)
{
    const int i = LastIndexOf(tags, group, element);
    if (i < 0)
        return {};
    return Trimmed(tags.GetTagString(i));
}

TGreyAttributes TGreyAttributes::Of(const TIEDICOMTags& tags)
{
    TGreyAttributes a;
    const std::string syntax = TagText(tags, 0x0002, 0x0010);
    const TTransferSyntax* ts = FindTransferSyntax(syntax);
    const bool bigEndian = ts && !ts->LittleEndian;

    a.Signed = UnsignedShort(tags, 0x0028, 0x0103, bigEndian) == 1;
    int bits = UnsignedShort(tags, 0x0028, 0x0101, bigEndian);
    if (bits <= 0)
        bits = UnsignedShort(tags, 0x0028, 0x0100, bigEndian);
    a.BitsStored = bits > 0 && bits <= 16 ? bits : 16;
    a.Shifted8 = a.BitsStored < 8 && PixelDecoderOf(syntax).Value != nullptr; // native samples

    a.Slope = FirstDecimal(TagText(tags, 0x0028, 0x1053), 1);
    if (a.Slope == 0 || !std::isfinite(a.Slope))
        a.Slope = 1;
    a.Intercept = FirstDecimal(TagText(tags, 0x0028, 0x1052), 0);
    if (!std::isfinite(a.Intercept))
        a.Intercept = 0;
    std::string pi = TagText(tags, 0x0028, 0x0004);
    for (char& ch : pi)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    a.Monochrome1 = pi == "MONOCHROME1";

    const double c = FirstDecimal(TagText(tags, 0x0028, 0x1050), NAN);
    const double w = FirstDecimal(TagText(tags, 0x0028, 0x1051), NAN);
    if (std::isfinite(c) && std::isfinite(w) && w > 0)
        a.FileWindow = TVOIWindow{c, std::max(w, 1.0)};
    return a;
}

} // namespace calyxa

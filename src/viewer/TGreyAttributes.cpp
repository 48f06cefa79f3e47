/*
 * Gathers what is needed to interpret stored grey samples from two sources a read leaves behind.
 * The coding of the samples is looked up in the tag list, with the transfer syntax found first
 * because it decides the byte order of the numbers. The modality stage, inversion and windows are
 * copied from the grey pipeline.
 */
#include "TGreyAttributes.h"

#include "ByteOrder.h"
#include "DicomValues.h"
#include "TPixelDecoder.h"
#include "TransferSyntax.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace calyxa {

namespace {

// The index of the last top-level entry with the tag: the reader interprets the elements in stream
// order, so the last one is the one its picture follows.
int LastIndexOf(const TIEDICOMTags& tags, uint16_t group, uint16_t element)
{
    for (int i = tags.Count() - 1; i >= 0; --i) {
        const TIEDICOMTag* t = tags.GetTag(i);
        if (t->Group == group && t->Element == element && t->Depth == 0)
            return i;
    }
    return -1;
}

std::string Trimmed(std::string s)
{
    // The cast keeps bytes from 0x80 up, which a signed char would make negative and so trim as
    // blanks.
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
    // The bytes are loaded as little endian and swapped afterwards if need be: big-endian 00 0C
    // loads as 0x0C00 and becomes 12.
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

TGreyAttributes TGreyAttributes::Of(const TIOParamsVals& params)
{
    const TIEDICOMTags& tags = params.DICOM_Tags;
    const TGreyPipeline& grey = params.Grey;
    TGreyAttributes a;
    const std::string syntax = TagText(tags, 0x0002, 0x0010);
    const TTransferSyntax* ts = FindTransferSyntax(syntax);
    const bool bigEndian = ts && !ts->LittleEndian;

    a.Signed = UnsignedShort(tags, 0x0028, 0x0103, bigEndian) == 1;
    int bits = UnsignedShort(tags, 0x0028, 0x0101, bigEndian);
    // Bits Allocated stands in when Bits Stored is missing or zero.
    if (bits <= 0)
        bits = UnsignedShort(tags, 0x0028, 0x0100, bigEndian);
    // The result stays within 1 to 16, which the shifts and masks of TFrameSamples depend on.
    a.BitsStored = bits > 0 && bits <= 16 ? bits : 16;
    a.Shifted8 = a.BitsStored < 8 && PixelDecoderOf(syntax).Value != nullptr; // native samples

    a.Slope = grey.Slope;
    a.Intercept = grey.Intercept;
    a.ModalityLut = grey.ModalityLut;
    a.Monochrome1 = grey.Invert;
    a.FileWindows = grey.Windows;
    if (const TVOIWindow* w = grey.Window())
        a.FileWindow = *w;
    return a;
}

} // namespace calyxa

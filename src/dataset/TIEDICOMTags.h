// The list of data elements read from one DICOM file, in stream order, with their value
// bytes exactly as they stood in the stream. It interprets nothing.
#pragma once

#include "TStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace calyxa {

struct TIEDICOMTag {
    uint16_t Group = 0;
    uint16_t Element = 0;
    char DataType[2] = {0, 0};       // the VR, or two zero bytes
    std::unique_ptr<uint8_t[]> Data; // DataLen + 1 bytes (value and a zero byte) when DataLen > 0
    int32_t DataLen = 0;
    int32_t Depth = 0; // 0 at the data set's top level; inside a sequence's item, more
};

using PIEDICOMTag = TIEDICOMTag*;

class TIEDICOMTags {
public:
    TIEDICOMTags() = default;
    TIEDICOMTags(const TIEDICOMTags&) = delete;
    TIEDICOMTags& operator=(const TIEDICOMTags&) = delete;

    void Clear() { fTags.clear(); }
    int Count() const { return static_cast<int>(fTags.size()); }

    // Appends an entry and returns its index. The list takes over data, which must hold
    // dataLen + 1 bytes ending in a zero byte. A VR that is not exactly two characters is
    // stored as two zero bytes; a negative length is stored as 0 with no data.
    int AddTag(uint16_t group, uint16_t element, std::string_view dataType, std::unique_ptr<uint8_t[]> data,
               int32_t dataLen, int32_t depth = 0);
    // Index of the first entry with this tag at the data set's top level (an element of the image,
    // not of an item of a sequence), or -1.
    int IndexOf(uint16_t group, uint16_t element) const;
    // The entry at index, or nullptr when the index is out of range.
    PIEDICOMTag GetTag(int index) const;
    // The entry's value as text up to its first zero byte; empty without data or out of range.
    std::string GetTagString(int index) const;
    void DeleteTag(int index);
    void Assign(const TIEDICOMTags& source);

    // Stream form: marker byte 1, entry count (int32 LE), then per entry a 16-byte record
    // (group, element, VR, 2 filler bytes, 4 ignored bytes, length int32 LE) and the value bytes.
    void SaveToStream(TStream& stream) const;
    // Appends the entries of a stream written by SaveToStream. A marker of 0 reads nothing more.
    // A stream that ends early keeps the entries completed before its end. A value length above
    // the allocation limit raises EOutOfMemory, keeping the entries read before it.
    void LoadFromStream(TStream& stream);

private:
    std::vector<std::unique_ptr<TIEDICOMTag>> fTags;
};

} // namespace calyxa

/*
 * Keeps parsed data elements in arrival order, each with its own copy of the value, and writes the
 * list to a stream and reads it back. Entries live on the heap behind unique_ptr, so a pointer
 * from GetTag survives further additions and ends when its entry is deleted or the list is
 * cleared. Every value carries one zero byte beyond DataLen; AddTag expects it, Assign copies it,
 * SaveToStream leaves it out and LoadFromStream puts it back.
 */
#include "TIEDICOMTags.h"

#include "ByteOrder.h"
#include "Errors.h"
#include "TIEBitmap.h"

#include <cstring>

namespace calyxa {

int TIEDICOMTags::AddTag(uint16_t group, uint16_t element, std::string_view dataType, std::unique_ptr<uint8_t[]> data,
                         int32_t dataLen, int32_t depth)
{
    auto tag = std::make_unique<TIEDICOMTag>();
    tag->Group = group;
    tag->Element = element;
    tag->Depth = depth;
    if (dataType.size() == 2) {
        tag->DataType[0] = dataType[0];
        tag->DataType[1] = dataType[1];
    }
    // Data and DataLen are set together or not at all. If the length is not positive, the buffer
    // passed in is released on return and the entry stays with length 0.
    if (dataLen > 0 && data) {
        tag->DataLen = dataLen;
        tag->Data = std::move(data);
    }
    fTags.push_back(std::move(tag));
    return Count() - 1;
}

// A linear search in which the first match wins. The Depth test keeps an element inside a
// sequence's item from being taken for the image's own element of the same tag.
int TIEDICOMTags::IndexOf(uint16_t group, uint16_t element) const
{
    for (size_t i = 0; i < fTags.size(); ++i)
        if (fTags[i]->Group == group && fTags[i]->Element == element && fTags[i]->Depth == 0)
            return static_cast<int>(i);
    return -1;
}

PIEDICOMTag TIEDICOMTags::GetTag(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return fTags[static_cast<size_t>(index)].get();
}

std::string TIEDICOMTags::GetTagString(int index) const
{
    const PIEDICOMTag tag = GetTag(index);
    if (!tag || !tag->Data || tag->DataLen <= 0)
        return {};
    // The search for a zero byte is bounded by DataLen, so the text can fill the whole value.
    const auto* p = reinterpret_cast<const char*>(tag->Data.get());
    return std::string(p, strnlen(p, static_cast<size_t>(tag->DataLen)));
}

void TIEDICOMTags::DeleteTag(int index)
{
    if (index < 0 || index >= Count())
        return;
    // Later entries move down by one, so indexes obtained earlier for them no longer fit.
    fTags.erase(fTags.begin() + index);
}

void TIEDICOMTags::Assign(const TIEDICOMTags& source)
{
    // Without this test, Clear would destroy the entries that are about to be copied.
    if (&source == this)
        return;
    Clear();
    fTags.reserve(source.fTags.size());
    for (const auto& src : source.fTags) {
        auto tag = std::make_unique<TIEDICOMTag>();
        tag->Group = src->Group;
        tag->Element = src->Element;
        tag->DataType[0] = src->DataType[0];
        tag->DataType[1] = src->DataType[1];
        tag->DataLen = src->DataLen;
        tag->Depth = src->Depth;
        if (src->DataLen > 0 && src->Data) {
            // One byte more than DataLen, to take the closing zero byte along.
            const auto n = static_cast<size_t>(src->DataLen) + 1;
            tag->Data = std::make_unique<uint8_t[]>(n);
            std::memcpy(tag->Data.get(), src->Data.get(), n);
        }
        fTags.push_back(std::move(tag));
    }
}

void TIEDICOMTags::SaveToStream(TStream& stream) const
{
    // Five bytes of header, then 16 bytes per entry plus its value: one entry with a 4-byte value
    // makes 5 + 16 + 4 = 25 bytes.
    uint8_t head[5];
    head[0] = 1;
    StoreLE32(head + 1, static_cast<uint32_t>(Count()));
    stream.WriteBuffer(head, 5);
    for (const auto& tag : fTags) {
        uint8_t rec[16] = {};
        StoreLE16(rec, tag->Group);
        StoreLE16(rec + 2, tag->Element);
        rec[4] = static_cast<uint8_t>(tag->DataType[0]);
        rec[5] = static_cast<uint8_t>(tag->DataType[1]);
        // bytes 6..11 are filler and written as zero
        StoreLE32(rec + 12, static_cast<uint32_t>(tag->DataLen));
        stream.WriteBuffer(rec, 16);
        if (tag->DataLen > 0)
            stream.WriteBuffer(tag->Data.get(), tag->DataLen);
    }
}

void TIEDICOMTags::LoadFromStream(TStream& stream)
{
    uint8_t marker = 0;
    // An empty stream and a zero marker both end here, with the list unchanged. Nothing is cleared
    // first, so entries already present stay ahead of those read.
    if (stream.Read(&marker, 1) != 1 || marker == 0)
        return;
    uint8_t countBytes[4];
    if (stream.Read(countBytes, 4) != 4)
        return;
    const auto count = static_cast<int32_t>(LoadLE32(countBytes));
    for (int32_t i = 0; i < count; ++i) {
        // Read whole before the entry is created, so a record cut off by the stream's end leaves
        // no entry behind.
        uint8_t rec[16];
        if (stream.Read(rec, 16) != 16)
            return;
        auto tag = std::make_unique<TIEDICOMTag>();
        tag->Group = LoadLE16(rec);
        tag->Element = LoadLE16(rec + 2);
        tag->DataType[0] = static_cast<char>(rec[4]);
        tag->DataType[1] = static_cast<char>(rec[5]);
        tag->DataLen = static_cast<int32_t>(LoadLE32(rec + 12));
        if (tag->DataLen > 0) {
            const auto len = static_cast<size_t>(tag->DataLen);
            // Both tests come before the allocation, so a damaged length cannot ask for more
            // memory than the limit or than the stream has bytes to fill. A length equal to the
            // limit is refused too, since the buffer needs one byte more.
            if (len >= TIEBitmap::AllocationLimit())
                throw EOutOfMemory();
            const int64_t left = stream.Size() - stream.Position();
            if (left < tag->DataLen)
                return; // the stream ends inside this value: keep what was complete
            tag->Data = std::make_unique_for_overwrite<uint8_t[]>(len + 1);
            if (stream.Read(tag->Data.get(), tag->DataLen) != tag->DataLen)
                return;
            // The buffer was allocated uninitialised and the stream holds no closing zero byte, so
            // it is set here.
            tag->Data[len] = 0;
        }
        fTags.push_back(std::move(tag));
    }
}

} // namespace calyxa

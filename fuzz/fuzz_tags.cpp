// The tag list's stream form: LoadFromStream on any bytes, appended to a list that already holds an
// entry; what was loaded must survive SaveToStream, LoadFromStream and Assign unchanged.
#include "FuzzSupport.h"
#include "TIEDICOMTags.h"
#include "TMemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

using namespace calyxa;

namespace {

bool SameEntries(const TIEDICOMTags& a, int fromA, const TIEDICOMTags& b, int fromB)
{
    if (a.Count() - fromA != b.Count() - fromB)
        return false;
    for (int i = 0; i < a.Count() - fromA; ++i) {
        const PIEDICOMTag x = a.GetTag(fromA + i);
        const PIEDICOMTag y = b.GetTag(fromB + i);
        if (x->Group != y->Group || x->Element != y->Element || x->DataLen != y->DataLen
            || std::memcmp(x->DataType, y->DataType, 2) != 0 || (x->Data == nullptr) != (y->Data == nullptr))
            return false;
        if (x->Data && std::memcmp(x->Data.get(), y->Data.get(), static_cast<size_t>(x->DataLen) + 1) != 0)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::LowerAllocationLimit();
    TIEDICOMTags tags;
    auto first = std::make_unique<uint8_t[]>(3);
    std::memcpy(first.get(), "ID", 3);
    tags.AddTag(0x0010, 0x0020, "LO", std::move(first), 2);

    TMemoryStream stream(std::span<const uint8_t>(data, size));
    fuzz::Outcome([&] { tags.LoadFromStream(stream); });
    if (tags.Count() < 1 || tags.GetTagString(0) != "ID")
        __builtin_trap(); // loading appends: the entry that was there stays first
    fuzz::CheckTags(tags);

    // The entries read (kept also when the load stopped with an error) write and read back unchanged.
    TMemoryStream saved;
    tags.SaveToStream(saved);
    saved.SetPosition(0);
    TIEDICOMTags again;
    again.LoadFromStream(saved);
    if (!SameEntries(tags, 0, again, 0) || saved.Position() != saved.Size())
        __builtin_trap();
    TIEDICOMTags copy;
    copy.Assign(tags);
    if (!SameEntries(tags, 0, copy, 0))
        __builtin_trap();
    for (int i = 0; i < copy.Count(); ++i)
        if (copy.IndexOf(copy.GetTag(i)->Group, copy.GetTag(i)->Element) > i)
            __builtin_trap();
    return 0;
}

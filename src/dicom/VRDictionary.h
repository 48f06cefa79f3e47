// The VR dictionary: the value representation of each known (group, element).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace calyxa {

// The two-letter VR of the tag, "!!" for the item and delimiter tags (no VR in the stream,
// always a 4-byte length), or "xs" when the dictionary does not fix the VR (or the tag is unknown).
std::string_view VRDictionaryLookup(uint16_t group, uint16_t element);
size_t VRDictionarySize();

} // namespace calyxa

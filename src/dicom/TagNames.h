// The keyword of each public data element ("PatientName" for (0010,0010)), generated with the VRs
// of our dictionary (tools/gen_tag_names.py).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace calyxa {

// The keyword, "GroupLength" for (gggg,0000), "PrivateCreator" for a private creator element, or
// empty for a tag the dictionary does not name (private data elements among them).
std::string_view TagName(uint16_t group, uint16_t element);
size_t TagNameCount();

} // namespace calyxa

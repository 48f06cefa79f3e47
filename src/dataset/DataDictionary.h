// The data dictionary: each known data element's VR and keyword (tools/gen_data_dictionary.py makes
// DataDictionary.cpp from DCMTK's dictionaries; the VRs and keywords are those of PS3.6).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace calyxa {

// The two-letter VR of the tag, "!!" for the item and delimiter tags (no VR in the stream, always a
// 4-byte length), or "xs" when the dictionary does not fix the VR (or the tag is unknown). Repeating
// groups (50xx, 60xx) are looked up as they stand: only 5000 and 6000 have rows.
std::string_view VRDictionaryLookup(uint16_t group, uint16_t element);

// The keyword ("PatientName" for (0010,0010)), "GroupLength" for (gggg,0000), "PrivateCreator" for a
// private creator element, or empty for a tag the dictionary does not name (private data elements
// among them). Repeating groups (50xx, 60xx) take the keyword of 5000 and 6000.
std::string_view TagName(uint16_t group, uint16_t element);

// The rows of the dictionary.
size_t DataDictionarySize();

} // namespace calyxa

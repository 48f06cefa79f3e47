// How an element's header is laid out in an explicit VR transfer syntax (PS3.5 7.1.2), and the
// reader's compatibility rule for telling an explicit element from an implicit one.
#pragma once

#include <cstdint>
#include <string_view>

namespace calyxa {

// The VRs whose explicit header holds two reserved bytes and a 4-byte value length: OB, OD, OF, OL,
// OV, OW, SQ, SV, UC, UN, UR, UT and UV (PS3.5 7.1.2, Table 7.1-1). Every other VR has a 2-byte
// length right after the VR (Table 7.1-2).
bool HasLongLength(std::string_view vr);

// The reader's compatibility rule, not the standard's: a data set is explicit or implicit VR as a
// whole (PS3.5 7.1), but files exist that switch within one (an implicit data set behind explicit
// meta information, explicit elements copied into an implicit one, an explicit syntax named for
// implicit data). An element is taken as explicit when the two bytes after its tag are capital
// letters; the first bytes of an implicit length are that only for a length of 0x4141 ("AA") or
// more. The element reader applies it to every element, the data set tree to the elements of an
// explicit syntax and of the meta group.
bool LooksLikeExplicitVR(uint8_t first, uint8_t second);

} // namespace calyxa

/*
 * Classifies element headers by their two VR bytes, with no state kept between calls.
 */
#include "ExplicitVR.h"

namespace calyxa {

bool HasLongLength(std::string_view vr)
{
    static constexpr std::string_view kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                                 "SV", "UC", "UN", "UR", "UT", "UV"};
    for (const std::string_view v : kLong)
        if (vr == v)
            return true;
    return false;
}

bool LooksLikeExplicitVR(uint8_t first, uint8_t second)
{
    // An unlisted pair such as "ZZ" passes too; HasLongLength then answers false for it.
    return first >= 'A' && first <= 'Z' && second >= 'A' && second <= 'Z';
}

} // namespace calyxa

// The order in which file managers show names: compared piece by piece, a run of digits by its
// numeric value (img2 before img10), other text without regard to ASCII letter case, ties broken
// by the plain bytes of the names. Names that are not valid UTF-8 come after all valid ones and
// compare among themselves by their bytes. A strict weak order, so it can drive std::sort.
#pragma once

#include <string_view>

namespace calyxa {

class TNaturalOrder {
public:
    // True when a goes before b.
    static bool Less(std::string_view a, std::string_view b);
    // Negative, zero or positive as a goes before, equals or goes after b.
    static int Compare(std::string_view a, std::string_view b);
    static bool IsValidUtf8(std::string_view s);

    bool operator()(std::string_view a, std::string_view b) const { return Less(a, b); }

private:
    static int ComparePieces(std::string_view a, std::string_view b);
};

} // namespace calyxa

/*
 * Trims every byte up to the space character, control characters included, from both ends, then
 * upper-cases a copy; spaces inside stay.
 */
#include "CodeString.h"

#include <cctype>

namespace calyxa {

std::string NormalisedCodeString(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    std::string v(s);
    for (char& c : v)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return v;
}

} // namespace calyxa

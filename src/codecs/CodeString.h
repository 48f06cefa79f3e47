// A code string value (VR CS, PS3.5 6.2) as the reader compares it: its leading and trailing spaces
// (and the NUL some writers pad with) taken off, in upper case. The data set's Photometric
// Interpretation reaches both the reader and the codecs, which read it the same way.
#pragma once

#include <string>
#include <string_view>

namespace calyxa {

std::string NormalisedCodeString(std::string_view value);

} // namespace calyxa

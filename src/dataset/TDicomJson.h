// A data set in the DICOM JSON model: an object keyed by "GGGGEEEE", each member {"vr": ..., and
// "Value": [...] or "InlineBinary": base64}; person names as {"Alphabetic", "Ideographic",
// "Phonetic"}; IS, DS and the binary numbers as JSON numbers; sequences as arrays of such
// objects; text in UTF-8 from the Specific Character Set. The file meta information is left out, as
// the model holds the data set alone.
#pragma once

#include "TDataSetTree.h"

#include <string>

namespace calyxa {

class TDicomJson {
public:
    static std::string Write(const TDataSetTree& tree);
};

} // namespace calyxa

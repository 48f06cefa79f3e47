// The values of a data element as text, for the tags listing, the tags panel and the DICOM JSON
// model: text values decoded in the data set's character set, split at "\" and trimmed of their
// padding; binary numbers in the stream's byte order read and written in decimal; attribute tags
// as "GGGGEEEE".
#pragma once

#include "TDataSetTree.h"
#include "TDicomCharset.h"

#include <string>
#include <vector>

namespace calyxa {

class TTagValues {
public:
    // VR kinds.
    static bool IsText(std::string_view vr);         // AE AS CS DA DS DT IS LO LT PN SH ST TM UC UI UR UT
    static bool IsSplitText(std::string_view vr);    // text VRs with several values (not LT ST UT UR)
    static bool IsBinaryNumber(std::string_view vr); // US SS UL SL FL FD UV SV AT
    static bool IsBulk(std::string_view vr);         // OB OD OF OL OV OW UN

    // The values (UTF-8). Text: split (where the VR allows) and trimmed; numbers: decimal; AT:
    // "GGGGEEEE"; bulk data and sequences: none.
    static std::vector<std::string> Values(const TDataElementNode& e, bool littleEndian, const TDicomCharset& charset);

    // One line for showing: the values joined with "\", at most maxChars characters ("..." after a
    // cut); bulk data as its first bytes in hex; a sequence as its item count.
    static std::string Display(const TDataElementNode& e, bool littleEndian, const TDicomCharset& charset,
                               size_t maxChars = 80);

    // The Specific Character Set of a data set (its own (0008,0005)), or inherited when it has none.
    static TDicomCharset CharsetOf(const TDataSetNode& set, const TDicomCharset& inherited);
};

} // namespace calyxa

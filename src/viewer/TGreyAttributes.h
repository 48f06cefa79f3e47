// What the viewer's own window needs to know of a grey picture, read from the data elements of
// its file: how the stored samples are coded, the rescale to output units, MONOCHROME1, and the
// windows the file suggests.
#pragma once

#include "TIEDICOMTags.h"
#include "VOIWindow.h"

#include <optional>
#include <string>

namespace calyxa {

struct TGreyAttributes {
    bool Signed = false;        // Pixel Representation 1
    int BitsStored = 16;        // 1 .. 16
    bool Shifted8 = false;      // native samples of fewer than 8 bits, which the reader moves to the top bits
    double Slope = 1;           // Rescale Slope (0 or none: 1)
    double Intercept = 0;       // Rescale Intercept
    bool Monochrome1 = false;   // higher values darker
    std::optional<TVOIWindow> FileWindow; // the first Window Center / Window Width pair

    // The attributes of the data set in the tag list (the top-level elements win over those of
    // items; values in the byte order of the file's transfer syntax).
    static TGreyAttributes Of(const TIEDICOMTags& tags);
};

// The text of a value without its padding (trailing blanks and zero bytes, leading blanks); empty
// when the tag is not in the list.
std::string TagText(const TIEDICOMTags& tags, uint16_t group, uint16_t element);

} // namespace calyxa

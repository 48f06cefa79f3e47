// What the viewer's own window needs to know of a grey picture: how the stored samples are coded
// (from the data elements of its file), and from the reader's grey pipeline the modality stage
// (rescale or Modality LUT), the inversion (MONOCHROME1, Presentation LUT Shape INVERSE) and the
// windows the file suggests.
#pragma once

#include "TGreyPipeline.h"
#include "TIEDICOMTags.h"
#include "TIOParamsVals.h"
#include "VOIWindow.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace calyxa {

struct TGreyAttributes {
    bool Signed = false;   // Pixel Representation 1
    int BitsStored = 16;   // 1 .. 16
    bool Shifted8 = false; // native samples of fewer than 8 bits, which the reader moves to the top bits
    double Slope = 1;      // Rescale Slope (0 or none: 1)
    double Intercept = 0;  // Rescale Intercept
    std::shared_ptr<const TLookupTable> ModalityLut; // when there is one, in place of the rescale
    bool Monochrome1 = false;             // higher values darker (MONOCHROME1, or Presentation LUT Shape INVERSE)
    std::optional<TVOIWindow> FileWindow; // the window the file suggests first
    std::vector<TFileWindow> FileWindows; // every window it suggests, with their explanations

    // The attributes of the frame a read left in params: the coding of its samples from the tag
    // list's top-level elements (in the byte order of the file's transfer syntax), the rest from
    // the read's grey pipeline.
    static TGreyAttributes Of(const TIOParamsVals& params);
};

// The text of a value without its padding (trailing blanks and zero bytes, leading blanks); empty
// when the tag is not in the list.
std::string TagText(const TIEDICOMTags& tags, uint16_t group, uint16_t element);

} // namespace calyxa

#include "WindowCarry.h"

#include "TGreyAttributes.h"

#include <cctype>

namespace calyxa {

namespace {

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

TPictureKind TPictureKind::Of(const TIEDICOMTags& tags, int samplesPerPixel)
{
    TPictureKind k;
    // Grey pictures are MONOCHROME1 and MONOCHROME2 (PS3.3 C.7.6.3.1.2); every other
    // interpretation is a colour one, PALETTE COLOR with its one sample a pixel included.
    const std::string pi = Upper(TagText(tags, 0x0028, 0x0004));
    k.Colour = pi.empty() ? samplesPerPixel != 1 : pi != "MONOCHROME1" && pi != "MONOCHROME2";
    k.Modality = Upper(TagText(tags, 0x0008, 0x0060));
    return k;
}

TWindowCarry WindowCarryTo(const TPictureKind& next, const std::string& chosenOn)
{
    if (next.Colour)
        return TWindowCarry::Wait;
    return next.Modality == chosenOn ? TWindowCarry::Apply : TWindowCarry::Drop;
}

} // namespace calyxa

// Which pictures the viewer's own window and inversion carry to. They are chosen on a grey picture
// and stay while the user steps through pictures like it. A colour picture takes neither: it shows
// as the reader maps it, and the window waits for the next grey picture. A grey picture of another
// modality drops both: a CT window of 40 / 400 would wash out an MR or a photo-like secondary
// capture, and an inversion chosen on one kind of picture says nothing about another.
#pragma once

#include "TIEDICOMTags.h"

#include <string>

namespace calyxa {

// What the window rule needs to know of a picture, from the data elements of its file.
struct TPictureKind {
    bool Colour = false;  // Photometric Interpretation other than MONOCHROME1 / MONOCHROME2 (RGB,
                          // YBR_*, PALETTE COLOR); without one, more than one sample a pixel
    std::string Modality; // Modality (0008,0060) without its padding, in upper case; empty when missing

    // samplesPerPixel: what the reader found, for a file without Photometric Interpretation.
    static TPictureKind Of(const TIEDICOMTags& tags, int samplesPerPixel);
};

enum class TWindowCarry {
    Apply, // a grey picture of the modality the window was chosen on: shown through it
    Wait,  // a colour picture: shown as the reader maps it; the window is kept for the next one
    Drop,  // a grey picture of another modality: the reader's picture, the window forgotten
};

// What becomes of a window (and an inversion) chosen on a picture of modality chosenOn when the
// picture `next` is shown.
TWindowCarry WindowCarryTo(const TPictureKind& next, const std::string& chosenOn);

} // namespace calyxa

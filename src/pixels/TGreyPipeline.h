// How one frame's stored grey values become display values, in the order of PS3.4 N.2 and
// PS3.3 C.11: the Modality LUT stage (Rescale Slope and Intercept, or the Modality LUT Sequence),
// the VOI LUT stage (the first window by its function, else the VOI LUT Sequence) and the
// presentation stage (MONOCHROME1 and Presentation LUT Shape INVERSE invert).
#pragma once

#include "TLookupTable.h"
#include "VOIWindow.h"

#include <memory>
#include <string>
#include <vector>

namespace calyxa {

// A window a file suggests, with its Window Center & Width Explanation (0028,1055).
struct TFileWindow {
    TVOIWindow Window;
    std::string Explanation;
};

struct TGreyPipeline {
    // Modality LUT stage: the table when there is one (it wins over a rescale), else the rescale.
    double Slope = 1;
    double Intercept = 0;
    std::string RescaleType; // Rescale Type (0028,1054): the unit of the modality values ("HU")
    std::shared_ptr<const TLookupTable> ModalityLut;

    // VOI LUT stage: the usable windows in the file's order (the first applies), else the table.
    std::vector<TFileWindow> Windows;
    std::shared_ptr<const TLookupTable> VOILut;
    std::string VOILutExplanation;

    // Presentation stage: the VOI output inverted (MONOCHROME1, Presentation LUT Shape INVERSE).
    bool Invert = false;

    // The modality value of a stored value.
    double Modality(double stored) const { return ModalityLut ? (*ModalityLut)(stored) : stored * Slope + Intercept; }
    // The window the picture is drawn with; nullptr when the file suggests none.
    const TVOIWindow* Window() const { return Windows.empty() ? nullptr : &Windows.front().Window; }
    bool HasVOI() const { return !Windows.empty() || VOILut != nullptr; }
    // The VOI output of a modality value over 0 .. full (the first window, else the VOI LUT scaled
    // from its bits to full); without a VOI the value itself.
    double VOI(double modality, double full) const;
    // True when a larger stored value never gives a smaller result in one direction: no table.
    bool Monotonic() const { return !ModalityLut && !(Windows.empty() && VOILut); }
};

} // namespace calyxa

// The data elements that describe how a grey frame is drawn, gathered while the data set is parsed:
// rescale, windows and their function, the Modality and VOI LUT Sequences, Presentation LUT Shape,
// and for enhanced multi-frame images the Pixel Value Transformation and Frame VOI LUT of the
// Shared and Per-frame Functional Groups (PS3.3 C.7.6.16). Build makes the frame's pipeline of them.
#pragma once

#include "TElementNesting.h"
#include "TGreyPipeline.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace calyxa {

struct TImageDescription;

// The values of one place that can hold a rescale and a window: the top level of the data set, or
// one functional group item.
struct TRescaleAndWindow {
    bool HasRescale = false;
    double Slope = 1;
    double Intercept = 0;
    std::string RescaleType;
    bool HasWindow = false;
    std::string Centers;      // Window Center (0028,1050), every value
    std::string Widths;       // Window Width (0028,1051)
    std::string Explanations; // Window Center & Width Explanation (0028,1055)
    std::string Function;     // VOI LUT Function (0028,1056)
};

// A LUT Sequence's first item.
struct TLutElements {
    std::vector<uint8_t> Descriptor;
    bool DescriptorSwapped = false;
    std::string DescriptorVR; // US or SS tells how the first value mapped is coded
    std::vector<uint8_t> Data;
    bool DataSwapped = false;
    std::string Explanation;
};

class TGreyElements {
public:
    // Takes an element that describes the frame, given where it stands: the top level, or inside
    // the items named above (others are left alone). frame is the frame to be shown.
    // vr is the element's VR as the stream or the dictionary gives it.
    void Take(const TElementNesting& nesting, uint16_t group, uint16_t element, std::string_view vr,
              const uint8_t* value, int32_t length, bool swapped, int frame);

    // The pipeline of the frame: the per-frame group's values before the shared group's before the
    // top level's; a Modality LUT before a rescale; the first usable window before a VOI LUT.
    TGreyPipeline Build(const TImageDescription& image) const;

    const TRescaleAndWindow& TopLevel() const { return fTop; }

private:
    TRescaleAndWindow fTop;
    TRescaleAndWindow fShared;
    TRescaleAndWindow fPerFrame;
    TLutElements fModalityLut;
    TLutElements fVOILut;
    std::string fPresentationShape;
};

} // namespace calyxa

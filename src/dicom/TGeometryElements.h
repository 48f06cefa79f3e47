// The data elements that place a frame's pixels, gathered while the data set is parsed: Pixel
// Spacing, Imager Pixel Spacing, Estimated Radiographic Magnification Factor, Slice Thickness and
// Image Orientation (Patient) at the top level, and for enhanced multi-frame images the Pixel
// Measures and Plane Orientation of the Shared and Per-frame Functional Groups (PS3.3 C.7.6.16.2.1,
// C.7.6.16.2.4). Build makes the frame's geometry of them, the frame's own values first.
#pragma once

#include "TElementNesting.h"
#include "TFrameGeometry.h"

#include <cstdint>
#include <string>

namespace calyxa {

class TGeometryElements {
public:
    // Takes an element given where it stands (the top level, or a functional group's item of the
    // frame to be shown or the shared one); every other element is left alone.
    void Take(const TElementNesting& nesting, uint16_t group, uint16_t element, const uint8_t* value, int32_t length,
              int frame);

    TFrameGeometry Build() const;

private:
    // The texts of one place that can hold them.
    struct TPlace {
        std::string PixelSpacing;
        std::string SliceThickness;
        std::string Orientation;
    };
    TPlace fTop;
    TPlace fShared;
    TPlace fPerFrame;
    std::string fImagerPixelSpacing;
    std::string fMagnification;
};

} // namespace calyxa

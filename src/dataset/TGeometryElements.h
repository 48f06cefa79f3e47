// The data elements that place a frame's pixels, gathered while the data set is parsed: Pixel
// Spacing, Imager Pixel Spacing, Estimated Radiographic Magnification Factor, Slice Thickness and
// Image Orientation (Patient) at the top level, and for enhanced multi-frame images the Pixel
// Measures and Plane Orientation of the Shared and Per-frame Functional Groups (PS3.3 C.7.6.16.2.1,
// C.7.6.16.2.4). Build makes the frame's geometry of them, the frame's own values first. Of every
// frame it keeps the Plane Position (Patient) and Plane Orientation (Patient) too (C.7.6.16.2.3,
// C.7.6.16.2.1), for the frames' reading order (BuildPlanes).
#pragma once

#include "TElementNesting.h"
#include "TFrameGeometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace calyxa {

class TGeometryElements {
public:
    // Takes an element given where it stands (the top level, or a functional group's item of the
    // frame to be shown or the shared one); every other element is left alone.
    void Take(const TElementNesting& nesting, uint16_t group, uint16_t element, const uint8_t* value, int32_t length,
              int frame);

    TFrameGeometry Build() const;
    // The plane of each frame of the Per-frame Functional Groups, its orientation from the frame's
    // own group, else the shared one, else the top level; empty when no frame gives a position.
    std::vector<TFramePlane> BuildPlanes() const;

    // Frames beyond this many have no plane kept (a file of more is treated as one without).
    static constexpr size_t kMaxPlanes = size_t{1} << 16;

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
    std::vector<std::string> fFramePositions; // by item of the Per-frame Functional Groups
    std::vector<std::string> fFrameOrientations;
    std::string fImagerPixelSpacing;
    std::string fMagnification;
};

} // namespace calyxa

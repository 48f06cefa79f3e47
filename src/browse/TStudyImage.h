// One image of a series as the study model keeps it: the file, its instance number, its frames and
// where its plane lies (PS3.3 C.7.6.2: Image Position (Patient) and Image Orientation (Patient)).
// Values that are missing or do not parse are left empty.
#pragma once

#include "TFrameGeometry.h"

#include <array>
#include <filesystem>
#include <optional>
#include <vector>

namespace calyxa {

struct TStudyImage {
    std::filesystem::path File;
    std::optional<long> InstanceNumber;
    int Frames = 1;
    std::optional<std::array<double, 3>> Position;    // (0020,0032), mm
    std::optional<std::array<double, 6>> Orientation; // (0020,0037): row then column direction cosines
    // An enhanced multi-frame image: each frame's plane (empty for other images), and the frames'
    // reading order by them (TSliceOrder; empty: 0, 1, 2, ...).
    std::vector<TFramePlane> FramePlanes;
    std::vector<int> FrameOrder;
};

} // namespace calyxa

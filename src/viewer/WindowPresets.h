// The windows the number keys choose: 1 the file's own, 2 the full range of the picture, 3 soft
// tissue, 4 lung, 5 bone, 6 brain (centre / width in Hounsfield units).
#pragma once

#include "VOIWindow.h"

#include <optional>

namespace calyxa {

constexpr TVOIWindow kSoftTissueWindow{40, 400};
constexpr TVOIWindow kLungWindow{-600, 1500};
constexpr TVOIWindow kBoneWindow{400, 1800};
constexpr TVOIWindow kBrainWindow{40, 80};

// The window that spans lowest .. highest: lowest maps to black, highest to white.
TVOIWindow FullRangeWindow(double lowest, double highest);

// The window of preset key 1 .. 6 for a picture whose rescaled values run from lowest to highest
// and whose file suggests fileWindow (none: key 1 gives the full range). No window for other keys.
std::optional<TVOIWindow> PresetWindow(int key, const std::optional<TVOIWindow>& fileWindow, double lowest,
                                       double highest);

} // namespace calyxa

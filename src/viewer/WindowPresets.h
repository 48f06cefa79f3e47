// The windows the number keys choose: 1 the file's own, 2 the full range of the picture, 3 soft
// tissue, 4 lung, 5 bone, 6 brain (centre / width in Hounsfield units); 7, 8 and 9 the file's
// second, third and fourth window where it suggests more than one.
#pragma once

#include "TGreyPipeline.h"
#include "VOIWindow.h"

#include <optional>
#include <string>
#include <vector>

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

// The window of key 7, 8 or 9: the file's second, third or fourth window; none for another key or
// a window the file does not have.
std::optional<TFileWindow> FileWindowPreset(int key, const std::vector<TFileWindow>& fileWindows);

// The overlay's line for a window: "C centre  W width", the function when it is not LINEAR, and
// the file's explanation of it when the window is one of the file's.
std::string WindowLine(const TVOIWindow& window, const std::vector<TFileWindow>& fileWindows);

} // namespace calyxa

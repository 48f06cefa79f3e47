#include "WindowPresets.h"

#include <algorithm>

namespace calyxa {

TVOIWindow FullRangeWindow(double lowest, double highest)
{
    // With width = highest - lowest + 1 and centre = (lowest + highest + 1) / 2 the window's lower
    // bound, c - 0.5 - (w - 1) / 2, is lowest and its upper bound is highest.
    if (!(highest >= lowest))
        return TVOIWindow{lowest, 1};
    return TVOIWindow{(lowest + highest + 1) / 2, std::max(1.0, highest - lowest + 1)};
}

std::optional<TVOIWindow> PresetWindow(int key, const std::optional<TVOIWindow>& fileWindow, double lowest,
                                       double highest)
{
    switch (key) {
    case 1: return fileWindow ? *fileWindow : FullRangeWindow(lowest, highest);
    case 2: return FullRangeWindow(lowest, highest);
    case 3: return kSoftTissueWindow;
    case 4: return kLungWindow;
    case 5: return kBoneWindow;
    case 6: return kBrainWindow;
    default: return std::nullopt;
    }
}

} // namespace calyxa

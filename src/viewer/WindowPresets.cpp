/*
 * Turns a number key into a window, and a window into its overlay text. Keys 1 to 6 and keys 7 to
 * 9 are answered by separate functions, each returning nothing for a key outside its own range.
 * The text function finds an explanation by comparing windows, so it needs no record of the key
 * pressed.
 */
#include "WindowPresets.h"

#include <algorithm>
#include <cstdio>

namespace calyxa {

TVOIWindow FullRangeWindow(double lowest, double highest)
{
    // With width = highest - lowest + 1 and centre = (lowest + highest + 1) / 2 the window's lower
    // bound, c - 0.5 - (w - 1) / 2, is lowest and its upper bound is highest.
    if (!(highest >= lowest))
        return TVOIWindow{lowest, 1};
    // Values 0 to 255 give centre 128 and width 256, with bounds 0 and 255.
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

std::optional<TFileWindow> FileWindowPreset(int key, const std::vector<TFileWindow>& fileWindows)
{
    if (key < 7 || key > 9)
        return std::nullopt;
    // Key 7 gives index 1, the second window; index 0 cannot be reached here.
    const size_t index = static_cast<size_t>(key - 6);
    if (index >= fileWindows.size())
        return std::nullopt;
    return fileWindows[index];
}

std::string WindowLine(const TVOIWindow& window, const std::vector<TFileWindow>& fileWindows)
{
    char text[96];
    std::snprintf(text, sizeof text, "C %.6g  W %.6g", window.Center, window.Width);
    std::string line = text;
    if (window.Function == TVOIFunction::LinearExact)
        line += "  LINEAR_EXACT";
    else if (window.Function == TVOIFunction::Sigmoid)
        line += "  SIGMOID";
    // The first equal window ends the search even if its explanation is empty, so a later
    // duplicate adds nothing.
    for (const TFileWindow& w : fileWindows)
        if (w.Window == window) {
            if (!w.Explanation.empty())
                line += "  " + w.Explanation;
            break;
        }
    return line;
}

} // namespace calyxa

// The colours the cell painter uses. Values are 0x00BBGGRR (red in the low byte).
#pragma once

#include <cstdint>

namespace calyxa {

using TColor = uint32_t;

struct TThumbColors {
    TColor cGSelectedStart = 0;
    TColor cGSelectedEnd = 0;
    TColor cGHotStart = 0;
    TColor cGHotEnd = 0;
    TColor cGDisabledStart = 0;
    TColor cGDisabledEnd = 0;
    TColor cGHeaderStart = 0;
    TColor cGHeaderEnd = 0;
    TColor cGHeaderHotStart = 0;
    TColor cGHeaderHotEnd = 0;
    TColor cGHeaderSelStart = 0;
    TColor cGHeaderSelEnd = 0;
    TColor cHot = 0;
    TColor cSelected = 0;
    TColor cDisabled = 0;
    TColor cBackground = 0;
    TColor cLineHighLight = 0;
    TColor cShadeSelect = 0;
    TColor cShadeDisabled = 0;
    TColor CellShade0 = 0;
    TColor CellShade1 = 0;
    TColor CellShade2 = 0;
    TColor CellShade3 = 0;
    TColor CellShade4 = 0;
    TColor CellBkgColor = 0;
    // Outer frame colour, indexed by [grid focused][cell selected].
    TColor CellBrdColor[2][2] = {{0, 0}, {0, 0}};
};

// Fills the colours of the cell painter; window is the system's window background colour.
void InitThumbColors(TThumbColors& colors, TColor window);

// Other colours of the cell painter: the caption of a normal cell, and the inner thumbnail frame.
constexpr TColor clCream = 15793151; // 255, 251, 240
constexpr TColor clWhite = 16777215;

} // namespace calyxa

// The linear window of grey values: the value of interest between centre - width/2 and
// centre + width/2 spread over the display range, everything below black, everything above white.
// Also the rule by which a mouse drag moves a window.
#pragma once

#include <cstdint>

namespace calyxa {

struct TVOIWindow {
    double Center = 0;
    double Width = 1; // never below 1
    bool operator==(const TVOIWindow&) const = default;
};

// The linear function of a window (centre c, width w >= 1; a smaller width counts as 1), from the
// rescaled value x to the output range yMin .. yMax:
//   x <= c - 0.5 - (w - 1) / 2   ->  yMin
//   x >  c - 0.5 + (w - 1) / 2   ->  yMax
//   otherwise                    ->  ((x - (c - 0.5)) / (w - 1) + 0.5) * (yMax - yMin) + yMin
// A width of 1 is a threshold at c - 0.5.
double LinearVOI(double x, const TVOIWindow& window, double yMin, double yMax);

// The same to a display byte, rounded to the nearest value.
uint8_t LinearVOIByte(double x, const TVOIWindow& window);

// The window after a drag of (dx, dy) screen pixels from the window at the press: right widens,
// left narrows (never below 1); down raises the centre, up lowers it. unitsPerPixel is the change of
// rescaled value one screen pixel makes; it does not depend on the zoom, so the same drag changes
// the window by the same amount at every zoom. With a pixel worth a unit or more the changes are
// rounded to whole units.
TVOIWindow DraggedWindow(const TVOIWindow& atPress, int dx, int dy, double unitsPerPixel);

// The change one screen pixel of a drag makes, for a picture whose rescaled values run from lowest
// to highest: 1 for a range of 128 to 1024 values (8-bit pictures), a 1024th of the range above it
// (about a screen's width of drag crosses a CT slice's whole range), a 128th of a range below 128
// (pictures rescaled to a few units).
double DragUnitsPerPixel(double lowest, double highest);

} // namespace calyxa

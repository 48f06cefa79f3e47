// The VOI window of grey values (PS3.3 C.11.2.1.2): the values of interest between the window's
// bounds spread over the output range, everything below black, everything above white, by the
// function VOI LUT Function (0028,1056) names. Also the rule by which a mouse drag moves a window.
#pragma once

#include <cstdint>

namespace calyxa {

// VOI LUT Function (0028,1056): LINEAR (the default), LINEAR_EXACT, SIGMOID.
enum class TVOIFunction : uint8_t { Linear, LinearExact, Sigmoid };

struct TVOIWindow {
    double Center = 0;
    double Width = 1;
    TVOIFunction Function = TVOIFunction::Linear;
    bool operator==(const TVOIWindow&) const = default;
};

// True when the window can be applied: a finite centre and width, the width at least 1 for
// LINEAR and above 0 for LINEAR_EXACT and SIGMOID (PS3.3 C.11.2.1.2.1, C.11.2.1.3).
bool IsUsableWindow(const TVOIWindow& window);

// The LINEAR function (PS3.3 C.11.2.1.2.1), exactly, from the modality value x to the output
// range yMin .. yMax (centre c, width w; a width below 1 counts as 1):
//   x <= c - 0.5 - (w - 1) / 2   ->  yMin
//   x >  c - 0.5 + (w - 1) / 2   ->  yMax
//   otherwise                    ->  ((x - (c - 0.5)) / (w - 1) + 0.5) * (yMax - yMin) + yMin
// A width of 1 is a threshold at c - 0.5.
double LinearVOI(double x, const TVOIWindow& window, double yMin, double yMax);

// LINEAR_EXACT (PS3.3 C.11.2.1.3.2): x <= c - w/2 -> yMin; x > c + w/2 -> yMax; otherwise
// ((x - c) / w + 0.5) * (yMax - yMin) + yMin. A width of 0 or below is a threshold at c.
double LinearExactVOI(double x, const TVOIWindow& window, double yMin, double yMax);

// SIGMOID (PS3.3 C.11.2.1.3.1): (yMax - yMin) / (1 + exp(-4 (x - c) / w)) + yMin. A width of 0
// or below is a threshold at c.
double SigmoidVOI(double x, const TVOIWindow& window, double yMin, double yMax);

// The window's own function of x.
double WindowVOI(double x, const TVOIWindow& window, double yMin, double yMax);

// The linear function to a display byte, rounded to the nearest value.
uint8_t LinearVOIByte(double x, const TVOIWindow& window);
// The window's own function to a display byte, rounded to the nearest value.
uint8_t WindowVOIByte(double x, const TVOIWindow& window);

// The window after a drag of (dx, dy) screen pixels from the window at the press: right widens,
// left narrows (never below 1); down raises the centre, up lowers it. unitsPerPixel is the change of
// modality value one screen pixel makes; it does not depend on the zoom, so the same drag changes
// the window by the same amount at every zoom. With a pixel worth a unit or more the changes are
// rounded to whole units. The function stays the window's.
TVOIWindow DraggedWindow(const TVOIWindow& atPress, int dx, int dy, double unitsPerPixel);

// The change one screen pixel of a drag makes, for a picture whose modality values run from lowest
// to highest: 1 for a range of 128 to 1024 values (8-bit pictures), a 1024th of the range above it
// (about a screen's width of drag crosses a CT slice's whole range), a 128th of a range below 128
// (pictures rescaled to a few units).
double DragUnitsPerPixel(double lowest, double highest);

} // namespace calyxa

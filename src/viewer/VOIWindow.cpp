/*
 * Maps rescaled values to grey through a linear window, the byte form running the same formula
 * over 0 to 255, and turns mouse travel into a new window.
 */
#include "VOIWindow.h"

#include <algorithm>
#include <cmath>

namespace calyxa {

double LinearVOI(double x, const TVOIWindow& window, double yMin, double yMax)
{
    const double c = window.Center;
    const double w = std::max(window.Width, 1.0);
    // For centre 40 and width 400 the bounds are -160 and 239: -160 gives yMin, and 239 still goes
    // through the formula, which yields yMax.
    if (x <= c - 0.5 - (w - 1) / 2)
        return yMin;
    if (x > c - 0.5 + (w - 1) / 2)
        return yMax;
    // Here w > 1: with a width of 1 the two tests above leave no value between them.
    return ((x - (c - 0.5)) / (w - 1) + 0.5) * (yMax - yMin) + yMin;
}

uint8_t LinearVOIByte(double x, const TVOIWindow& window)
{
    const double y = LinearVOI(x, window, 0.0, 255.0);
    return static_cast<uint8_t>(std::clamp(std::lround(y), 0L, 255L));
}

TVOIWindow DraggedWindow(const TVOIWindow& atPress, int dx, int dy, double unitsPerPixel)
{
    // Computed from the window at the press, so dragging past width 1 and back loses nothing.
    TVOIWindow w;
    w.Width = std::max(1.0, atPress.Width + dx * unitsPerPixel);
    w.Center = atPress.Center + dy * unitsPerPixel;
    return w;
}

double DragUnitsPerPixel(double lowest, double highest)
{
    const double range = highest - lowest;
    if (!(range > 1024.0) || !std::isfinite(range))
        return 1.0;
    return range / 1024.0;
}

} // namespace calyxa

/*
 * Maps modality values to an output range by one of three functions, which WindowVOI picks by the
 * window's Function. The byte versions run the same functions over 0 .. 255, then round and clamp.
 * DragUnitsPerPixel derives from a picture's range the step that DraggedWindow multiplies by the
 * pixels dragged.
 */
#include "VOIWindow.h"

#include <algorithm>
#include <cmath>

namespace calyxa {

bool IsUsableWindow(const TVOIWindow& window)
{
    if (!std::isfinite(window.Center) || !std::isfinite(window.Width))
        return false;
    return window.Function == TVOIFunction::Linear ? window.Width >= 1 : window.Width > 0;
}

double LinearVOI(double x, const TVOIWindow& window, double yMin, double yMax)
{
    const double c = window.Center;
    const double w = std::max(window.Width, 1.0);
    // For centre 40 and width 400 the bounds are -160 and 239, and the ramp's midpoint is 39.5.
    if (x <= c - 0.5 - (w - 1) / 2)
        return yMin;
    if (x > c - 0.5 + (w - 1) / 2)
        return yMax;
    // Here w > 1: with a width of 1 the two tests above leave no value between them.
    return ((x - (c - 0.5)) / (w - 1) + 0.5) * (yMax - yMin) + yMin;
}

double LinearExactVOI(double x, const TVOIWindow& window, double yMin, double yMax)
{
    const double c = window.Center;
    const double w = window.Width;
    // Written as a negation so that a NaN width also becomes a threshold, and the divisions below
    // see only positive widths.
    if (!(w > 0))
        return x <= c ? yMin : yMax;
    // Centre 40 and width 400 give bounds of -160 and 240, with the midpoint at 40 itself.
    if (x <= c - w / 2)
        return yMin;
    if (x > c + w / 2)
        return yMax;
    return ((x - c) / w + 0.5) * (yMax - yMin) + yMin;
}

double SigmoidVOI(double x, const TVOIWindow& window, double yMin, double yMax)
{
    const double c = window.Center;
    const double w = window.Width;
    if (!(w > 0))
        return x <= c ? yMin : yMax;
    // At x = c the exponential is 1, which gives the middle of the output range.
    return (yMax - yMin) / (1 + std::exp(-4 * (x - c) / w)) + yMin;
}

double WindowVOI(double x, const TVOIWindow& window, double yMin, double yMax)
{
    switch (window.Function) {
    case TVOIFunction::LinearExact: return LinearExactVOI(x, window, yMin, yMax);
    case TVOIFunction::Sigmoid: return SigmoidVOI(x, window, yMin, yMax);
    case TVOIFunction::Linear: break;
    }
    return LinearVOI(x, window, yMin, yMax);
}

uint8_t LinearVOIByte(double x, const TVOIWindow& window)
{
    const double y = LinearVOI(x, window, 0.0, 255.0);
    return static_cast<uint8_t>(std::clamp(std::lround(y), 0L, 255L));
}

uint8_t WindowVOIByte(double x, const TVOIWindow& window)
{
    const double y = WindowVOI(x, window, 0.0, 255.0);
    // Must come before lround, whose result is unspecified for NaN and infinity.
    if (!std::isfinite(y))
        return 0;
    return static_cast<uint8_t>(std::clamp(std::lround(y), 0L, 255L));
}

TVOIWindow DraggedWindow(const TVOIWindow& atPress, int dx, int dy, double unitsPerPixel)
{
    // Steps of at least one unit are whole units, so that a window of whole numbers stays one.
    const auto change = [unitsPerPixel](int pixels) {
        const double d = pixels * unitsPerPixel;
        // At 1.5 units a pixel, 3 pixels make 4.5, rounded to 5; at 0.5 they stay 1.5.
        return unitsPerPixel >= 1 ? std::round(d) : d;
    };
    TVOIWindow w = atPress;
    w.Width = std::max(1.0, atPress.Width + change(dx));
    w.Center = atPress.Center + change(dy);
    return w;
}

double DragUnitsPerPixel(double lowest, double highest)
{
    const double range = highest - lowest;
    // An empty, reversed or non-finite range falls back to one unit a pixel.
    if (!std::isfinite(range) || !(range > 0))
        return 1.0;
    if (range < 128)
        return range / 128; // a picture of a few units (rescaled to fractions): a 128th of its range
    // A range of 4096 gives 4 units a pixel, and 512 gives 1.
    return std::max(1.0, range / 1024);
}

} // namespace calyxa

#include "ZoomSteps.h"

#include <iterator>

namespace calyxa {

namespace {

// Roughly even steps on a log scale, with the common fractions and multiples of 100 % on it.
constexpr double kLadder[] = {1,         2,   3,   4,   5,   6.25, 8.333333, 10,  12.5, 16.666667, 25,   33.333333, 50,
                              66.666667, 100, 150, 200, 300, 400,  600,      800, 1200, 1600,      2400, 3200};
// Values this close count as equal (a zoom set to 33.3333 is on the step of 33.333333).
constexpr double kSame = 0.01;

} // namespace

double ZoomInStep(double zoom)
{
    for (const double z : kLadder)
        if (z > zoom + kSame)
            return z;
    return kMaxZoom;
}

double ZoomOutStep(double zoom)
{
    for (auto it = std::rbegin(kLadder); it != std::rend(kLadder); ++it)
        if (*it < zoom - kSame)
            return *it;
    return kMinZoom;
}

} // namespace calyxa

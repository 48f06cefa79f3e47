// The zoom values the view's zoom commands step through, in percent.
#pragma once

namespace calyxa {

constexpr double kMinZoom = 1.0;
constexpr double kMaxZoom = 3200.0;

// The next value of the ladder above zoom (kMaxZoom at the top).
double ZoomInStep(double zoom);
// The next value of the ladder below zoom (kMinZoom at the bottom).
double ZoomOutStep(double zoom);

} // namespace calyxa

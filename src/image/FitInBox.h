// Fitting a picture's size into a box, keeping its aspect ratio.
#pragma once

namespace calyxa {

struct TFitSize {
    int Width = 0;
    int Height = 0;
    bool operator==(const TFitSize&) const = default;
};

// The size of a srcW x srcH picture fitted into a maxW x maxH box: a picture smaller than the
// box in both directions keeps its size (it is never enlarged); an empty one gives 0 x 0;
// otherwise the longer side (the height for a square) takes the box's side, or its own if
// smaller, and the other follows by proportion, truncated; should that one still exceed its
// side of the box, it is fitted to that side instead. A very flat picture may come out with a
// side of 0. Negative arguments count as 0. The products are taken in 64 bits, so no size
// overflows; the results never exceed the source or the box.
TFitSize FitInBox(int srcW, int srcH, int maxW, int maxH);

} // namespace calyxa

#include "FitInBox.h"

#include <algorithm>
#include <cstdint>

namespace calyxa {

TFitSize FitInBox(int srcW, int srcH, int maxW, int maxH)
{
    const int64_t sw = std::max(srcW, 0);
    const int64_t sh = std::max(srcH, 0);
    const int64_t mw = std::max(maxW, 0);
    const int64_t mh = std::max(maxH, 0);

    if (sw < mw && sh < mh)
        return {static_cast<int>(sw), static_cast<int>(sh)};
    if (sw == 0 || sh == 0)
        return {0, 0};
    int64_t w;
    int64_t h;
    if (sh < sw) {
        w = std::min(mw, sw);
        h = w * sh / sw;
        if (h > mh) {
            h = mh;
            w = mh * sw / sh;
        }
    } else {
        h = std::min(mh, sh);
        w = h * sw / sh;
        if (w > mw) {
            w = mw;
            h = mw * sh / sw;
        }
    }
    // Each quotient is below the side it was fitted against, so both fit in an int.
    return {static_cast<int>(w), static_cast<int>(h)};
}

} // namespace calyxa

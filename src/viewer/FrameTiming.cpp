/*
 * Turns the timing texts of a file into a timer interval and steps a frame index round a loop. The
 * tag overload fetches the two texts and hands them to the text overload, where the first usable
 * one wins.
 */
#include "FrameTiming.h"

#include "DicomValues.h"
#include "TGreyAttributes.h"

#include <algorithm>
#include <cmath>

namespace calyxa {

namespace {

int Clamped(double ms)
{
    return static_cast<int>(
        std::clamp(std::lround(ms), static_cast<long>(kMinFrameIntervalMs), static_cast<long>(kMaxFrameIntervalMs)));
}

} // namespace

int FrameIntervalMs(std::string_view frameTime, std::string_view cineRate)
{
    const double t = FirstDecimal(frameTime, NAN);
    if (std::isfinite(t) && t > 0)
        return Clamped(t);
    const double rate = FirstDecimal(cineRate, NAN);
    // 25 frames a second gives 1000 / 25 = 40 ms.
    if (std::isfinite(rate) && rate > 0)
        return Clamped(1000.0 / rate);
    return kDefaultFrameIntervalMs;
}

int FrameIntervalMs(const TIEDICOMTags& tags)
{
    return FrameIntervalMs(TagText(tags, 0x0018, 0x1063), TagText(tags, 0x0018, 0x0040));
}

int NextFrame(int current, int count)
{
    if (count <= 1)
        return 0;
    // An index outside the frames restarts at 0.
    return current < 0 || current >= count - 1 ? 0 : current + 1;
}

int PrevFrame(int current, int count)
{
    if (count <= 1)
        return 0;
    return current <= 0 || current > count - 1 ? count - 1 : current - 1;
}

} // namespace calyxa

// How fast "Play" shows the frames of a multi-frame file: at its Frame Time (0018,1063, in
// milliseconds), else at its Cine Rate (0018,0040, frames a second), else every 300 ms, the pace of
// stepping through a folder.
#pragma once

#include "TIEDICOMTags.h"

#include <string_view>

namespace calyxa {

constexpr int kDefaultFrameIntervalMs = 300;
// The fastest and slowest pace taken from a file; values outside are brought inside.
constexpr int kMinFrameIntervalMs = 10;
constexpr int kMaxFrameIntervalMs = 10000;

// The interval from the two values as text (empty when the file lacks them). A value that is not a
// positive number counts as missing.
int FrameIntervalMs(std::string_view frameTime, std::string_view cineRate);
int FrameIntervalMs(const TIEDICOMTags& tags);

// The frame after and before current of count frames, wrapping at both ends.
int NextFrame(int current, int count);
int PrevFrame(int current, int count);

} // namespace calyxa

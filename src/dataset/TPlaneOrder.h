// The reading order of planes: the images of a series, or the frames of an enhanced multi-frame
// image. Along the slice normal where the planes allow it, else by number (Instance Number, or the
// frame's own number), else as given.
//
// By position: every plane has a position and an orientation, all orientations are the same, and
// the positions do not all project to one point. Each position is projected on the normal (the
// cross product of the row and column directions, PS3.3 C.7.6.2.1.1), and the planes run the way
// their numbers increase along it (low to high projection where the numbers say nothing). Ties go
// by number, then as given. By number: planes without one come after those with one; ties go as
// given. Gaps (a step above 1.5 times the usual one) and duplicate positions are reported.
#pragma once

#include "TFrameGeometry.h"

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace calyxa {

enum class TOrderBasis { Position, InstanceNumber, FileName };

struct TPlaneOrderReport {
    TOrderBasis Basis = TOrderBasis::FileName; // FileName: as given (the caller's own order)
    bool DuplicatePositions = false;           // two planes on one place (ordered by position)
    bool Gaps = false;                         // a spacing above 1.5 times the usual one (ordered by position)
    bool DuplicateNumbers = false;             // two planes with one number (ordered by number)
};

struct TPlaneEntry {
    std::optional<std::array<double, 3>> Position;    // mm
    std::optional<std::array<double, 6>> Orientation; // row then column direction cosines
    std::optional<long> Number;
};

class TPlaneOrder {
public:
    // The order of entries (indexes into it), given in the order that breaks the last ties.
    static std::vector<size_t> Order(const std::vector<TPlaneEntry>& entries, TPlaneOrderReport& report);
    // The order of the frames of an enhanced multi-frame image by their planes, frame numbers
    // (from 0) breaking ties and choosing the direction.
    static std::vector<size_t> FrameOrder(const std::vector<TFramePlane>& planes, TPlaneOrderReport& report);
};

} // namespace calyxa

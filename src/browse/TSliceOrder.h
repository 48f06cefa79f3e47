// The reading order of the images of one series: along the slice normal where the planes allow it,
// else by Instance Number, else by natural file name order.
//
// By position: every image has Image Position (Patient) and Image Orientation (Patient), all
// orientations are the same, and the positions do not all project to one point. Each position is
// projected on the normal (the cross product of the row and column directions, PS3.3 C.7.6.2.1.1),
// and the images run the way Instance Number increases along it (low to high projection where the
// numbers say nothing). Ties go by Instance Number, then file name.
// By Instance Number: images without a number come after those with one; ties go by file name.
#pragma once

#include "TStudyImage.h"

#include <string>
#include <vector>

namespace calyxa {

enum class TOrderBasis { Position, InstanceNumber, FileName };

struct TSliceOrderReport {
    TOrderBasis Basis = TOrderBasis::FileName;
    bool DuplicatePositions = false; // two images on one plane (ordered by position)
    bool Gaps = false;               // a spacing above 1.5 times the usual one (ordered by position)
    bool DuplicateNumbers = false;   // two images with one Instance Number (ordered by number)
};

class TSliceOrder {
public:
    // Puts images into reading order and says how it was found.
    static TSliceOrderReport Sort(std::vector<TStudyImage>& images);
    // Words for the user about a report: "" when there is nothing to say, otherwise such as
    // "duplicate positions; gaps".
    static std::string Warnings(const TSliceOrderReport& report);
    static const char* BasisName(TOrderBasis basis);
};

} // namespace calyxa

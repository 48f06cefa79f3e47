// The reading order of the images of one series (TPlaneOrder: along the slice normal where the
// planes allow it, else by Instance Number, else by natural file name order; ties by Instance
// Number, then file name), and of the frames of an enhanced multi-frame image by the Plane Position
// (Patient) of each frame (PS3.3 C.7.6.16.2.3), its Plane Orientation from the frame's own or the
// shared functional groups (C.7.6.16.2.1), else in frame order. Gaps and duplicate positions
// among the frames are reported as among single-frame slices.
#pragma once

#include "TPlaneOrder.h"
#include "TStudyImage.h"

#include <string>
#include <vector>

namespace calyxa {

using TSliceOrderReport = TPlaneOrderReport;

class TSliceOrder {
public:
    // Puts images into reading order and says how it was found; each image's FrameOrder is set
    // from its frames' planes, and their gaps and duplicate positions join the report.
    static TSliceOrderReport Sort(std::vector<TStudyImage>& images);
    // The reading order of an image's frames (frame numbers from 0): by position when its frames
    // give their planes, else 0, 1, 2, ...; report (when given) says how.
    static std::vector<int> FrameOrder(const TStudyImage& image, TSliceOrderReport* report = nullptr);
    // Words for the user about a report: "" when there is nothing to say, otherwise such as
    // "duplicate positions; gaps".
    static std::string Warnings(const TSliceOrderReport& report);
    static const char* BasisName(TOrderBasis basis);
};

} // namespace calyxa

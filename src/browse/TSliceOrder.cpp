#include "TSliceOrder.h"

#include "TNaturalOrder.h"

#include <algorithm>

namespace calyxa {

TSliceOrderReport TSliceOrder::Sort(std::vector<TStudyImage>& images)
{
    // The last ties go by natural file name order.
    std::stable_sort(images.begin(), images.end(), [](const TStudyImage& a, const TStudyImage& b) {
        return TNaturalOrder::Less(a.File.native(), b.File.native());
    });
    std::vector<TPlaneEntry> entries;
    entries.reserve(images.size());
    for (const TStudyImage& i : images)
        entries.push_back({i.Position, i.Orientation, i.InstanceNumber});
    TSliceOrderReport report;
    const std::vector<size_t> order = TPlaneOrder::Order(entries, report);
    std::vector<TStudyImage> sorted;
    sorted.reserve(images.size());
    for (const size_t k : order)
        sorted.push_back(std::move(images[k]));
    images = std::move(sorted);
    // The frames of each image, and what their planes tell of gaps and duplicates.
    for (TStudyImage& i : images) {
        if (i.FramePlanes.empty())
            continue;
        TSliceOrderReport frames;
        i.FrameOrder = FrameOrder(i, &frames);
        report.Gaps = report.Gaps || frames.Gaps;
        report.DuplicatePositions = report.DuplicatePositions || frames.DuplicatePositions;
    }
    return report;
}

std::vector<int> TSliceOrder::FrameOrder(const TStudyImage& image, TSliceOrderReport* report)
{
    TSliceOrderReport own;
    std::vector<TFramePlane> planes = image.FramePlanes;
    if (planes.size() > static_cast<size_t>(std::max(image.Frames, 1)))
        planes.resize(static_cast<size_t>(std::max(image.Frames, 1)));
    const std::vector<size_t> order = TPlaneOrder::FrameOrder(planes, own);
    if (report)
        *report = own;
    std::vector<int> frames(order.begin(), order.end());
    // Frames the planes do not name (fewer planes than frames) follow in their own order.
    for (int f = static_cast<int>(frames.size()); f < image.Frames; ++f)
        frames.push_back(f);
    return frames;
}

std::string TSliceOrder::Warnings(const TSliceOrderReport& report)
{
    std::string out;
    const auto add = [&out](const char* w) { out += out.empty() ? w : std::string("; ") + w; };
    if (report.DuplicatePositions)
        add("duplicate positions");
    if (report.Gaps)
        add("gaps between slices");
    if (report.DuplicateNumbers)
        add("repeated instance numbers");
    return out;
}

const char* TSliceOrder::BasisName(TOrderBasis basis)
{
    switch (basis) {
    case TOrderBasis::Position: return "position";
    case TOrderBasis::InstanceNumber: return "instance number";
    case TOrderBasis::FileName: break;
    }
    return "file name";
}

} // namespace calyxa

#include "TSliceOrder.h"

#include "TNaturalOrder.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace calyxa {

namespace {

// Positions and direction cosines are written with a few decimals; planes closer than this are one.
constexpr double kSamePlane = 1e-3;
constexpr double kSameDirection = 1e-3;

bool SameOrientation(const std::array<double, 6>& a, const std::array<double, 6>& b)
{
    for (size_t i = 0; i < 6; ++i)
        if (std::fabs(a[i] - b[i]) > kSameDirection)
            return false;
    return true;
}

// The normal of the plane, or nullopt when the directions are zero or parallel.
std::optional<std::array<double, 3>> Normal(const std::array<double, 6>& o)
{
    const std::array<double, 3> n = {o[1] * o[5] - o[2] * o[4], o[2] * o[3] - o[0] * o[5], o[0] * o[4] - o[1] * o[3]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 1e-6) || !std::isfinite(length))
        return std::nullopt;
    return std::array<double, 3>{n[0] / length, n[1] / length, n[2] / length};
}

int CompareNumbers(const TStudyImage& a, const TStudyImage& b)
{
    if (a.InstanceNumber.has_value() != b.InstanceNumber.has_value())
        return a.InstanceNumber ? -1 : 1;
    if (a.InstanceNumber && *a.InstanceNumber != *b.InstanceNumber)
        return *a.InstanceNumber < *b.InstanceNumber ? -1 : 1;
    return 0;
}

bool ByNumberThenName(const TStudyImage& a, const TStudyImage& b)
{
    if (const int c = CompareNumbers(a, b))
        return c < 0;
    return TNaturalOrder::Less(a.File.native(), b.File.native());
}

} // namespace

TSliceOrderReport TSliceOrder::Sort(std::vector<TStudyImage>& images)
{
    TSliceOrderReport report;
    const bool anyNumber = std::any_of(images.begin(), images.end(), [](const TStudyImage& i) { return i.InstanceNumber.has_value(); });

    // The plane of every image, when all lie in parallel planes.
    std::optional<std::array<double, 3>> normal;
    if (!images.empty() && images.front().Orientation && images.front().Position) {
        normal = Normal(*images.front().Orientation);
        for (const TStudyImage& i : images)
            if (!normal || !i.Position || !i.Orientation || !SameOrientation(*i.Orientation, *images.front().Orientation)) {
                normal.reset();
                break;
            }
    }
    std::vector<double> along(images.size());
    if (normal) {
        for (size_t k = 0; k < images.size(); ++k) {
            const auto& p = *images[k].Position;
            along[k] = p[0] * (*normal)[0] + p[1] * (*normal)[1] + p[2] * (*normal)[2];
        }
        const auto [lo, hi] = std::minmax_element(along.begin(), along.end());
        if (images.size() < 2 || *hi - *lo <= kSamePlane)
            normal.reset(); // one plane for all: the position says nothing of the order
    }

    if (!normal) {
        std::stable_sort(images.begin(), images.end(), ByNumberThenName);
        report.Basis = anyNumber ? TOrderBasis::InstanceNumber : TOrderBasis::FileName;
        for (size_t k = 1; k < images.size() && anyNumber; ++k)
            if (images[k].InstanceNumber && CompareNumbers(images[k - 1], images[k]) == 0)
                report.DuplicateNumbers = true;
        return report;
    }

    report.Basis = TOrderBasis::Position;
    std::vector<size_t> order(images.size());
    std::iota(order.begin(), order.end(), size_t(0));
    const auto sortAlong = [&](double sign) {
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const double da = sign * along[a];
            const double db = sign * along[b];
            if (std::fabs(da - db) > kSamePlane)
                return da < db;
            return ByNumberThenName(images[a], images[b]);
        });
    };
    sortAlong(1.0);
    // The direction in which Instance Number mostly increases.
    long rising = 0;
    for (size_t k = 1; k < order.size(); ++k) {
        const TStudyImage& a = images[order[k - 1]];
        const TStudyImage& b = images[order[k]];
        if (a.InstanceNumber && b.InstanceNumber && *a.InstanceNumber != *b.InstanceNumber)
            rising += *a.InstanceNumber < *b.InstanceNumber ? 1 : -1;
    }
    if (rising < 0)
        sortAlong(-1.0);

    // Duplicates and gaps, from the steps between neighbours.
    std::vector<double> steps;
    for (size_t k = 1; k < order.size(); ++k) {
        const double step = std::fabs(along[order[k]] - along[order[k - 1]]);
        if (step <= kSamePlane)
            report.DuplicatePositions = true;
        else
            steps.push_back(step);
    }
    if (steps.size() >= 2) {
        std::vector<double> sorted = steps;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
        const double usual = sorted[sorted.size() / 2];
        report.Gaps = std::any_of(steps.begin(), steps.end(), [usual](double s) { return s > usual * 1.5 + kSamePlane; });
    }

    std::vector<TStudyImage> sortedImages;
    sortedImages.reserve(images.size());
    for (const size_t k : order)
        sortedImages.push_back(std::move(images[k]));
    images = std::move(sortedImages);
    return report;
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
    case TOrderBasis::Position:
        return "position";
    case TOrderBasis::InstanceNumber:
        return "instance number";
    case TOrderBasis::FileName:
        break;
    }
    return "file name";
}

} // namespace calyxa

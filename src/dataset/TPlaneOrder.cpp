/*
 * Decides the order in which planes are read and reports what it was based on. Order first tries
 * to find one normal shared by all entries; if it succeeds, it sorts by projection on that normal,
 * picks the direction from the numbers and examines the steps for duplicates and gaps. Otherwise
 * it sorts by number and then by index. FrameOrder is the same path with frame numbers filled in.
 * The results are indexes into the input, which is left unchanged.
 */
#include "TPlaneOrder.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace calyxa {

namespace {

// Positions and direction cosines are written with a few decimals; planes closer than this are one.
constexpr double kSamePlane = 1e-3;
// Largest difference allowed in each direction cosine on its own, not in the angle as a whole.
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
    // The cross product of row and column directions: row (1,0,0) and column (0,1,0) give (0,0,1).
    // Dividing by its length makes the projections come out in the positions' own unit even if the
    // cosines are not quite unit vectors.
    const std::array<double, 3> n = {o[1] * o[5] - o[2] * o[4], o[2] * o[3] - o[0] * o[5], o[0] * o[4] - o[1] * o[3]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Written as a negated comparison so that a NaN length is refused as well.
    if (!(length > 1e-6) || !std::isfinite(length))
        return std::nullopt;
    return std::array<double, 3>{n[0] / length, n[1] / length, n[2] / length};
}

int CompareNumbers(const TPlaneEntry& a, const TPlaneEntry& b)
{
    // An entry with a number goes before one without. Two without compare as equal, which leaves
    // the decision to the caller.
    if (a.Number.has_value() != b.Number.has_value())
        return a.Number ? -1 : 1;
    if (a.Number && *a.Number != *b.Number)
        return *a.Number < *b.Number ? -1 : 1;
    return 0;
}

} // namespace

std::vector<size_t> TPlaneOrder::FrameOrder(const std::vector<TFramePlane>& planes, TPlaneOrderReport& report)
{
    std::vector<TPlaneEntry> entries;
    entries.reserve(planes.size());
    // Every frame gets a number, counted from 1, so frames that cannot be ordered by position keep
    // their given order and the basis is reported as InstanceNumber.
    for (size_t k = 0; k < planes.size(); ++k)
        entries.push_back({planes[k].Position, planes[k].Orientation, static_cast<long>(k) + 1});
    return Order(entries, report);
}

std::vector<size_t> TPlaneOrder::Order(const std::vector<TPlaneEntry>& entries, TPlaneOrderReport& report)
{
    // Starts from a fresh report, so flags from an earlier call with the same object do not
    // linger.
    report = TPlaneOrderReport();
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t(0));
    const auto byNumber = [&](size_t a, size_t b) {
        if (const int c = CompareNumbers(entries[a], entries[b]))
            return c < 0;
        // The index settles what the numbers leave open, so no two different entries compare as
        // equal.
        return a < b;
    };
    const bool anyNumber = std::any_of(entries.begin(), entries.end(),
                                       [](const TPlaneEntry& e) { return e.Number.has_value(); });

    // The plane of every entry, when all lie in parallel planes.
    std::optional<std::array<double, 3>> normal;
    if (!entries.empty() && entries.front().Orientation && entries.front().Position) {
        normal = Normal(*entries.front().Orientation);
        // Each entry is compared with the first, not with its neighbour, so small differences
        // cannot add up along the list. A single entry without a position or orientation, or with
        // another orientation, gives up ordering by position for all.
        for (const TPlaneEntry& e : entries)
            if (!normal || !e.Position || !e.Orientation
                || !SameOrientation(*e.Orientation, *entries.front().Orientation)) {
                normal.reset();
                break;
            }
    }
    std::vector<double> along(entries.size());
    if (normal) {
        for (size_t k = 0; k < entries.size(); ++k) {
            const auto& p = *entries[k].Position;
            along[k] = p[0] * (*normal)[0] + p[1] * (*normal)[1] + p[2] * (*normal)[2];
        }
        // A spread that is not finite also falls back to the numbers, since such projections
        // cannot be sorted meaningfully.
        const auto [lo, hi] = std::minmax_element(along.begin(), along.end());
        if (entries.size() < 2 || !std::isfinite(*hi - *lo) || *hi - *lo <= kSamePlane)
            normal.reset(); // one plane for all: the position says nothing of the order
    }

    if (!normal) {
        std::stable_sort(order.begin(), order.end(), byNumber);
        report.Basis = anyNumber ? TOrderBasis::InstanceNumber : TOrderBasis::FileName;
        // After the sort equal numbers are neighbours, so comparing pairs is enough. The Number
        // test is needed because two entries without one also compare as equal.
        for (size_t k = 1; k < order.size() && anyNumber; ++k)
            if (entries[order[k]].Number && CompareNumbers(entries[order[k - 1]], entries[order[k]]) == 0)
                report.DuplicateNumbers = true;
        return order;
    }

    report.Basis = TOrderBasis::Position;
    // Projections within kSamePlane count as one place and go by number. The sign turns the
    // direction of the projection only.
    const auto sortAlong = [&](double sign) {
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const double da = sign * along[a];
            const double db = sign * along[b];
            if (std::fabs(da - db) > kSamePlane)
                return da < db;
            return byNumber(a, b);
        });
    };
    sortAlong(1.0);
    // The direction in which the numbers mostly increase.
    long rising = 0;
    // Each neighbouring pair with two different numbers votes for or against the current
    // direction. Projections 0, 5, 10 with numbers 3, 2, 1 give -2, so the order is turned to 10,
    // 5, 0; a result of zero keeps low to high.
    for (size_t k = 1; k < order.size(); ++k) {
        const TPlaneEntry& a = entries[order[k - 1]];
        const TPlaneEntry& b = entries[order[k]];
        if (a.Number && b.Number && *a.Number != *b.Number)
            rising += *a.Number < *b.Number ? 1 : -1;
    }
    // Sorted again rather than reversed, because a reversal would also turn the planes on one
    // place, which must stay in rising number.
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
    // A single step has nothing to be compared with. The usual step is the median, the upper
    // middle one for an even count, so one large gap does not shift it as it would a mean: steps
    // 5, 5, 10 give 5, and 10 exceeds 7.501.
    if (steps.size() >= 2) {
        std::vector<double> sorted = steps;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
        const double usual = sorted[sorted.size() / 2];
        report.Gaps = std::any_of(steps.begin(), steps.end(),
                                  [usual](double s) { return s > usual * 1.5 + kSamePlane; });
    }
    return order;
}

} // namespace calyxa

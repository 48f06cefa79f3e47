#include "GreyMapping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace calyxa {

TStretch::TStretch(double lowest, double highest, double full, bool hasVOI)
    : fLowest(lowest), fRange(highest - lowest), fFull(full), fIdentity(lowest == 0 && highest == full),
      fFlat(!(highest > lowest) || !std::isfinite(highest - lowest)), fKeep(hasVOI && highest == lowest)
{
}

uint32_t TStretch::operator()(double f) const
{
    double out;
    if (fIdentity)
        out = std::floor(f);
    else if (fFlat)
        out = fKeep ? std::floor(f) : 0.0;
    else
        out = std::floor((f - fLowest) * fFull / fRange);
    if (!(out > 0)) // below 0, and NaN
        return 0;
    return out >= fFull ? static_cast<uint32_t>(fFull) : static_cast<uint32_t>(out);
}

namespace {

template <class T>
int64_t ValueOf(T sample, bool isSigned)
{
    if constexpr (sizeof(T) == 2)
        return isSigned ? static_cast<int64_t>(static_cast<int16_t>(sample)) : sample;
    else
        return isSigned ? static_cast<int64_t>(static_cast<int8_t>(sample)) : sample;
}

// The lowest and highest result among the results that occur: at the ends of the stored range for
// a monotonic pipeline, otherwise over the values present.
template <class Present>
void ResultRange(const TGreyPipeline& p, const std::vector<double>& result, Present present, double& lowest,
                 double& highest)
{
    lowest = std::numeric_limits<double>::infinity();
    highest = -lowest;
    const auto take = [&](double f) {
        if (std::isnan(f))
            return;
        lowest = std::min(lowest, f);
        highest = std::max(highest, f);
    };
    if (p.Monotonic()) {
        take(result.front());
        take(result.back());
        return;
    }
    for (size_t k = 0; k < result.size(); ++k)
        if (present(k))
            take(result[k]);
}

template <class T>
void MapGreyRows(const TGreyPipeline& p, bool isSigned, TSampleRows<T> rows, double full)
{
    if (rows.Rows == 0 || rows.PerRow == 0 || !rows.Base)
        return;
    int64_t lo = std::numeric_limits<int64_t>::max();
    int64_t hi = std::numeric_limits<int64_t>::min();
    for (size_t r = 0; r < rows.Rows; ++r) {
        const T* row = rows.Row(r);
        for (size_t x = 0; x < rows.PerRow; ++x) {
            const int64_t v = ValueOf(row[x], isSigned);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // One result for each stored value from the lowest to the highest of the frame.
    const size_t range = static_cast<size_t>(hi - lo) + 1;
    std::vector<double> result(range);
    for (size_t k = 0; k < range; ++k)
        result[k] = p.VOI(p.Modality(static_cast<double>(lo + static_cast<int64_t>(k))), full);

    std::vector<uint8_t> seen;
    if (!p.Monotonic()) {
        seen.assign(range, 0);
        for (size_t r = 0; r < rows.Rows; ++r) {
            const T* row = rows.Row(r);
            for (size_t x = 0; x < rows.PerRow; ++x)
                seen[static_cast<size_t>(ValueOf(row[x], isSigned) - lo)] = 1;
        }
    }
    double lowest, highest;
    ResultRange(p, result, [&](size_t k) { return seen[k] != 0; }, lowest, highest);
    const TStretch stretch(lowest, highest, full, p.HasVOI());
    std::vector<T> display(range);
    for (size_t k = 0; k < range; ++k)
        display[k] = static_cast<T>(stretch(result[k]));
    for (size_t r = 0; r < rows.Rows; ++r) {
        T* row = rows.Row(r);
        for (size_t x = 0; x < rows.PerRow; ++x)
            row[x] = display[static_cast<size_t>(ValueOf(row[x], isSigned) - lo)];
    }
}

} // namespace

void MapGrey16(const TGreyPipeline& pipeline, bool isSigned, TSampleRows<uint16_t> rows)
{
    MapGreyRows(pipeline, isSigned, rows, 65535.0);
}

void MapGrey8(const TGreyPipeline& pipeline, bool isSigned, TSampleRows<uint8_t> rows)
{
    MapGreyRows(pipeline, isSigned, rows, 255.0);
}

void MapGreyWide(const TGreyPipeline& p, std::span<const int64_t> values, std::span<uint16_t> out)
{
    const size_t n = std::min(values.size(), out.size());
    if (n == 0)
        return;
    constexpr double kFull = 65535.0;
    const auto result = [&](int64_t v) { return p.VOI(p.Modality(static_cast<double>(v)), kFull); };
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -lowest;
    const auto take = [&](double f) {
        if (std::isnan(f))
            return;
        lowest = std::min(lowest, f);
        highest = std::max(highest, f);
    };
    if (p.Monotonic()) {
        const auto [lo, hi] = std::minmax_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(n));
        take(result(*lo));
        take(result(*hi));
    } else {
        for (size_t i = 0; i < n; ++i)
            take(result(values[i]));
    }
    const TStretch stretch(lowest, highest, kFull, p.HasVOI());
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint16_t>(stretch(result(values[i])));
}

} // namespace calyxa

#include "GreyMapping.h"

#include "ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <type_traits>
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

// The sample types as values: two's complement or unsigned.
template <class T>
using SignedOf = std::conditional_t<sizeof(T) == 2, int16_t, int8_t>;

// The lowest and highest value of the samples, read as S (a loop the compiler vectorizes).
template <class S, class T>
void ValueRange(const TSampleRows<T>& rows, int64_t& lo, int64_t& hi)
{
    S low = std::numeric_limits<S>::max();
    S high = std::numeric_limits<S>::min();
    for (size_t r = 0; r < rows.Rows; ++r) {
        const T* row = rows.Row(r);
        for (size_t x = 0; x < rows.PerRow; ++x) {
            const S v = static_cast<S>(row[x]);
            low = v < low ? v : low;
            high = v > high ? v : high;
        }
    }
    lo = low;
    hi = high;
}

// Each sample through the table of display values of the stored values lo and up.
template <class S, class T>
void ApplyTable(const TSampleRows<T>& rows, int64_t lo, const std::vector<T>& display)
{
    const T* table = display.data();
    const auto base = static_cast<int32_t>(lo);
    for (size_t r = 0; r < rows.Rows; ++r) {
        T* row = rows.Row(r);
        for (size_t x = 0; x < rows.PerRow; ++x)
            row[x] = table[static_cast<int32_t>(static_cast<S>(row[x])) - base];
    }
}

// The lowest and highest result among the results that occur: at the ends of the stored range for
// a monotonic pipeline, otherwise over the values present.
// The lowest and highest of the results taken (NaN is passed over).
struct TResultBounds {
    double Lowest = std::numeric_limits<double>::infinity();
    double Highest = -std::numeric_limits<double>::infinity();
    void Take(double f)
    {
        if (std::isnan(f))
            return;
        Lowest = std::min(Lowest, f);
        Highest = std::max(Highest, f);
    }
};

template <class Present>
void ResultRange(const TGreyPipeline& p, const std::vector<double>& result, Present present, double& lowest,
                 double& highest)
{
    TResultBounds bounds;
    const auto take = [&](double f) { bounds.Take(f); };
    const auto done = [&] {
        lowest = bounds.Lowest;
        highest = bounds.Highest;
    };
    if (p.Monotonic()) {
        take(result.front());
        take(result.back());
    } else {
        for (size_t k = 0; k < result.size(); ++k)
            if (present(k))
                take(result[k]);
    }
    done();
}

// Rows begin .. end of rows.
template <class T>
TSampleRows<T> Part(const TSampleRows<T>& rows, size_t begin, size_t end)
{
    TSampleRows<T> part = rows;
    part.Base = rows.Row(begin);
    part.Rows = end - begin;
    return part;
}

// The rows a pass over a frame gives each thread at least: a quarter of a million samples, so that a
// thread is started only where it saves more than it costs.
template <class T>
size_t RowsPerThread(const TSampleRows<T>& rows)
{
    constexpr size_t kSamples = size_t{1} << 18;
    return std::max<size_t>(kSamples / std::max<size_t>(rows.PerRow, 1), 1);
}

// ValueRange over the rows, split between threads of the row budget.
template <class S, class T>
void ParallelValueRange(const TSampleRows<T>& rows, int64_t& lo, int64_t& hi)
{
    lo = std::numeric_limits<int64_t>::max();
    hi = std::numeric_limits<int64_t>::min();
    std::mutex m;
    ParallelRows(rows.Rows, RowsPerThread(rows), [&](size_t begin, size_t end) {
        int64_t partLo = 0;
        int64_t partHi = 0;
        ValueRange<S>(Part(rows, begin, end), partLo, partHi);
        const std::lock_guard<std::mutex> lock(m);
        lo = std::min(lo, partLo);
        hi = std::max(hi, partHi);
    });
}

template <class T>
void MapGreyRows(const TGreyPipeline& p, bool isSigned, TSampleRows<T> rows, double full)
{
    if (rows.Rows == 0 || rows.PerRow == 0 || !rows.Base)
        return;
    int64_t lo = 0;
    int64_t hi = 0;
    if (isSigned)
        ParallelValueRange<SignedOf<T>>(rows, lo, hi);
    else
        ParallelValueRange<T>(rows, lo, hi);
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
                seen[static_cast<size_t>((isSigned ? int64_t(static_cast<SignedOf<T>>(row[x])) : int64_t(row[x]))
                                         - lo)] = 1;
        }
    }
    double lowest, highest;
    ResultRange(
        p, result, [&](size_t k) { return seen[k] != 0; }, lowest, highest);
    const TStretch stretch(lowest, highest, full, p.HasVOI());
    std::vector<T> display(range);
    for (size_t k = 0; k < range; ++k)
        display[k] = static_cast<T>(stretch(result[k]));
    ParallelRows(rows.Rows, RowsPerThread(rows), [&](size_t begin, size_t end) {
        if (isSigned)
            ApplyTable<SignedOf<T>>(Part(rows, begin, end), lo, display);
        else
            ApplyTable<T>(Part(rows, begin, end), lo, display);
    });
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
    TResultBounds bounds;
    const auto take = [&](double f) { bounds.Take(f); };
    if (p.Monotonic()) {
        const auto [lo, hi] = std::minmax_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(n));
        take(result(*lo));
        take(result(*hi));
    } else {
        for (size_t i = 0; i < n; ++i)
            take(result(values[i]));
    }
    const TStretch stretch(bounds.Lowest, bounds.Highest, kFull, p.HasVOI());
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint16_t>(stretch(result(values[i])));
}

} // namespace calyxa

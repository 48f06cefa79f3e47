#include "ValueMapping.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace calyxa {

namespace {

// Truncates toward zero and keeps the low `bits` bits, for any value (non-finite gives 0).
inline uint32_t LowBits(long double t, unsigned bits)
{
    if (!(t > -9.2e18L && t < 9.2e18L)) {
        if (!std::isfinite(t))
            return 0;
        const long double m = std::fmod(std::trunc(t), static_cast<long double>(1u << bits));
        const long double pos = m < 0 ? m + static_cast<long double>(1u << bits) : m;
        return static_cast<uint32_t>(pos);
    }
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(t))) & ((1u << bits) - 1);
}

inline int64_t TruncToInt(long double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 9.2e18L)
        return INT64_C(9200000000000000000);
    if (v <= -9.2e18L)
        return -INT64_C(9200000000000000000);
    return static_cast<int64_t>(v);
}

// Runs pass(part, firstRow, endRow) over rows: for a large buffer the second half (part 1) on
// another thread while this one does the first (part 0); the passes touch only their own rows.
template <typename F>
void OverRows(int rows, size_t samplesPerRow, F&& pass)
{
    constexpr size_t kParallelSamples = size_t(1) << 20;
    if (static_cast<size_t>(rows) * samplesPerRow >= kParallelSamples && rows >= 2
        && std::thread::hardware_concurrency() > 1) {
        const int half = rows / 2;
        std::thread other;
        try {
            other = std::thread([&] { pass(1, half, rows); });
        } catch (...) { // no thread: this one does it all
            pass(0, 0, rows);
            return;
        }
        pass(0, 0, half);
        other.join();
        return;
    }
    pass(0, 0, rows);
}

// Rescale, window and stretch of samples of type T (uint8_t or uint16_t) in place.
// Every possible stored value has its rescaled (and windowed) value precomputed: the
// result of a sample depends on its own value and on the running shift alone.
template <typename T>
void MapValues(TDICOMContext& ctx, size_t samplesPerRow, int rows, T* (*rowAt)(TIEBitmap&, int))
{
    constexpr unsigned kBits = sizeof(T) * 8;
    constexpr uint32_t kFull = (1u << kBits) - 1;
    constexpr size_t kValues = size_t(1) << kBits;
    const bool isSigned = ctx.PixelRepresentation == 1;
    const long double centre = ctx.WindowCenter;
    const long double width = ctx.WindowWidth;
    const long double slope = ctx.RescaleSlope;
    const long double intercept = ctx.RescaleIntercept;
    const bool windowing = !(std::isnan(ctx.WindowCenter) || ctx.WindowCenter == -1)
        && !(std::isnan(ctx.WindowWidth) || ctx.WindowWidth == -1);
    const int64_t lower = TruncToInt(centre - 0.5L - (width - 1) / 2);
    const int64_t upper = TruncToInt(centre - 0.5L + (width - 1) / 2);

    std::vector<double> value(kValues);
    std::vector<T> unshifted(kValues); // the stored result while the shift is 0
    for (size_t u = 0; u < kValues; ++u) {
        long double s;
        if (isSigned)
            s = kBits == 16 ? static_cast<int16_t>(static_cast<uint16_t>(u)) : static_cast<int8_t>(static_cast<uint8_t>(u));
        else
            s = static_cast<long double>(u);
        double v = static_cast<double>(s * slope + intercept);
        if (windowing) {
            const long double lv = v;
            if (lv <= static_cast<long double>(lower))
                v = 0;
            else if (lv < static_cast<long double>(upper))
                v = static_cast<double>(((lv - (centre - 0.5L)) / (width - 1) + 0.5L) * kFull);
            else
                v = kFull;
        }
        value[u] = v;
        unshifted[u] = static_cast<T>(LowBits(static_cast<long double>(v), kBits));
    }

    if (rows <= 0 || samplesPerRow == 0)
        return;

    // The shift is the largest of 0 and minus every value seen so far. Once the sample with the
    // lowest value of the whole buffer has gone by it no longer changes, and every later sample is
    // a lookup in one table. The lowest value comes from a histogram of the stored samples. A small
    // buffer goes sample by sample all through: its tables would cost more than they save.
    const bool direct = static_cast<size_t>(rows) * samplesPerRow < 4 * kValues;
    std::vector<uint32_t> count;
    double finalShift = 0.0;
    if (!direct) {
        count.assign(2 * kValues, 0); // a half for each thread of OverRows
        OverRows(rows, samplesPerRow, [&](int part, int first, int end) {
            uint32_t* c = count.data() + static_cast<size_t>(part) * kValues;
            for (int y = first; y < end; ++y) {
                const T* row = rowAt(*ctx.Bitmap, y);
                for (size_t x = 0; x < samplesPerRow; ++x)
                    ++c[row[x]];
            }
        });
        for (size_t u = 0; u < kValues; ++u)
            count[u] += count[kValues + u];
        count.resize(kValues);
        double lowest = 0.0; // values of 0 and above never shift
        for (size_t u = 0; u < kValues; ++u)
            if (count[u] != 0 && value[u] < lowest)
                lowest = value[u];
        finalShift = -lowest;
    }

    // Up to the sample that brings the final shift, each sample's result for the shift of its
    // moment, computed when first needed: the shift changes only at a new lowest negative value.
    std::vector<T> result = std::move(unshifted);
    std::vector<uint32_t> stamp(kValues, 0);
    uint32_t version = 0;
    uint32_t minV = kFull;
    uint32_t maxV = 0;
    double shift = 0.0;
    int prefixRows = 0;      // rows wholly before the final shift
    size_t prefixInRow = 0;  // samples of the next row before it (the sample that brings it included)
    if (direct || finalShift > 0.0) {
        bool reached = false;
        for (int y = 0; y < rows && !reached; ++y) {
            T* row = rowAt(*ctx.Bitmap, y);
            size_t x = 0;
            for (; x < samplesPerRow && !reached; ++x) {
                const T u = row[x];
                const double v = value[u];
                if (v < -shift) {
                    shift = -v;
                    ++version;
                }
                if (stamp[u] != version) {
                    stamp[u] = version;
                    result[u] = static_cast<T>(LowBits(static_cast<long double>(v) + shift, kBits));
                }
                const T out = result[u];
                row[x] = out;
                minV = std::min<uint32_t>(minV, out);
                maxV = std::max<uint32_t>(maxV, out);
                if (!direct) {
                    --count[u];
                    reached = shift == finalShift;
                }
            }
            if (reached && x < samplesPerRow) {
                prefixRows = y;
                prefixInRow = x;
            } else {
                prefixRows = y + 1;
                prefixInRow = 0;
            }
        }
    }

    // Every later sample: its result for the final shift.
    std::vector<T> last;
    if (!direct) {
        last.resize(kValues);
        for (size_t u = 0; u < kValues; ++u) {
            last[u] = finalShift > 0.0
                ? static_cast<T>(LowBits(static_cast<long double>(value[u]) + finalShift, kBits))
                : result[u];
            if (count[u] != 0) {
                minV = std::min<uint32_t>(minV, last[u]);
                maxV = std::max<uint32_t>(maxV, last[u]);
            }
        }
    }

    // Stretch to the full range. All samples equal (range 0): a window has put them where they
    // belong (above it white, below it black, inside it on its ramp) and they stay; without a
    // window they map to 0.
    const uint32_t range = maxV - minV;
    std::vector<T> stretch(kValues, 0);
    if (range == 0 && windowing)
        for (size_t s = 0; s < kValues; ++s)
            stretch[s] = static_cast<T>(s);
    else if (range > 0)
        for (uint32_t s = minV; s <= maxV; ++s)
            stretch[s] = static_cast<T>((static_cast<uint64_t>(s - minV) * kFull) / range);
    // One lookup a sample: the stored sample's final result, stretched.
    std::vector<T> mapped(last.size());
    for (size_t u = 0; u < last.size(); ++u)
        mapped[u] = stretch[last[u]];
    OverRows(rows, samplesPerRow, [&](int, int first, int end) {
        for (int y = first; y < end; ++y) {
            T* row = rowAt(*ctx.Bitmap, y);
            size_t x = 0;
            if (y < prefixRows)
                x = samplesPerRow;
            else if (y == prefixRows)
                x = prefixInRow;
            for (size_t i = 0; i < x; ++i) // already results: stretched only
                row[i] = stretch[row[i]];
            for (; x < samplesPerRow; ++x)
                row[x] = mapped[row[x]];
        }
    });
}

// The rescaled and (when on) windowed value of a sample, as MapValues computes it.
struct TRescaleWindow {
    bool windowing;
    long double centre, width, slope, intercept;
    int64_t lower, upper;
    explicit TRescaleWindow(const TDICOMContext& ctx)
        : windowing(!(std::isnan(ctx.WindowCenter) || ctx.WindowCenter == -1)
                    && !(std::isnan(ctx.WindowWidth) || ctx.WindowWidth == -1)),
          centre(ctx.WindowCenter), width(ctx.WindowWidth), slope(ctx.RescaleSlope), intercept(ctx.RescaleIntercept),
          lower(TruncToInt(centre - 0.5L - (width - 1) / 2)), upper(TruncToInt(centre - 0.5L + (width - 1) / 2))
    {
    }
    long double operator()(int64_t s, long double full) const
    {
        const long double v = static_cast<long double>(s) * slope + intercept;
        if (!windowing)
            return v;
        if (v <= static_cast<long double>(lower))
            return 0;
        if (v < static_cast<long double>(upper))
            return ((v - (centre - 0.5L)) / (width - 1) + 0.5L) * full;
        return full;
    }
};

uint16_t* Row16(TIEBitmap& b, int y) { return reinterpret_cast<uint16_t*>(b.Scanline(y)); }
uint8_t* Row8(TIEBitmap& b, int y) { return b.Scanline(y); }

bool IsMonochrome1(const std::string& pi)
{
    std::string_view s = pi;
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    if (s.size() != 11)
        return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) != "MONOCHROME1"[i])
            return false;
    return true;
}

// The samples of the buffer that a pass over Width x Height (x samples) of the data set may
// touch: never more than the buffer holds.
void Extent(const TDICOMContext& ctx, size_t sampleBytes, size_t samplesPerPixel, size_t& perRow, int& rows)
{
    const TIEBitmap& b = *ctx.Bitmap;
    const size_t want = static_cast<size_t>(std::max(ctx.Width, 0)) * samplesPerPixel;
    perRow = std::min(want, b.RowLen() / sampleBytes);
    rows = std::min(std::max(ctx.Height, 0), b.Height());
}

// The caller asked for the stored grey samples as they are.
bool KeepsStoredValues(const TDICOMContext& ctx)
{
    return ctx.IOParams && ctx.IOParams->KeepStoredValues && ctx.SamplesPerPixel == 1;
}

} // namespace

void MapValues16(TDICOMContext& ctx)
{
    if (KeepsStoredValues(ctx))
        return;
    if (!ctx.Bitmap || ctx.Bitmap->PixelFormat() != TIEPixelFormat::ie16g)
        return;
    size_t perRow;
    int rows;
    Extent(ctx, 2, 1, perRow, rows);
    MapValues<uint16_t>(ctx, perRow, rows, Row16);
}

void MapValues8(TDICOMContext& ctx)
{
    if (KeepsStoredValues(ctx))
        return;
    if (!ctx.Bitmap)
        return;
    const TIEPixelFormat f = ctx.Bitmap->PixelFormat();
    if (f != TIEPixelFormat::ie8g && f != TIEPixelFormat::ie24RGB)
        return;
    size_t perRow;
    int rows;
    Extent(ctx, 1, static_cast<size_t>(std::max(ctx.SamplesPerPixel, 0)), perRow, rows);
    MapValues<uint8_t>(ctx, perRow, rows, Row8);
}

void MapValues32(TDICOMContext& ctx, std::span<const uint32_t> raw, const TSampleBits& bits)
{
    if (!ctx.Bitmap || ctx.Bitmap->PixelFormat() != TIEPixelFormat::ie16g)
        return;
    size_t perRow;
    int rows;
    Extent(ctx, 2, 1, perRow, rows);
    perRow = std::min(perRow, static_cast<size_t>(ctx.Bitmap->Width()));
    if (static_cast<size_t>(rows) * perRow > raw.size() || rows <= 0 || perRow == 0)
        return;
    const size_t n = static_cast<size_t>(rows) * perRow;
    // Rescale and window never reverse the order of two values (a negative slope reverses all):
    // the smallest and largest results come from the smallest and largest samples.
    int64_t smallest = bits.Value(raw[0]);
    int64_t largest = smallest;
    for (size_t i = 1; i < n; ++i) {
        const int64_t v = bits.Value(raw[i]);
        smallest = std::min(smallest, v);
        largest = std::max(largest, v);
    }
    const TRescaleWindow map(ctx);
    constexpr double kFull = 65535;
    const double a = static_cast<double>(map(smallest, kFull));
    const double b = static_cast<double>(map(largest, kFull));
    const double lo = std::min(a, b);
    const double range = std::max(a, b) - lo;
    const bool finite = std::isfinite(lo) && std::isfinite(range);
    // Without a window the result is linear in the sample: one multiply and add per sample.
    const bool linear = !map.windowing && finite && range > 0;
    const double slope = static_cast<double>(map.slope);
    const double intercept = static_cast<double>(map.intercept);
    const double scale = linear ? kFull / range : 0;
    for (int y = 0; y < rows; ++y) {
        uint16_t* row = Row16(*ctx.Bitmap, y);
        const uint32_t* in = raw.data() + static_cast<size_t>(y) * perRow;
        for (size_t x = 0; x < perRow; ++x) {
            double out = 0;
            if (linear) {
                out = std::floor((static_cast<double>(bits.Value(in[x])) * slope + intercept - lo) * scale);
            } else if (finite) {
                const double v = static_cast<double>(map(bits.Value(in[x]), kFull));
                if (range > 0)
                    out = std::floor((v - lo) / range * kFull);
                else if (map.windowing)
                    out = v; // all equal: the window's value stays
            }
            row[x] = static_cast<uint16_t>(std::clamp(out, 0.0, kFull));
        }
    }
}

namespace {

// MONOCHROME1 shown as MONOCHROME2: every sample of the buffer's rows becomes its complement.
template <class TSample>
void InvertRows(TDICOMContext& ctx, size_t samplesPerPixel)
{
    size_t perRow;
    int rows;
    Extent(ctx, sizeof(TSample), samplesPerPixel, perRow, rows);
    constexpr TSample kMax = static_cast<TSample>(~TSample{0});
    for (int y = 0; y < rows; ++y) {
        TSample* row = reinterpret_cast<TSample*>(ctx.Bitmap->Scanline(y));
        for (size_t x = 0; x < perRow; ++x)
            row[x] = static_cast<TSample>(kMax - row[x]);
    }
}

} // namespace

void InvertMonochrome1_16(TDICOMContext& ctx)
{
    if (KeepsStoredValues(ctx))
        return;
    if (!ctx.Bitmap || ctx.Bitmap->PixelFormat() != TIEPixelFormat::ie16g
        || !IsMonochrome1(ctx.PhotometricInterpretation))
        return;
    InvertRows<uint16_t>(ctx, 1);
}

void InvertMonochrome1_8(TDICOMContext& ctx)
{
    if (KeepsStoredValues(ctx))
        return;
    if (!ctx.Bitmap || !IsMonochrome1(ctx.PhotometricInterpretation))
        return;
    const TIEPixelFormat f = ctx.Bitmap->PixelFormat();
    if (f != TIEPixelFormat::ie8g && f != TIEPixelFormat::ie24RGB)
        return;
    InvertRows<uint8_t>(ctx, static_cast<size_t>(std::max(ctx.SamplesPerPixel, 0)));
}

} // namespace calyxa

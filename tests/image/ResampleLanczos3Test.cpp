/*
 * Compares ResampleLanczos3 with a slow evaluation in double precision that shares no code with
 * it, over noise, hard edges and smooth waves. Further tests need no reference: equal sizes copy
 * exactly, flat colours stay flat, and alpha becomes opaque. The last one also covers empty
 * pictures, one bitmap used as source and destination, and refused pixel formats. The
 * destination's allocated size sets the scale, so each test allocates it before the call.
 */
#include "Errors.h"
#include "ResampleLanczos3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace calyxa;

namespace {

// The Lanczos-3 kernel written out again: sinc(t) sinc(t / 3) inside |t| < 3.
double Kernel(double t)
{
    // The formula below would give 0 / 0 here; its limit is 1.
    if (t == 0.0)
        return 1.0;
    // The sines do not vanish beyond 3, so the cut has to be made here. It returns an exact 0,
    // which Reference relies on when it skips weights by comparing with 0.
    if (std::fabs(t) >= 3.0)
        return 0.0;
    const double a = M_PI * t;
    const double b = M_PI * t / 3.0;
    return (std::sin(a) / a) * (std::sin(b) / b);
}

// The weight of every source index (pixel centres at i + 0.5) for output o of an axis shrunk or
// stretched from n to m pixels, the kernel widened by the shrink factor.
std::vector<double> AxisWeights(int n, int m, int o)
{
    const double s = double(n) / m;
    // Shrinking 23 to 9 gives s = 2.56, so the kernel reaches 3 * 2.56 = 7.7 source pixels to each
    // side. Enlarging 7 to 19 gives s = 0.37, and the reach stays at 3 pixels.
    const double widen = s > 1 ? s : 1;
    std::vector<double> w(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        w[static_cast<size_t>(i)] = Kernel(((i + 0.5) - (o + 0.5) * s) / widen);
    // Not normalised: near an edge part of the kernel falls outside the source, and Reference
    // divides by the sum of what is left.
    return w;
}

// The direct evaluation: each output pixel as the normalised sum over the whole source of the
// two-dimensional kernel, in double precision, rounded and clamped at the end.
void Reference(const TIEBitmap& src, int dw, int dh, TIEBitmap& dst)
{
    dst.Allocate(dw, dh, TIEPixelFormat::ie24RGB);
    // The weights of each output column, and where they are not zero (the sums skip the rest).
    std::vector<std::vector<double>> columns;
    // First and last index, both included. Zeros inside a span are possible and are skipped in the
    // inner loop.
    std::vector<std::pair<int, int>> spans;
    for (int x = 0; x < dw; ++x) {
        columns.push_back(AxisWeights(src.Width(), dw, x));
        int lo = 0, hi = src.Width() - 1;
        // Stopping at lo == hi keeps at least one column in the span.
        while (lo < hi && columns.back()[static_cast<size_t>(lo)] == 0)
            ++lo;
        while (hi > lo && columns.back()[static_cast<size_t>(hi)] == 0)
            --hi;
        spans.emplace_back(lo, hi);
    }
    for (int y = 0; y < dh; ++y) {
        const std::vector<double> wy = AxisWeights(src.Height(), dh, y);
        for (int x = 0; x < dw; ++x) {
            const std::vector<double>& wx = columns[static_cast<size_t>(x)];
            double sum[3] = {0, 0, 0}, total = 0;
            for (int j = 0; j < src.Height(); ++j) {
                if (wy[static_cast<size_t>(j)] == 0)
                    continue;
                for (int i = spans[static_cast<size_t>(x)].first; i <= spans[static_cast<size_t>(x)].second; ++i) {
                    const double k = wx[static_cast<size_t>(i)] * wy[static_cast<size_t>(j)];
                    if (k == 0)
                        continue;
                    // Collects the same weights as the sums, so the quotient is a true average
                    // even at the borders. With a 1 x 1 source each output pixel is k * v / k = v.
                    total += k;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += k * src.Scanline(j)[3 * i + c];
                }
            }
            for (int c = 0; c < 3; ++c) {
                // The kernel's negative lobes can push v below 0 or above 255, and converting such
                // a double to uint8_t is undefined, so the clamp comes before the cast.
                const double v = std::floor(sum[c] / total + 0.5);
                dst.Scanline(y)[3 * x + c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
}

enum class Content { Noise, Edges, Smooth };

void Make(TIEBitmap& b, int w, int h, Content content)
{
    // Seeded from the size, so a failing case gives the same noise on every run: 23 x 17 uses 23 *
    // 131 + 17 = 3030.
    std::mt19937 rng(static_cast<unsigned>(w * 131 + h));
    b.Allocate(w, h, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                uint8_t v = 0;
                switch (content) {
                case Content::Noise: v = static_cast<uint8_t>(rng()); break;
                // Stripes are 1, 2 and 3 pixels wide in channels 0, 1 and 2, so mixed-up channels
                // show. At x = 1, y = 0 the bytes are 255, 0, 0.
                case Content::Edges: v = ((x / (c + 1) + y / 2) & 1) ? 255 : 0; break;
                case Content::Smooth:
                    // Stays within 28 to 228, so the cast never wraps.
                    v = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.3 + c) * std::cos(y * 0.2));
                    break;
                }
                b.Scanline(y)[3 * x + c] = v;
            }
}

// The largest difference between two bytes at the same offset. The loop runs over a's size, so b
// must hold at least as many bytes.
int MaxDifference(const TIEBitmap& a, const TIEBitmap& b)
{
    int worst = 0;
    for (size_t i = 0; i < a.DataSize(); ++i)
        worst = std::max(worst, std::abs(int(a.Memory()[i]) - int(b.Memory()[i])));
    return worst;
}

} // namespace

TEST(ResampleLanczos3, MatchesDirectEvaluation)
{
    struct Case {
        int SW, SH, DW, DH;
        Content What;
    };
    const Case cases[] = {
        {23, 17, 9, 7, Content::Noise},       {16, 16, 5, 11, Content::Edges}, // shrink one way, stretch the other
        {7, 5, 19, 13, Content::Smooth},      {7, 5, 19, 13, Content::Edges},  // enlarge; the lobes overshoot
        {100, 3, 40, 1, Content::Noise},      {512, 512, 255, 255, Content::Smooth},
        {300, 200, 255, 170, Content::Edges}, {1, 1, 3, 2, Content::Noise},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.SW) + "x" + std::to_string(c.SH) + " -> " + std::to_string(c.DW) + "x"
                     + std::to_string(c.DH) + " content " + std::to_string(int(c.What)));
        TIEBitmap src, dst;
        Make(src, c.SW, c.SH, c.What);
        dst.Allocate(c.DW, c.DH, TIEPixelFormat::ie24RGB);
        ResampleLanczos3(src, dst);
        TIEBitmap expected;
        Reference(src, c.DW, c.DH, expected);
        // One step is allowed because a sum close to a half may round either way when the
        // arithmetic differs slightly.
        EXPECT_LE(MaxDifference(dst, expected), 1);
    }
}

TEST(ResampleLanczos3, SameSizeIsACopyAndFlatStaysFlat)
{
    TIEBitmap src, dst;
    Make(src, 31, 12, Content::Noise);
    dst.Allocate(31, 12, TIEPixelFormat::ie24RGB);
    ResampleLanczos3(src, dst);
    EXPECT_EQ(MaxDifference(src, dst), 0);

    // A flat picture stays exactly flat at any size: the weights add up to 1.
    src.Allocate(50, 40, TIEPixelFormat::ie24RGB);
    // Taking i % 3 as the channel, here and in the check below, relies on rows that follow each
    // other without padding.
    for (size_t i = 0; i < src.DataSize(); ++i)
        src.Memory()[i] = static_cast<uint8_t>(i % 3 == 0 ? 255 : i % 3 == 1 ? 0 : 77);
    // Shrunk, shrunk to 3 x 1 and enlarged. From 50 columns to 3 the kernel reaches 50 pixels to
    // each side, so the picture's edges cut it off at every output column.
    for (auto [w, h] : {std::pair{17, 13}, std::pair{3, 1}, std::pair{120, 90}}) {
        dst.Allocate(w, h, TIEPixelFormat::ie24RGB);
        ResampleLanczos3(src, dst);
        for (size_t i = 0; i < dst.DataSize(); ++i)
            ASSERT_EQ(dst.Memory()[i], src.Memory()[i % 3]) << w << "x" << h << " byte " << i;
    }
}

TEST(ResampleLanczos3, OpaqueEmptyAliasedAndRefused)
{
    TIEBitmap src, dst;
    Make(src, 20, 20, Content::Smooth);
    dst.Allocate(8, 8, TIEPixelFormat::ie24RGB);
    // Starts transparent, so the 255 below can only come from the resampling.
    dst.AddAlphaChannel(0);
    ResampleLanczos3(src, dst);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(dst.AlphaScanline(y)[x], 255);

    TIEBitmap none;
    ResampleLanczos3(src, none);
    TIEBitmap empty;
    // A mark that has to disappear: an empty source must clear the destination, not leave it as it
    // was.
    dst.Memory()[0] = 9;
    ResampleLanczos3(empty, dst);
    EXPECT_EQ(dst.Memory()[0], 0);

    // Taken before the call, since src is then its own destination and would be compared with
    // itself.
    TIEBitmap copy;
    copy.Assign(src);
    dst.Allocate(20, 20, TIEPixelFormat::ie24RGB);
    ResampleLanczos3(src, src);
    EXPECT_EQ(MaxDifference(src, copy), 0);

    TIEBitmap grey;
    grey.Allocate(4, 4, TIEPixelFormat::ie8g);
    // The other bitmap is ie24RGB in both calls, so the grey one alone causes the refusal, first
    // as source and then as destination.
    EXPECT_THROW(ResampleLanczos3(grey, dst), EImageFormatError);
    EXPECT_THROW(ResampleLanczos3(src, grey), EImageFormatError);
}

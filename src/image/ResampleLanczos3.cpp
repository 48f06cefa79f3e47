#include "ResampleLanczos3.h"

#include "Errors.h"
#include "TScalerArgs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace calyxa {

namespace {

constexpr double kRadius = 3.0;

double Lanczos3(double t)
{
    t = std::fabs(t);
    if (t >= kRadius)
        return 0.0;
    if (t < 1e-12)
        return 1.0;
    const double pt = std::numbers::pi * t;
    return kRadius * std::sin(pt) * std::sin(pt / kRadius) / (pt * pt);
}

// For each output position along one axis: the first source index it reads, how many it reads,
// and their normalised weights (Stride of them reserved for each output).
struct Contributions {
    std::vector<int> First;
    std::vector<int> Count;
    std::vector<float> Weights;
    size_t Stride = 0;
};

Contributions Weights(int srcLen, int dstLen)
{
    Contributions c;
    const double scale = static_cast<double>(srcLen) / dstLen;
    const double widen = std::max(scale, 1.0);
    const double support = kRadius * widen;
    c.Stride = static_cast<size_t>(std::ceil(2 * support)) + 2;
    c.First.resize(static_cast<size_t>(dstLen));
    c.Count.resize(static_cast<size_t>(dstLen));
    c.Weights.assign(static_cast<size_t>(dstLen) * c.Stride, 0.0f);
    std::vector<double> w(c.Stride);
    for (int x = 0; x < dstLen; ++x) {
        const double center = (x + 0.5) * scale;
        // Source pixels i with |i + 0.5 - center| < support.
        const int lo = std::max(0, static_cast<int>(std::floor(center - support - 0.5)) + 1);
        const int hi = std::min(srcLen - 1, static_cast<int>(std::ceil(center + support - 0.5)) - 1);
        const int count = std::max(0, std::min(hi - lo + 1, static_cast<int>(c.Stride)));
        double sum = 0;
        for (int k = 0; k < count; ++k) {
            w[static_cast<size_t>(k)] = Lanczos3((lo + k + 0.5 - center) / widen);
            sum += w[static_cast<size_t>(k)];
        }
        float* out = c.Weights.data() + static_cast<size_t>(x) * c.Stride;
        c.First[static_cast<size_t>(x)] = lo;
        if (count == 0 || std::fabs(sum) < 1e-12) {
            // Cannot happen for a centre inside the picture; take the nearest pixel all the same.
            c.First[static_cast<size_t>(x)] = std::clamp(static_cast<int>(center), 0, srcLen - 1);
            c.Count[static_cast<size_t>(x)] = 1;
            out[0] = 1.0f;
            continue;
        }
        c.Count[static_cast<size_t>(x)] = count;
        for (int k = 0; k < count; ++k)
            out[k] = static_cast<float>(w[static_cast<size_t>(k)] / sum);
    }
    return c;
}

uint8_t ToByte(float v)
{
    v += 0.5f;
    if (!(v > 0.0f)) // also catches NaN, which cannot arise from finite inputs
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<uint8_t>(v);
}

// Whether every pixel of a 24-bit picture has three equal bytes.
bool IsGrey(const TIEBitmap& b)
{
    const size_t n = static_cast<size_t>(b.Width()) * 3;
    for (int y = 0; y < b.Height(); ++y) {
        const uint8_t* p = b.Scanline(y);
        for (size_t i = 0; i < n; i += 3)
            if (p[i] != p[i + 1] || p[i] != p[i + 2])
                return false;
    }
    return true;
}

} // namespace

void ResampleLanczos3(const TIEBitmap& src, TIEBitmap& dst)
{
    if (!TScalerArgs::Check(src, dst, "ResampleLanczos3"))
        return;
    const int dw = dst.Width();
    const int dh = dst.Height();
    const int sw = src.Width();
    const int sh = src.Height();
    if (dst.HasAlphaChannel())
        dst.AddAlphaChannel(255);
    if (sw <= 0 || sh <= 0) {
        std::memset(dst.Memory(), 0, dst.DataSize());
        return;
    }
    if (&src == &dst) {
        TIEBitmap copy;
        copy.Assign(src);
        ResampleLanczos3(copy, dst);
        return;
    }

    // A grey picture (every pixel's three bytes equal, as a grey image converted to colour is) is
    // filtered once a pixel and the result written to all three: the same sums, a third of the work.
    const bool grey = IsGrey(src);
    const size_t channels = grey ? 1 : 3;
    const size_t rowFloats = static_cast<size_t>(dw) * channels;
    const size_t tempFloats = rowFloats * static_cast<size_t>(sh);
    if (tempFloats > TIEBitmap::AllocationLimit() / sizeof(float))
        throw EOutOfMemory();
    const Contributions cx = Weights(sw, dw);
    const Contributions cy = Weights(sh, dh);

    // Across each source row into the intermediate rows of dst width.
    std::vector<float> temp(tempFloats);
    for (int y = 0; y < sh; ++y) {
        const uint8_t* in = src.Scanline(y);
        float* out = temp.data() + rowFloats * static_cast<size_t>(y);
        for (int x = 0; x < dw; ++x, out += channels) {
            const float* w = cx.Weights.data() + static_cast<size_t>(x) * cx.Stride;
            const uint8_t* p = in + 3 * static_cast<size_t>(cx.First[static_cast<size_t>(x)]);
            const int count = cx.Count[static_cast<size_t>(x)];
            if (grey) {
                float v = 0;
                for (int k = 0; k < count; ++k, p += 3)
                    v += w[k] * p[0];
                out[0] = v;
                continue;
            }
            float b = 0, g = 0, r = 0;
            for (int k = 0; k < count; ++k, p += 3) {
                b += w[k] * p[0];
                g += w[k] * p[1];
                r += w[k] * p[2];
            }
            out[0] = b;
            out[1] = g;
            out[2] = r;
        }
    }

    // Down the intermediate columns into dst.
    std::vector<float> acc(rowFloats);
    for (int y = 0; y < dh; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const float* w = cy.Weights.data() + static_cast<size_t>(y) * cy.Stride;
        const int first = cy.First[static_cast<size_t>(y)];
        const int count = cy.Count[static_cast<size_t>(y)];
        for (int k = 0; k < count; ++k) {
            const float wk = w[k];
            const float* row = temp.data() + rowFloats * static_cast<size_t>(first + k);
            for (size_t j = 0; j < rowFloats; ++j)
                acc[j] += wk * row[j];
        }
        uint8_t* out = dst.Scanline(y);
        if (grey) {
            for (size_t j = 0; j < rowFloats; ++j, out += 3)
                out[0] = out[1] = out[2] = ToByte(acc[j]);
        } else {
            for (size_t j = 0; j < rowFloats; ++j)
                out[j] = ToByte(acc[j]);
        }
    }
}

} // namespace calyxa

// The image layer's building blocks of the thumbnails, the display cache and the JPEG export,
// on synthetic pictures (no corpus needed):
//
//   bench_image [benchmark options]
//
// BM_Lanczos3          512 x 512 -> 255 x 255, the thumbnail builder's resampling
// BM_ScaleBilinear     255 x 255 -> 175 x 175, the display cache's scaler at the largest size
// BM_EncodeJpeg        a 255 x 255 thumbnail as JPEG (quality 80, 4:2:0, accurate DCT)
// BM_EncodeJpeg512     a 512 x 512 picture as "Save Image" and the export write it
// BM_ScaledDecode/N    a stored 255 x 255 thumbnail decoded at 1/N with the fast inverse DCT
#include "ResampleLanczos3.h"
#include "ScaleBilinear.h"
#include "TJPEGReader.h"
#include "TJPEGWriter.h"
#include "TMemoryStream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

using namespace calyxa;

namespace {

// Something like a medical picture: smooth shapes with some noise, in 24-bit colour.
void MakePicture(TIEBitmap& b, int w, int h)
{
    b.Allocate(w, h, TIEPixelFormat::ie24RGB);
    unsigned noise = 12345;
    for (int y = 0; y < h; ++y) {
        uint8_t* p = b.Scanline(y);
        for (int x = 0; x < w; ++x, p += 3) {
            noise = noise * 1103515245u + 12345u;
            const double r = std::hypot(x - w / 2.0, y - h / 2.0) / w;
            const int v = static_cast<int>(200 * std::exp(-6 * r * r) + 30 * std::sin(x * 0.05) + (noise >> 28));
            p[0] = p[1] = p[2] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
    }
}

void BM_Lanczos3(benchmark::State& state)
{
    TIEBitmap src, dst;
    MakePicture(src, 512, 512);
    dst.Allocate(255, 255, TIEPixelFormat::ie24RGB);
    for (auto _ : state) {
        ResampleLanczos3(src, dst);
        benchmark::DoNotOptimize(dst.Memory());
    }
}
BENCHMARK(BM_Lanczos3)->Unit(benchmark::kMillisecond);

void BM_ScaleBilinear(benchmark::State& state)
{
    TIEBitmap src, dst;
    MakePicture(src, 255, 255);
    dst.Allocate(175, 175, TIEPixelFormat::ie24RGB);
    for (auto _ : state) {
        ScaleBilinear(src, dst);
        benchmark::DoNotOptimize(dst.Memory());
    }
}
BENCHMARK(BM_ScaleBilinear)->Unit(benchmark::kMicrosecond);

void EncodeSide(benchmark::State& state, int side)
{
    TIEBitmap src;
    MakePicture(src, side, side);
    const TJPEGWriter writer;
    size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> out = writer.Encode(src);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_EncodeJpeg(benchmark::State& state) { EncodeSide(state, 255); }
BENCHMARK(BM_EncodeJpeg)->Unit(benchmark::kMicrosecond);

void BM_EncodeJpeg512(benchmark::State& state) { EncodeSide(state, 512); }
BENCHMARK(BM_EncodeJpeg512)->Unit(benchmark::kMicrosecond);

void BM_ScaledDecode(benchmark::State& state)
{
    TIEBitmap src;
    MakePicture(src, 255, 255);
    TMemoryStream stream(TJPEGWriter().Encode(src));
    const TJPEGReadOptions options{static_cast<TJPEGScale>(state.range(0)), TJPEGDCTMethod::IFast, true};
    TIEBitmap out;
    TJPEGInfo info;
    for (auto _ : state) {
        stream.SetPosition(0);
        if (!TJPEGReader(stream, options).Read(out, info)) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(out.Memory());
    }
}
BENCHMARK(BM_ScaledDecode)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

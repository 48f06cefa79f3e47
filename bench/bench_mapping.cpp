// The grey value mapping (MapGrey16: the frame's range of stored values, the table of display
// values, one lookup a sample) of a signed 16-bit CT frame with a rescale and a window, at the common
// 512 x 512 and at 2048 x 2048.
//
//   bench_mapping [benchmark options]
//
// The mapping works in place: each round maps a fresh copy of the frame, made outside the timing.
#include "GreyMapping.h"
#include "TGreyPipeline.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace calyxa;

namespace {

// A CT-like frame: air around a body of soft tissue with bone, stored values -1024 .. 2000.
std::vector<uint16_t> Frame(size_t side)
{
    std::vector<uint16_t> f(side * side);
    uint32_t noise = 12345;
    const auto s = static_cast<double>(side);
    for (size_t y = 0; y < side; ++y)
        for (size_t x = 0; x < side; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const double dx = (static_cast<double>(x) - s / 2) / s, dy = (static_cast<double>(y) - s / 2) / s;
            const double r = dx * dx + dy * dy;
            int v = r > 0.16 ? -1024 : r > 0.12 ? 1200 : 40;
            v += static_cast<int>(noise >> 26) - 32;
            f[y * side + x] = static_cast<uint16_t>(static_cast<int16_t>(v));
        }
    return f;
}

void BM_MapGrey16(benchmark::State& state)
{
    const auto side = static_cast<size_t>(state.range(0));
    const std::vector<uint16_t> frame = Frame(side);
    std::vector<uint16_t> work(frame.size());
    TGreyPipeline p;
    p.Intercept = -1024;
    p.Windows.push_back({TVOIWindow{40, 400, TVOIFunction::Linear}, "SOFT TISSUE"});
    for (auto _ : state) {
        state.PauseTiming();
        work = frame;
        state.ResumeTiming();
        MapGrey16(p, true, TSampleRows<uint16_t>{work.data(), side, side, side});
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}

} // namespace

BENCHMARK(BM_MapGrey16)->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();

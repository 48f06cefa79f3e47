// Data set parsing speed: the parameters-only parse that the folder scan's frame counts, the
// thumbnails and every image read begin with, on the study tree of the bench corpus.
//
//   bench_parse [benchmark options]
//
// BM_ParseParams parses the first file of every series folder (native, lossless JPEG, RLE and
// implicit VR, 40 files) from memory up to its pixel data, as DicomStreamFrameCount does; the
// items per second are parses. The corpus folder is CALYXA_BENCH_DIR or /tmp/calyxa-bench.
#include "DicomReader.h"
#include "TMemoryStream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace calyxa;

namespace {

std::vector<std::unique_ptr<TMemoryStream>> SeriesFiles()
{
    const char* dir = std::getenv("CALYXA_BENCH_DIR");
    const std::string tree = std::string(dir ? dir : "/tmp/calyxa-bench") + "/tree/study/";
    std::vector<std::unique_ptr<TMemoryStream>> files;
    for (int series = 1; series <= 40; ++series) {
        char name[64];
        std::snprintf(name, sizeof name, "series%02d/slice000.dcm", series);
        std::ifstream f(tree + name, std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
        if (bytes.empty())
            return {};
        files.push_back(std::make_unique<TMemoryStream>(std::move(bytes)));
    }
    return files;
}

void BM_ParseParams(benchmark::State& state)
{
    const std::vector<std::unique_ptr<TMemoryStream>> files = SeriesFiles();
    if (files.empty()) {
        state.SkipWithError("bench corpus missing");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        for (const auto& file : files) {
            file->SetPosition(0);
            TIOParamsVals params;
            bool aborting = false;
            TProgressRec progress{&aborting};
            ParseDicomStream(*file, params, nullptr, progress, true);
            frames += params.ImageCount;
        }
    }
    benchmark::DoNotOptimize(frames);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(files.size()));
}
BENCHMARK(BM_ParseParams)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

// RLE decoding speed on the 4096 x 4096 16-bit CT of the bench corpus (MB/s of image buffer out).
//
//   bench_rle [benchmark options]
//
// BM_LoadRLE is the whole read of the file from memory (parse, both segments, value mapping);
// BM_DecodeRLESegment the run decoder alone on the file's first segment.
// The corpus folder is CALYXA_BENCH_DIR or /tmp/calyxa-bench.
#include "ByteOrder.h"
#include "RLECodec.h"
#include "TImageIO.h"
#include "TMemoryStream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

using namespace calyxa;

namespace {

std::string CorpusFile(const char* name)
{
    const char* dir = std::getenv("CALYXA_BENCH_DIR");
    return std::string(dir ? dir : "/tmp/calyxa-bench") + "/large/" + name;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void BM_LoadRLE(benchmark::State& state)
{
    const std::vector<uint8_t> file = ReadFile(CorpusFile("ct4096_rle.dcm"));
    if (file.empty()) {
        state.SkipWithError("bench corpus missing");
        return;
    }
    TMemoryStream stream(file);
    TImageIO io;
    for (auto _ : state) {
        stream.SetPosition(0);
        io.LoadFromStreamDICOM(stream);
        benchmark::DoNotOptimize(io.IEBitmap()->Memory());
    }
    if (io.Aborting || io.IEBitmap()->IsEmpty())
        state.SkipWithError("decode failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(io.IEBitmap()->DataSize()));
}
BENCHMARK(BM_LoadRLE)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeRLESegment(benchmark::State& state)
{
    const std::vector<uint8_t> file = ReadFile(CorpusFile("ct4096_rle.dcm"));
    // The RLE header follows the second item tag (the first is the offset table).
    const uint8_t item[] = {0xFE, 0xFF, 0x00, 0xE0};
    auto at = std::search(file.begin(), file.end(), std::begin(item), std::end(item));
    if (at != file.end())
        at = std::search(at + 8, file.end(), std::begin(item), std::end(item));
    if (at == file.end() || file.end() - at < 72) {
        state.SkipWithError("bench corpus missing");
        return;
    }
    const size_t header = static_cast<size_t>(at - file.begin()) + 8;
    const size_t seg1 = LoadLE32(&file[header + 4]);
    const std::span<const uint8_t> segment(file.data() + header + seg1, file.size() - header - seg1);
    std::vector<uint8_t> plane(size_t(4096) * 4096);
    for (auto _ : state) {
        DecodeRLESegment(segment, plane, static_cast<int64_t>(plane.size()));
        benchmark::DoNotOptimize(plane.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plane.size()));
}
BENCHMARK(BM_DecodeRLESegment)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

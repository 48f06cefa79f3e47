// Lossless JPEG decoding speed on the 4096 x 4096 16-bit CT mosaic of the bench corpus and on a
// 512 x 512 slice; the 12-bit extended JPEG decoder (which shares the Huffman code and the byte
// unstuffing with it) on the 2048 x 2048 mosaic and the same slice.
//
//   bench_lossless [benchmark options]        Google Benchmark runs (MB/s of decoded samples)
//   bench_lossless --decode FILE [OUT]        decodes the frame of a 16-bit grey FILE once (for
//                                             hyperfine next to dcmdjpeg); OUT receives the samples
//                                             as raw 16-bit words
//
// The corpus folder is CALYXA_BENCH_DIR or /tmp/calyxa-bench.
#include "ByteOrder.h"
#include "ExtendedJPEG.h"
#include "LosslessJPEG.h"
#include "TFileStream.h"
#include "TIEBitmap.h"
#include "TMemoryStream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace calyxa;

namespace {

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f)
        return {};
    std::vector<uint8_t> data(static_cast<size_t>(f.tellg()));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
    return data;
}

// The callers check that the bytes are there.
uint32_t Le32(const std::vector<uint8_t>& b, size_t p) { return LoadLE32(&b[p]); }
uint16_t Le16(const std::vector<uint8_t>& b, size_t p) { return LoadLE16(&b[p]); }

// A frame of an explicit VR little endian file with encapsulated pixel data: where its first fragment
// starts and the image size. Enough for the corpus files; not a DICOM parser.
struct Frame {
    size_t Fragment = 0;
    int Rows = 0, Columns = 0;
};

bool FindFrame(const std::vector<uint8_t>& f, Frame& frame)
{
    for (size_t p = 0; p + 12 <= f.size(); ++p) {
        if (f[p] == 0x28 && f[p + 1] == 0 && f[p + 4] == 'U' && f[p + 5] == 'S') {
            if (f[p + 2] == 0x10 && f[p + 3] == 0)
                frame.Rows = Le16(f, p + 8);
            if (f[p + 2] == 0x11 && f[p + 3] == 0)
                frame.Columns = Le16(f, p + 8);
        }
        if (f[p] == 0xE0 && f[p + 1] == 0x7F && f[p + 2] == 0x10 && f[p + 3] == 0 && f[p + 4] == 'O' && f[p + 5] == 'B'
            && Le32(f, p + 8) == 0xFFFFFFFFu) {
            size_t q = p + 12;
            if (q + 8 > f.size() || Le32(f, q) != 0xE000FFFEu)
                return false;
            q += 8 + size_t{Le32(f, q + 4)};
            if (q + 8 > f.size() || Le32(f, q) != 0xE000FFFEu)
                return false;
            frame.Fragment = q + 8;
            return frame.Rows > 0 && frame.Columns > 0;
        }
    }
    return false;
}

std::string CorpusFile(const char* name)
{
    const char* dir = std::getenv("CALYXA_BENCH_DIR");
    return std::string(dir ? dir : "/tmp/calyxa-bench") + "/large/" + name;
}

void BM_DecodeLossless(benchmark::State& state, const char* name)
{
    const std::vector<uint8_t> file = ReadFile(CorpusFile(name));
    Frame frame;
    if (!FindFrame(file, frame)) {
        state.SkipWithError("corpus file missing or not lossless JPEG");
        return;
    }
    TMemoryStream stream(file);
    std::vector<uint16_t> out(size_t(frame.Rows) * frame.Columns);
    const TLosslessFrameShape shape{frame.Columns, frame.Rows, 1};
    const auto count = static_cast<int64_t>(file.size() - frame.Fragment);
    for (auto _ : state) {
        stream.SetPosition(static_cast<int64_t>(frame.Fragment));
        if (DecodeLosslessJPEG(stream, out, {}, count, &shape) != TCodecStatus::Done) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size() * sizeof(uint16_t)));
}

BENCHMARK_CAPTURE(BM_DecodeLossless, ct4096_sv1, "ct4096_lossless_sv1.dcm")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeLossless, ct4096_sv7, "ct4096_lossless_sv7.dcm")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeLossless, ct512_sv1, "ct512_lossless_sv1.dcm")->Unit(benchmark::kMillisecond)->UseRealTime();

// The decoder changes its input (the unstuffing is in place): each round gets a fresh copy, made
// outside the timing.
void BM_DecodeExtended12(benchmark::State& state, const char* name)
{
    const std::vector<uint8_t> file = ReadFile(CorpusFile(name));
    Frame frame;
    if (!FindFrame(file, frame)) {
        state.SkipWithError("corpus file missing or not encapsulated");
        return;
    }
    const std::vector<uint8_t> fragment(file.begin() + static_cast<ptrdiff_t>(frame.Fragment), file.end());
    std::vector<uint8_t> data(fragment.size());
    std::vector<uint16_t> out(size_t(frame.Rows) * frame.Columns);
    const TExtendedJPEGShape shape{frame.Columns, frame.Rows, 1};
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(fragment.begin(), fragment.end(), data.begin());
        state.ResumeTiming();
        // The fragment runs to the end of the file: the trailing delimiter is past the end of image.
        if (DecodeExtendedJPEG12(data, out, shape) != TCodecStatus::Done) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size() * sizeof(uint16_t)));
}

BENCHMARK_CAPTURE(BM_DecodeExtended12, ct2048, "ct2048_extended12.dcm")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeExtended12, ct512, "ct512_extended12.dcm")->Unit(benchmark::kMillisecond)->UseRealTime();

// One decode of a whole file, as a command-line peer of dcmdjpeg: the header is looked at, then the
// file stream hands the rest to the decoder, which reads it in one piece.
int DecodeOnce(const char* path, const char* outPath)
{
    TFileStream file(path, TFileStream::TMode::fmOpenRead);
    std::vector<uint8_t> head(static_cast<size_t>(std::min<int64_t>(file.Size(), 1 << 20)));
    head.resize(static_cast<size_t>(std::max<int64_t>(file.Read(head.data(), int64_t(head.size())), 0)));
    Frame frame;
    if (!FindFrame(head, frame)) {
        std::fprintf(stderr, "%s: no lossless JPEG frame found\n", path);
        return 2;
    }
    // Into an image buffer of the kind the viewer decodes into.
    const size_t n = size_t(frame.Rows) * frame.Columns;
    TIEBitmap bitmap;
    bitmap.Allocate(frame.Columns, frame.Rows, TIEPixelFormat::ie16g);
    uint16_t* const out = reinterpret_cast<uint16_t*>(bitmap.Memory());
    const TLosslessFrameShape shape{frame.Columns, frame.Rows, 1};
    file.SetPosition(static_cast<int64_t>(frame.Fragment));
    if (DecodeLosslessJPEG(file, std::span(out, n), {}, file.Size() - file.Position(), &shape) != TCodecStatus::Done) {
        std::fprintf(stderr, "%s: decoding failed\n", path);
        return 1;
    }
    if (outPath) {
        std::ofstream o(outPath, std::ios::binary);
        o.write(reinterpret_cast<const char*>(out), std::streamsize(n * sizeof(uint16_t)));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--decode") == 0)
        return DecodeOnce(argv[2], argc >= 4 ? argv[3] : nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// What our reader adds on top of the codec libraries it wraps: a whole read of a 2048 x 2048 16-bit
// frame (the data set parsed, the frame found, the codestream's header checked, the library's decode,
// the samples copied out and mapped into the display bitmap) next to the library alone decoding the
// same codestream from memory into its own buffers, in one run:
//   OpenJPEG 2.5 on the JPEG 2000 lossless frame, with the thread count our reader gives it;
//   CharLS 2.4 on the JPEG-LS lossless frame, through its C++ API.
//
//   bench_codec_overhead [benchmark options]
//
// The corpus folder is CALYXA_CODEC_BENCH_DIR or /tmp/calyxa-codec-bench
// (bench/make-codec-bench-data.sh makes it).
#include "ByteOrder.h"
#include "DicomReader.h"
#include "TIEBitmap.h"
#include "TMemoryStream.h"

#include <benchmark/benchmark.h>
#include <charls/charls.h>
#include <openjpeg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace calyxa;

namespace {

std::string CorpusPath(const char* name)
{
    const char* dir = std::getenv("CALYXA_CODEC_BENCH_DIR");
    return std::string(dir && *dir ? dir : "/tmp/calyxa-codec-bench") + "/" + name;
}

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

// The first fragment of a single-frame encapsulated file (explicit VR little endian), found after the
// last Pixel Data element: enough for the corpus files, not a DICOM parser.
std::vector<uint8_t> FirstFragment(const std::vector<uint8_t>& f)
{
    static const uint8_t tag[] = {0xE0, 0x7F, 0x10, 0x00, 'O', 'B', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    const auto at = std::find_end(f.begin(), f.end(), std::begin(tag), std::end(tag));
    if (at == f.end())
        return {};
    size_t p = static_cast<size_t>(at - f.begin()) + sizeof tag;
    if (p + 8 > f.size() || LoadLE32(&f[p]) != 0xE000FFFEu)
        return {};
    p += 8 + size_t{LoadLE32(&f[p + 4])}; // the basic offset table
    if (p + 8 > f.size() || LoadLE32(&f[p]) != 0xE000FFFEu)
        return {};
    const size_t length = LoadLE32(&f[p + 4]);
    if (p + 8 + length > f.size())
        return {};
    return std::vector<uint8_t>(f.begin() + static_cast<std::ptrdiff_t>(p + 8),
                                f.begin() + static_cast<std::ptrdiff_t>(p + 8 + length));
}

void OurRead(benchmark::State& state, const char* name)
{
    const std::vector<uint8_t> file = ReadFile(CorpusPath(name));
    if (file.empty()) {
        state.SkipWithError("corpus missing: run bench/make-codec-bench-data.sh");
        return;
    }
    TMemoryStream stream(file);
    for (auto _ : state) {
        stream.SetPosition(0);
        TIOParamsVals params;
        TIEBitmap bitmap;
        bool aborting = false;
        TProgressRec progress{&aborting};
        ParseDicomStream(stream, params, &bitmap, progress, false);
        if (aborting || bitmap.Width() != 2048) {
            state.SkipWithError("our decode failed");
            return;
        }
        benchmark::DoNotOptimize(bitmap.Memory());
    }
    state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}

struct TSource {
    const std::vector<uint8_t>* Data;
    size_t At;
};

OPJ_SIZE_T ReadSource(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* s = static_cast<TSource*>(user);
    const size_t n = std::min<size_t>(count, s->Data->size() - s->At);
    if (n == 0)
        return static_cast<OPJ_SIZE_T>(-1);
    std::memcpy(buffer, s->Data->data() + s->At, n);
    s->At += n;
    return n;
}
OPJ_OFF_T SkipSource(OPJ_OFF_T count, void* user)
{
    auto* s = static_cast<TSource*>(user);
    const size_t n = std::min<size_t>(static_cast<size_t>(count), s->Data->size() - s->At);
    s->At += n;
    return static_cast<OPJ_OFF_T>(n);
}
OPJ_BOOL SeekSource(OPJ_OFF_T to, void* user)
{
    auto* s = static_cast<TSource*>(user);
    if (to < 0 || static_cast<size_t>(to) > s->Data->size())
        return OPJ_FALSE;
    s->At = static_cast<size_t>(to);
    return OPJ_TRUE;
}
void Quiet(const char*, void*) { }

void BM_J2K_Ours(benchmark::State& state) { OurRead(state, "ct2048_j2k.dcm"); }
BENCHMARK(BM_J2K_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_J2K_OpenJPEG(benchmark::State& state)
{
    const std::vector<uint8_t> code = FirstFragment(ReadFile(CorpusPath("ct2048_j2k.dcm")));
    if (code.empty()) {
        state.SkipWithError("corpus missing: run bench/make-codec-bench-data.sh");
        return;
    }
    const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (auto _ : state) {
        opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
        opj_set_error_handler(codec, Quiet, nullptr);
        opj_set_warning_handler(codec, Quiet, nullptr);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        opj_setup_decoder(codec, &parameters);
        if (threads > 1 && opj_has_thread_support())
            opj_codec_set_threads(codec, threads);
        TSource source{&code, 0};
        opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
        opj_stream_set_user_data(stream, &source, nullptr);
        opj_stream_set_user_data_length(stream, code.size());
        opj_stream_set_read_function(stream, ReadSource);
        opj_stream_set_skip_function(stream, SkipSource);
        opj_stream_set_seek_function(stream, SeekSource);
        opj_image_t* image = nullptr;
        const bool ok = opj_read_header(stream, codec, &image) && opj_decode(codec, stream, image)
            && opj_end_decompress(codec, stream);
        if (!ok || image->comps[0].w != 2048)
            state.SkipWithError("OpenJPEG failed");
        benchmark::DoNotOptimize(image->comps[0].data);
        opj_image_destroy(image);
        opj_stream_destroy(stream);
        opj_destroy_codec(codec);
    }
    state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}
BENCHMARK(BM_J2K_OpenJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JLS_Ours(benchmark::State& state) { OurRead(state, "ct2048_jls.dcm"); }
BENCHMARK(BM_JLS_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JLS_CharLS(benchmark::State& state)
{
    const std::vector<uint8_t> code = FirstFragment(ReadFile(CorpusPath("ct2048_jls.dcm")));
    if (code.empty()) {
        state.SkipWithError("corpus missing: run bench/make-codec-bench-data.sh");
        return;
    }
    std::vector<uint8_t> out;
    for (auto _ : state) {
        charls::jpegls_decoder decoder;
        decoder.source(code.data(), code.size());
        decoder.read_header();
        out.resize(decoder.destination_size());
        decoder.decode(out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}
BENCHMARK(BM_JLS_CharLS)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

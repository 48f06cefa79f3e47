#include "TJPEGReader.h"

#include "TJPEGErrorManager.h"

#include <algorithm>
#include <csetjmp>
#include <exception>
#include <memory>
#include <vector>

namespace calyxa {

namespace {

constexpr size_t kInputBufferSize = 64 * 1024;

struct SourceManager {
    jpeg_source_mgr pub; // first member: libjpeg sees a jpeg_source_mgr*
    TStream* stream;
    JOCTET* buffer;
    size_t bufferSize;
    std::exception_ptr streamError; // an exception of the stream, raised again after libjpeg is done
};

void ProgressMonitor(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > TJPEGReader::kMaxScans) {
        cinfo->err->msg_code = 0;
        (*cinfo->err->error_exit)(cinfo);
    }
}

void InitSource(j_decompress_ptr) { }
void TermSource(j_decompress_ptr) { }

int64_t ReadFromStream(SourceManager* src, JOCTET* to, size_t count)
{
    if (src->streamError)
        return 0;
    try {
        return std::max<int64_t>(src->stream->Read(to, static_cast<int64_t>(count)), 0);
    } catch (...) {
        src->streamError = std::current_exception();
        return 0;
    }
}

// At the end of the data the source suspends: libjpeg then delivers no further rows, which the
// caller sees as an image cut short.
boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<SourceManager*>(cinfo->src);
    const int64_t got = ReadFromStream(src, src->buffer, src->bufferSize);
    if (got <= 0)
        return FALSE;
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = static_cast<size_t>(got);
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long numBytes)
{
    auto* src = reinterpret_cast<SourceManager*>(cinfo->src);
    if (numBytes <= 0)
        return;
    auto n = static_cast<size_t>(numBytes);
    if (n <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += n;
        src->pub.bytes_in_buffer -= n;
        return;
    }
    n -= src->pub.bytes_in_buffer;
    src->pub.bytes_in_buffer = 0;
    // The stream may only read forward: read the skipped bytes and drop them.
    while (n > 0) {
        const int64_t got = ReadFromStream(src, src->buffer, std::min(n, src->bufferSize));
        if (got <= 0)
            break;
        n -= static_cast<size_t>(got);
    }
}

// A value outside the enumeration decodes at full size.
unsigned ScaleDenominator(TJPEGScale scale)
{
    switch (scale) {
    case TJPEGScale::Half: return 2;
    case TJPEGScale::Quarter: return 4;
    case TJPEGScale::Eighth: return 8;
    case TJPEGScale::Full: break;
    }
    return 1;
}

// The colour space of a three-component image's coded data, by the stream's marks and the label.
J_COLOR_SPACE ColourSpaceOf(const jpeg_decompress_struct& cinfo, TJPEGColourLabel label)
{
    TJPEGColourFacts facts;
    facts.SawAdobe = cinfo.saw_Adobe_marker != 0;
    facts.AdobeTransform = cinfo.Adobe_transform;
    facts.SawJFIF = cinfo.saw_JFIF_marker != 0;
    const jpeg_component_info* c = cinfo.comp_info;
    for (int i = 0; i < 3; ++i)
        facts.ComponentIds[i] = c[i].component_id;
    for (int i = 1; i < 3; ++i)
        if (c[i].h_samp_factor < c[0].h_samp_factor || c[i].v_samp_factor < c[0].v_samp_factor)
            facts.ChromaSubsampled = true;
    return DecideJPEGColourTransform(facts, label) == TJPEGColourTransform::None ? JCS_RGB : JCS_YCbCr;
}

struct Decoder {
    jpeg_decompress_struct cinfo;
    TJPEGErrorManager err;
    SourceManager src;
    jpeg_progress_mgr progress;
};

// Everything between setjmp and the calls that may jump back holds only trivially destructible
// objects. An EOutOfMemory from the buffer's allocation leaves through the normal path.
bool DecodeImage(Decoder& d, const TJPEGReadOptions& options, TIEBitmap& bitmap, TJPEGInfo& info)
{
    j_decompress_ptr cinfo = &d.cinfo;
    if (setjmp(d.err.jump))
        return false;

    jpeg_create_decompress(cinfo);
    cinfo->src = &d.src.pub;
    d.progress.progress_monitor = ProgressMonitor;
    cinfo->progress = &d.progress;
    // libjpeg's own working memory stays within what an image buffer may take (in this
    // library's memory manager this bounds the whole-image buffers of multi-scan files).
    cinfo->mem->max_memory_to_use = static_cast<long>(
        std::min<size_t>(TIEBitmap::AllocationLimit() * 2, static_cast<size_t>(0x7FFFFFFF)));

    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    if (cinfo->num_components == 3)
        cinfo->jpeg_color_space = ColourSpaceOf(*cinfo, options.ColourLabel);
    cinfo->dct_method = TJPEGErrorManager::DctMethod(options.DCTMethod);
    cinfo->scale_num = 1;
    cinfo->scale_denom = ScaleDenominator(options.Scale);
    cinfo->buffered_image = FALSE;
    cinfo->out_color_space = cinfo->num_components == 1 && !options.Force24Bit ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_calc_output_dimensions(cinfo);

    const auto width = static_cast<int>(cinfo->output_width);
    const auto height = static_cast<int>(cinfo->output_height);
    const int components = cinfo->out_color_components;
    info.Width = width;
    info.Height = height;
    info.SamplesPerPixel = components;
    info.BitsPerSample = 8;
    bitmap.Allocate(width, height, components == 1 ? TIEPixelFormat::ie8g : TIEPixelFormat::ie24RGB);

    if (!jpeg_start_decompress(cinfo))
        return false;
    if (cinfo->output_width != static_cast<JDIMENSION>(bitmap.Width())
        || cinfo->output_height != static_cast<JDIMENSION>(bitmap.Height())
        || cinfo->output_components != (components == 1 ? 1 : 3))
        return false;

    constexpr int kRowsAtOnce = 16;
    JSAMPROW rows[kRowsAtOnce];
    while (cinfo->output_scanline < cinfo->output_height) {
        const int first = static_cast<int>(cinfo->output_scanline);
        const int n = std::min(kRowsAtOnce, height - first);
        for (int i = 0; i < n; ++i)
            rows[i] = bitmap.Scanline(first + i);
        if (jpeg_read_scanlines(cinfo, rows, static_cast<JDIMENSION>(n)) == 0)
            break; // the data ended
    }
    // What follows the last row (up to the end-of-image marker) is not needed.
    return cinfo->output_scanline == cinfo->output_height;
}

// Frees libjpeg's state on every way out of Read (jpeg_destroy accepts a zeroed record).
struct DecoderGuard {
    Decoder& d;
    ~DecoderGuard() { jpeg_destroy_decompress(&d.cinfo); }
};

} // namespace

bool TJPEGReader::Read(TIEBitmap& bitmap, TJPEGInfo& info)
{
    std::vector<JOCTET> buffer(kInputBufferSize);
    int64_t got = 0;
    {
        const int64_t n = fStream.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
        got = n > 0 ? n : 0;
    }
    // The start of image marker and the first byte of the next marker.
    const int64_t searchEnd = std::min<int64_t>(got, kStartSearchBytes);
    int64_t start = -1;
    for (int64_t i = 0; i + 3 <= searchEnd; ++i) {
        if (buffer[static_cast<size_t>(i)] == 0xFF && buffer[static_cast<size_t>(i) + 1] == 0xD8
            && buffer[static_cast<size_t>(i) + 2] == 0xFF) {
            start = i;
            break;
        }
    }
    if (start < 0)
        return false;

    auto d = std::make_unique<Decoder>();
    *d = Decoder{};
    d->cinfo.err = d->err.Install();
    d->src.stream = &fStream;
    d->src.buffer = buffer.data();
    d->src.bufferSize = buffer.size();
    d->src.pub.init_source = InitSource;
    d->src.pub.fill_input_buffer = FillInputBuffer;
    d->src.pub.skip_input_data = SkipInputData;
    d->src.pub.resync_to_restart = jpeg_resync_to_restart;
    d->src.pub.term_source = TermSource;
    d->src.pub.next_input_byte = buffer.data() + start;
    d->src.pub.bytes_in_buffer = static_cast<size_t>(got - start);

    bool ok;
    {
        DecoderGuard guard{*d};
        ok = DecodeImage(*d, fOptions, bitmap, info);
    }
    if (d->src.streamError)
        std::rethrow_exception(d->src.streamError);
    return ok;
}

} // namespace calyxa

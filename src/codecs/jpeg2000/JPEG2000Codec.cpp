#include "JPEG2000Codec.h"

#include "TJ2KHeader.h"

#include "Errors.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

namespace calyxa {

namespace {

// OpenJPEG reads the frame from memory through these.
struct TMemorySource {
    std::span<const uint8_t> Data;
    size_t Pos = 0;
};

OPJ_SIZE_T ReadSource(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* s = static_cast<TMemorySource*>(user);
    const size_t left = s->Data.size() - s->Pos;
    if (left == 0)
        return static_cast<OPJ_SIZE_T>(-1);
    const size_t n = std::min<size_t>(count, left);
    std::memcpy(buffer, s->Data.data() + s->Pos, n);
    s->Pos += n;
    return n;
}

OPJ_OFF_T SkipSource(OPJ_OFF_T count, void* user)
{
    auto* s = static_cast<TMemorySource*>(user);
    if (count < 0) {
        const size_t back = std::min<size_t>(static_cast<size_t>(-count), s->Pos);
        s->Pos -= back;
        return -static_cast<OPJ_OFF_T>(back);
    }
    const size_t n = std::min<size_t>(static_cast<size_t>(count), s->Data.size() - s->Pos);
    s->Pos += n;
    return static_cast<OPJ_OFF_T>(n);
}

OPJ_BOOL SeekSource(OPJ_OFF_T to, void* user)
{
    auto* s = static_cast<TMemorySource*>(user);
    if (to < 0 || static_cast<uint64_t>(to) > s->Data.size())
        return OPJ_FALSE;
    s->Pos = static_cast<size_t>(to);
    return OPJ_TRUE;
}

void Quiet(const char*, void*) { }

struct TCodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct TStreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct TImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
struct TInfoDeleter {
    void operator()(opj_codestream_info_v2_t* i) const
    {
        opj_codestream_info_v2_t* p = i;
        opj_destroy_cstr_info(&p);
    }
};
using TCodec = std::unique_ptr<opj_codec_t, TCodecDeleter>;
using TOpjStream = std::unique_ptr<opj_stream_t, TStreamDeleter>;
using TImage = std::unique_ptr<opj_image_t, TImageDeleter>;

// OpenJPEG's own memory for a decode, a sample at a time: the image's 32-bit samples, the tile
// buffers and the code-block work areas, with room to spare.
constexpr int64_t kOpenJPEGBytesPerSample = 16;

// One decode at the given reduction; false when OpenJPEG refuses the stream. Threads: as many as
// the machine has for a frame big enough to share out.
bool Decode(std::span<const uint8_t> data, bool jp2, int reduction, bool previewAllowed, int threads, TImage& image)
{
    TCodec codec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!codec)
        return false;
    opj_set_info_handler(codec.get(), Quiet, nullptr);
    opj_set_warning_handler(codec.get(), Quiet, nullptr);
    opj_set_error_handler(codec.get(), Quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters))
        return false;
    opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE); // a cut stream fails, not a half picture
    if (threads > 1 && opj_has_thread_support())
        opj_codec_set_threads(codec.get(), threads);

    TMemorySource source{data, 0};
    TOpjStream stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (!stream)
        return false;
    opj_stream_set_user_data(stream.get(), &source, nullptr);
    opj_stream_set_user_data_length(stream.get(), data.size());
    opj_stream_set_read_function(stream.get(), ReadSource);
    opj_stream_set_skip_function(stream.get(), SkipSource);
    opj_stream_set_seek_function(stream.get(), SeekSource);

    opj_image_t* raw = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &raw)) {
        opj_image_destroy(raw);
        return false;
    }
    image.reset(raw);
    if (previewAllowed && reduction > 0) {
        // No more halvings than the codestream has resolution levels below the full one.
        std::unique_ptr<opj_codestream_info_v2_t, TInfoDeleter> info(opj_get_cstr_info(codec.get()));
        uint32_t levels = 32;
        if (info && info->m_default_tile_info.tccp_info) {
            for (uint32_t c = 0; c < info->nbcomps; ++c)
                levels = std::min(levels, info->m_default_tile_info.tccp_info[c].numresolutions);
        } else {
            levels = 1;
        }
        const int usable = std::min<int>(reduction, static_cast<int>(levels) - 1);
        if (usable > 0 && !opj_set_decoded_resolution_factor(codec.get(), static_cast<OPJ_UINT32>(usable)))
            return false;
    }
    return opj_decode(codec.get(), stream.get(), image.get()) && opj_end_decompress(codec.get(), stream.get());
}

} // namespace

TCodecStatus DecodeJPEG2000Frame(std::span<const uint8_t> frame, const TFrameDescription& description,
                                 TDecodedFrame& out)
{
    TJ2KHeader header;
    const TCodecStatus checked = CheckJ2KFrame(description, frame, TJ2KFrameRules{true, kOpenJPEGBytesPerSample},
                                               header);
    if (checked != TCodecStatus::Done)
        return checked;

    // The header's size is Rows x Columns (checked): the description's reduction is its own.
    const int reduction = description.PreviewReduction;
    const int64_t pixels = header.Width * header.Height;
    const int threads = pixels >= 512 * 512 ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) : 1;
    TImage image;
    bool ok = Decode(frame, header.JP2, reduction, true, threads, image);
    if (!ok && reduction > 0) // a tile with fewer resolution levels than the main header's
        ok = Decode(frame, header.JP2, 0, false, threads, image);
    if (!ok)
        return EndsWithEOC(frame) ? TCodecStatus::Corrupt : TCodecStatus::CutShort;

    const opj_image_t& im = *image;
    if (im.numcomps != static_cast<uint32_t>(header.Components) || !im.comps)
        return TCodecStatus::Corrupt;
    out.Width = static_cast<int>(im.comps[0].w);
    out.Height = static_cast<int>(im.comps[0].h);
    out.Components = header.Components;
    out.Precision = header.Precision;
    // Pixel Representation of the data set decides the signedness, not the codestream: some
    // encoders declare unsigned samples for signed data. The codestream's bits are taken as they
    // stand and read in the data set's representation.
    out.Signed = description.PixelRepresentation == 1;
    for (int c = 0; c < out.Components; ++c) {
        const opj_image_comp_t& comp = im.comps[c];
        if (!comp.data || comp.w != im.comps[0].w || comp.h != im.comps[0].h)
            return TCodecStatus::Corrupt;
    }
    out.Allocate();
    const size_t n = static_cast<size_t>(out.Width) * static_cast<size_t>(out.Height);
    const int nc = out.Components;
    const int32_t lo = header.Signed ? -(1 << (out.Precision - 1)) : 0;
    const int32_t hi = header.Signed ? (1 << (out.Precision - 1)) - 1 : (1 << out.Precision) - 1;
    const uint32_t mask = (1u << out.Precision) - 1;
    for (int c = 0; c < nc; ++c) {
        const OPJ_INT32* src = im.comps[c].data;
        if (out.SampleBytes() == 1) {
            uint8_t* dst = out.Samples.data() + c;
            for (size_t i = 0; i < n; ++i, dst += nc)
                *dst = static_cast<uint8_t>(static_cast<uint32_t>(std::clamp(src[i], lo, hi)) & mask);
        } else {
            uint8_t* dst = out.Samples.data() + 2 * c;
            for (size_t i = 0; i < n; ++i, dst += 2 * nc) {
                const auto v = static_cast<uint16_t>(static_cast<uint32_t>(std::clamp(src[i], lo, hi)) & mask);
                dst[0] = static_cast<uint8_t>(v);
                dst[1] = static_cast<uint8_t>(v >> 8);
            }
        }
    }
    if (out.Signed)
        out.SignExtend();
    image.reset(); // OpenJPEG's copy is not needed while the buffer is mapped
    if (nc == 3) {
        // The decoder has undone the colour transform: the samples are red, green and blue.
        const std::string& pi = description.PhotometricInterpretation;
        if (pi.starts_with("YBR_RCT") || pi.starts_with("YBR_ICT"))
            out.Photometric = "RGB";
    }
    return TCodecStatus::Done;
}

} // namespace calyxa

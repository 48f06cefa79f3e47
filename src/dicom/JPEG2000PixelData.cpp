/*
 * Turns one JPEG 2000 frame, bare codestream or JP2, into a decoded frame handed on through the
 * context. The header is parsed by hand first, so layout, tile count, size and agreement with the
 * data set are settled before OpenJPEG allocates for them. OpenJPEG then pulls the bytes through
 * callbacks over a cursor in memory, at reduced resolution if a preview allows it, with a second
 * try at full size when that fails. The planar 32-bit results are clamped, interleaved into 8 or
 * 16-bit samples and delivered. Failures become a status on the context, except an oversized
 * image, which throws.
 */
#include "JPEG2000PixelData.h"

#include "Errors.h"
#include "TDecodedFrame.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

namespace calyxa {

namespace {

uint16_t BE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t BE32(const uint8_t* p)
{
    // Each byte is widened before its shift: promoted to a signed int, a first byte of 0x80 or
    // more would not fit when shifted by 24.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

constexpr uint8_t kJP2Signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};

// The codestream inside a JP2 file: the contents of its first 'jp2c' box. Empty span (and
// `cut`) when the file ends first.
std::span<const uint8_t> FindJP2Codestream(std::span<const uint8_t> data, bool& cut)
{
    size_t at = 0;
    cut = false;
    // The step at the bottom never exceeds the bytes left, so `at` stays within the data and the
    // subtractions from its size can't wrap.
    while (at + 8 <= data.size()) {
        uint64_t length = BE32(data.data() + at);
        const bool isCodestream = std::memcmp(data.data() + at + 4, "jp2c", 4) == 0;
        size_t head = 8;
        // A length field of 1 means the real length follows as 64 bits, which makes the box header
        // 16 bytes instead of 8.
        if (length == 1) {
            if (at + 16 > data.size())
                break;
            length = (uint64_t(BE32(data.data() + at + 8)) << 32) | BE32(data.data() + at + 12);
            head = 16;
        } else if (length == 0) {
            length = data.size() - at; // the box runs to the end of the file
        }
        // A length counts its own header, so 2 to 7, or an extended length below 16, is
        // impossible. Going on would make the subtraction below wrap. `cut` stays false here,
        // which the caller reports as Corrupt, not CutShort.
        if (length < head)
            return {};
        if (isCodestream) {
            // A codestream box that claims more than is there is clipped to the data rather than
            // refused, so the main header can still be read. The comparison avoids adding a 64-bit
            // length to `at`, which could overflow.
            const size_t end = length > data.size() - at ? data.size() : at + static_cast<size_t>(length);
            return data.subspan(at + head, end - at - head);
        }
        if (length > data.size() - at)
            break;
        at += static_cast<size_t>(length);
    }
    cut = true;
    return {};
}

// OpenJPEG reads the frame from memory through these.
struct TMemorySource {
    std::span<const uint8_t> Data;
    // Never beyond Data.size(): the callbacks clamp or refuse every move, and the read callback
    // relies on it when it computes the bytes left.
    size_t Pos = 0;
};

OPJ_SIZE_T ReadSource(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* s = static_cast<TMemorySource*>(user);
    const size_t left = s->Data.size() - s->Pos;
    // OpenJPEG takes -1 as the end of the data. A read that gets only part of what it asked for
    // returns the smaller count instead.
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
    // A position equal to the size is accepted; the next read then reports the end. A refused seek
    // leaves the position as it was.
    if (to < 0 || static_cast<uint64_t>(to) > s->Data.size())
        return OPJ_FALSE;
    s->Pos = static_cast<size_t>(to);
    return OPJ_TRUE;
}

// Silences OpenJPEG's messages; failures are noticed through the return values of its calls.
void Quiet(const char*, void*) {}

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
        // opj_destroy_cstr_info takes the address of a pointer and clears it, so it gets a local
        // copy.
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
    // The thread count has to be set after the decoder's setup and before the header is read.
    if (threads > 1 && opj_has_thread_support())
        opj_codec_set_threads(codec.get(), threads);

    // Declared before the stream, which keeps a raw pointer to it, so that it is destroyed after
    // the stream.
    TMemorySource source{data, 0};
    TOpjStream stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (!stream)
        return false;
    opj_stream_set_user_data(stream.get(), &source, nullptr);
    // OpenJPEG can't ask the callbacks for the total length, so it is told here.
    opj_stream_set_user_data_length(stream.get(), data.size());
    opj_stream_set_read_function(stream.get(), ReadSource);
    opj_stream_set_skip_function(stream.get(), SkipSource);
    opj_stream_set_seek_function(stream.get(), SeekSource);

    opj_image_t* raw = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &raw)) {
        opj_image_destroy(raw);
        return false;
    }
    // Ownership passes to the caller's pointer only once the header has been read. On a second
    // attempt this also frees the image left by the first.
    image.reset(raw);
    if (previewAllowed && reduction > 0) {
        // No more halvings than the codestream has resolution levels below the full one.
        std::unique_ptr<opj_codestream_info_v2_t, TInfoDeleter> info(opj_get_cstr_info(codec.get()));
        uint32_t levels = 32;
        if (info && info->m_default_tile_info.tccp_info) {
            for (uint32_t c = 0; c < info->nbcomps; ++c)
                levels = std::min(levels, info->m_default_tile_info.tccp_info[c].numresolutions);
        } else {
            // Without component information no reduction is assumed possible, and the frame is
            // decoded at full size.
            levels = 1;
        }
        // The component with the fewest resolutions sets the limit, and one of them is the full
        // size: with 6 resolutions, a reduction of 7 becomes 5. The factor can only be set after
        // the header is read and before decoding.
        const int usable = std::min<int>(reduction, static_cast<int>(levels) - 1);
        if (usable > 0 && !opj_set_decoded_resolution_factor(codec.get(), static_cast<OPJ_UINT32>(usable)))
            return false;
    }
    return opj_decode(codec.get(), stream.get(), image.get()) && opj_end_decompress(codec.get(), stream.get());
}

bool EndsWithEOC(std::span<const uint8_t> d)
{
    // The codestream's last marker, possibly followed by the padding byte of an even fragment.
    const size_t n = d.size();
    return (n >= 2 && d[n - 2] == 0xFF && d[n - 1] == 0xD9) || (n >= 3 && d[n - 3] == 0xFF && d[n - 2] == 0xD9);
}

} // namespace

TReadStatus ReadJ2KHeader(std::span<const uint8_t> data, TJ2KHeader& h)
{
    std::span<const uint8_t> cs = data;
    if (data.size() >= sizeof kJP2Signature && std::memcmp(data.data(), kJP2Signature, sizeof kJP2Signature) == 0) {
        // Only ever set to true here, as Uniform is only set to false and Subsampled to true
        // further down, so the caller must pass a fresh header. The flag later selects OpenJPEG's
        // JP2 codec, which gets the whole file and not just `cs`.
        h.JP2 = true;
        bool cut = false;
        cs = FindJP2Codestream(data, cut);
        if (cs.empty())
            return cut ? TReadStatus::CutShort : TReadStatus::Corrupt;
    } else if (data.size() < 4) {
        return TReadStatus::CutShort;
    }
    if (cs.size() < 4)
        return TReadStatus::CutShort;
    if (BE16(cs.data()) != 0xFF4F || BE16(cs.data() + 2) != 0xFF51)
        return TReadStatus::Corrupt;
    // Points at the length field of the SIZ segment, just past the two markers. The 38 bytes
    // checked next are its fixed part, that length field included.
    const uint8_t* p = cs.data() + 4;
    const size_t left = cs.size() - 4;
    if (left < 38)
        return TReadStatus::CutShort;
    const unsigned lsiz = BE16(p);
    const uint32_t xsiz = BE32(p + 4), ysiz = BE32(p + 8), xosiz = BE32(p + 12), yosiz = BE32(p + 16);
    const uint32_t xtsiz = BE32(p + 20), ytsiz = BE32(p + 24), xtosiz = BE32(p + 28), ytosiz = BE32(p + 32);
    const unsigned csiz = BE16(p + 36);
    // The segment length must fit the component count exactly, 47 for three components. With the
    // check that follows, this keeps the component loop's reads inside the data.
    if (csiz == 0 || csiz > 16384 || lsiz != 38 + 3 * csiz)
        return TReadStatus::Corrupt;
    if (left < lsiz)
        return TReadStatus::CutShort;
    // The image must have an area, and the first tile must start at or before the image's origin
    // and reach past it. The sums are made in 64 bits so that large offsets don't wrap.
    if (xsiz <= xosiz || ysiz <= yosiz || xtsiz == 0 || ytsiz == 0 || xtosiz > xosiz || ytosiz > yosiz
        || uint64_t(xtosiz) + xtsiz <= xosiz || uint64_t(ytosiz) + ytsiz <= yosiz)
        return TReadStatus::Corrupt;
    h.Width = int64_t(xsiz) - xosiz;
    h.Height = int64_t(ysiz) - yosiz;
    h.Components = static_cast<int>(csiz);
    h.Tiles = ((int64_t(xsiz) - xtosiz + xtsiz - 1) / xtsiz) * ((int64_t(ysiz) - ytosiz + ytsiz - 1) / ytsiz);
    for (unsigned c = 0; c < csiz; ++c) {
        // The top bit gives the sign and the low seven the precision less one: 0x0B is 12 bits
        // unsigned, 0x8F is 16 bits signed.
        const uint8_t ssiz = p[38 + 3 * c];
        const uint8_t dx = p[39 + 3 * c];
        const uint8_t dy = p[40 + 3 * c];
        if (dx == 0 || dy == 0 || (ssiz & 0x7F) > 37)
            return TReadStatus::Corrupt;
        const int precision = (ssiz & 0x7F) + 1;
        const bool isSigned = (ssiz & 0x80) != 0;
        if (c == 0) {
            h.Precision = precision;
            h.Signed = isSigned;
        } else if (precision != h.Precision || isSigned != h.Signed) {
            h.Uniform = false;
        }
        if (dx != 1 || dy != 1)
            h.Subsampled = true;
    }
    return TReadStatus::Done;
}

void DecodeJPEG2000Frame(TDICOMContext& ctx, std::span<const uint8_t> frame)
{
    if (!ctx.Bitmap)
        return;
    TJ2KHeader header;
    const TReadStatus read = ReadJ2KHeader(frame, header);
    if (read != TReadStatus::Done) {
        ctx.SetAborting(read);
        return;
    }
    if ((header.Components != 1 && header.Components != 3) || header.Precision > 16 || !header.Uniform
        || header.Subsampled) {
        ctx.SetStatus(TReadStatus::UnsupportedLayout);
        return;
    }
    if (header.Tiles > 65535) { // a tile index has 16 bits
        ctx.SetAborting(TReadStatus::Corrupt);
        return;
    }
    // Everything OpenJPEG allocates grows with the declared size: refused here, before it has
    // seen a byte. Rows and columns are 16-bit numbers in a data set.
    if (header.Width > 65535 || header.Height > 65535
        || !FitsAllocationLimit(header.Width, header.Height, header.Components, kOpenJPEGBytesPerSample))
        throw EOutOfMemory();
    if (!MatchesDataSet(ctx, header.Width, header.Height, header.Components)) {
        ctx.SetAborting(TReadStatus::Corrupt);
        return;
    }

    const int reduction = PreviewReduction(ctx, static_cast<int>(header.Width), static_cast<int>(header.Height), 32);
    const int64_t pixels = header.Width * header.Height;
    // 512 by 512 is the smallest square that gets threads. hardware_concurrency may return 0 when
    // it can't tell, hence the floor of 1.
    const int threads = pixels >= 512 * 512 ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) : 1;
    TImage image;
    bool ok = Decode(frame, header.JP2, reduction, true, threads, image);
    if (!ok && reduction > 0) // a tile with fewer resolution levels than the main header's
        ok = Decode(frame, header.JP2, 0, false, threads, image);
    if (!ok) {
        ctx.SetAborting(EndsWithEOC(frame) ? TReadStatus::Corrupt : TReadStatus::CutShort);
        return;
    }

    const opj_image_t& im = *image;
    // The loops below index the decoder's components by the header's count, so the two must agree.
    if (im.numcomps != static_cast<uint32_t>(header.Components) || !im.comps) {
        ctx.SetAborting(TReadStatus::Corrupt);
        return;
    }
    TDecodedFrame out;
    // Taken from the decoded image, since a reduction makes it smaller than the header's size.
    out.Width = static_cast<int>(im.comps[0].w);
    out.Height = static_cast<int>(im.comps[0].h);
    out.Components = header.Components;
    out.Precision = header.Precision;
    // Pixel Representation of the data set decides the signedness, not the codestream: some
    // encoders declare unsigned samples for signed data. The codestream's bits are taken as they
    // stand and read in the data set's representation.
    out.Signed = ctx.PixelRepresentation == 1;
    for (int c = 0; c < out.Components; ++c) {
        const opj_image_comp_t& comp = im.comps[c];
        // One sample count serves all components in the copy, so each needs data and the same
        // dimensions.
        if (!comp.data || comp.w != im.comps[0].w || comp.h != im.comps[0].h) {
            ctx.SetAborting(TReadStatus::Corrupt);
            return;
        }
    }
    out.Allocate();
    const size_t n = static_cast<size_t>(out.Width) * static_cast<size_t>(out.Height);
    const int nc = out.Components;
    // The range is the codestream's own: at 12 bits, -2048 to 2047 signed or 0 to 4095 unsigned.
    // Clamping must precede the mask: an overshoot of 4100 becomes 4095, where the mask alone
    // would leave 4. The mask then cuts a negative value to its stored bits, so -1 becomes 0xFFF.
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
            // Offsets are in bytes: with three components the second starts at byte 2 and its next
            // sample is at byte 8. The low byte is stored first.
            uint8_t* dst = out.Samples.data() + 2 * c;
            for (size_t i = 0; i < n; ++i, dst += 2 * nc) {
                const auto v = static_cast<uint16_t>(static_cast<uint32_t>(std::clamp(src[i], lo, hi)) & mask);
                dst[0] = static_cast<uint8_t>(v);
                dst[1] = static_cast<uint8_t>(v >> 8);
            }
        }
    }
    // The mask has cleared the bits above the precision, so this has to follow the copy: until
    // then a 12-bit 0xFFF reads as 4095 in its 16-bit word, not -1.
    if (out.Signed)
        out.SignExtend();
    image.reset(); // OpenJPEG's copy is not needed while the buffer is mapped
    if (nc == 3) {
        // The decoder has undone the colour transform: the samples are red, green and blue.
        const std::string& pi = ctx.PhotometricInterpretation;
        // Other interpretations leave Photometric as it was.
        if (pi.starts_with("YBR_RCT") || pi.starts_with("YBR_ICT"))
            out.Photometric = "RGB";
    }
    DeliverDecodedFrame(ctx, out);
}

} // namespace calyxa

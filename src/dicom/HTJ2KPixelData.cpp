#include "HTJ2KPixelData.h"

#include "Errors.h"
#include "TDecodedFrame.h"
#include "ChildProcessCall.h"
#include "TJ2KHeader.h"

#include <openjph/ojph_arch.h>
#include <openjph/ojph_codestream.h>
#include <openjph/ojph_file.h>
#include <openjph/ojph_mem.h>
#include <openjph/ojph_message.h>
#include <openjph/ojph_params.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace calyxa {

namespace {

// OpenJPH reports through process-wide handlers: its default error handler prints the message and
// throws, the others print. Ours print nothing; an error throws TOpenJPHError, which ends the
// child process's decode (DecodeHTJ2KFrame). OpenJPH does not go on after an error, so the handler
// must throw.
struct TOpenJPHError : std::runtime_error {
    TOpenJPHError() : std::runtime_error("OpenJPH refused the codestream") {}
};

class TQuietInfo : public ojph::message_info {
public:
    void operator()(int, const char*, int, const char*, ...) override {}
};
class TQuietWarning : public ojph::message_warning {
public:
    void operator()(int, const char*, int, const char*, ...) override {}
};
class TThrowingError : public ojph::message_error {
public:
    void operator()(int, const char*, int, const char*, ...) override { throw TOpenJPHError(); }
};

void QuietOpenJPH()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static TQuietInfo info;
        static TQuietWarning warning;
        static TThrowingError error;
        ojph::configure_info(&info);
        ojph::configure_warning(&warning);
        ojph::configure_error(&error);
    });
}

uint16_t BE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

bool EndsWithEOC(std::span<const uint8_t> d)
{
    // The codestream's last marker, possibly followed by the padding byte of an even fragment.
    const size_t n = d.size();
    return (n >= 2 && d[n - 2] == 0xFF && d[n - 1] == 0xD9) || (n >= 3 && d[n - 3] == 0xFF && d[n - 2] == 0xD9);
}

// The coding style (COD) and quantization (QCD) segments of the main header, checked against each
// other before OpenJPH reads them: it takes their values on trust (a QCD with fewer subbands than
// COD's decompositions ends the process in one of its assertions). The main header is walked from
// SIZ to the first tile-part (SOT), each segment's length checked. Done, CutShort when the data
// ends first, Corrupt for a segment out of range, a missing or repeated COD or QCD, or a component's
// own coding or quantization (COC, QCC), which OpenJPH 0.9 does not take.
TReadStatus CheckMainHeader(std::span<const uint8_t> cs, int components, size_t& tileParts)
{
    size_t at = 2; // after SOC
    int decompositions = -1;
    bool reversible = false;
    std::span<const uint8_t> qcd;
    while (true) {
        if (cs.size() - at < 4)
            return TReadStatus::CutShort;
        const uint16_t marker = BE16(cs.data() + at);
        if (marker == 0xFF90) // SOT: the main header ends
            break;
        if ((marker & 0xFF00) != 0xFF00)
            return TReadStatus::Corrupt;
        const size_t length = BE16(cs.data() + at + 2);
        if (length < 2)
            return TReadStatus::Corrupt;
        if (cs.size() - at - 2 < length)
            return TReadStatus::CutShort;
        const std::span<const uint8_t> body = cs.subspan(at + 4, length - 2);
        switch (marker) {
        case 0xFF52: { // COD
            if (decompositions >= 0 || body.size() < 10)
                return TReadStatus::Corrupt;
            const uint8_t scod = body[0];
            const int layers = BE16(body.data() + 2);
            const uint8_t mct = body[4];
            decompositions = body[5];
            const int xcb = body[6] + 2, ycb = body[7] + 2;
            reversible = body[9] == 1;
            const size_t precincts = (scod & 0x01) ? static_cast<size_t>(decompositions) + 1 : 0;
            if ((scod & ~0x07) != 0 || body[1] > 4 || layers == 0 || mct > 1 || (mct == 1 && components < 3)
                || decompositions > 32 || xcb > 10 || ycb > 10 || xcb + ycb > 12 || body[9] > 1
                || body.size() != 10 + precincts)
                return TReadStatus::Corrupt;
            break;
        }
        case 0xFF5C: // QCD
            if (!qcd.empty() || body.empty())
                return TReadStatus::Corrupt;
            qcd = body;
            break;
        case 0xFF53: // COC
        case 0xFF5D: // QCC
            return TReadStatus::Corrupt;
        default:
            break;
        }
        at += 2 + length;
    }
    if (decompositions < 0 || qcd.empty())
        return TReadStatus::Corrupt;
    // One step size for each subband (3 a decomposition and the lowest), or one to derive them all.
    const size_t subbands = 3 * static_cast<size_t>(decompositions) + 1;
    const int style = qcd[0] & 0x1F;
    const size_t values = qcd.size() - 1;
    const bool fits = (style == 0 && values == subbands) || (style == 1 && values == 2)
                      || (style == 2 && values == 2 * subbands);
    if (!fits || (reversible && style != 0) || (!reversible && style == 0))
        return TReadStatus::Corrupt;
    tileParts = at;
    return TReadStatus::Done;
}

// The tile-parts from the first SOT on, each of the length its SOT gives (Psot; 0: up to the end
// marker), of a tile the main header declares, the last followed by EOC (and perhaps the padding
// byte of an even fragment). OpenJPH reads a tile-part that runs past the data as far as there is
// data; here it is CutShort, as is a codestream without its end marker.
TReadStatus CheckTileParts(std::span<const uint8_t> cs, size_t at, int64_t tiles)
{
    while (true) {
        const size_t left = cs.size() - at;
        if (left < 2)
            return TReadStatus::CutShort;
        const uint16_t marker = BE16(cs.data() + at);
        if (marker == 0xFFD9) // EOC
            return left <= 3 ? TReadStatus::Done : TReadStatus::Corrupt;
        if (marker != 0xFF90)
            return TReadStatus::Corrupt;
        if (left < 12)
            return TReadStatus::CutShort;
        const uint16_t lsot = BE16(cs.data() + at + 2);
        const uint16_t isot = BE16(cs.data() + at + 4);
        const uint32_t psot = (uint32_t(cs[at + 6]) << 24) | (uint32_t(cs[at + 7]) << 16) | (uint32_t(cs[at + 8]) << 8)
                              | uint32_t(cs[at + 9]);
        if (lsot != 10 || isot >= tiles || (psot != 0 && psot < 14))
            return TReadStatus::Corrupt;
        if (psot == 0) // the last tile-part, up to EOC
            return EndsWithEOC(cs) ? TReadStatus::Done : TReadStatus::CutShort;
        if (psot > left)
            return TReadStatus::CutShort;
        at += psot;
    }
}

// One line of one component from OpenJPH into the frame's interleaved samples, each clamped to the
// codestream's range and kept in its precision's bits (a signed sample as two's complement, widened
// by SignExtend afterwards).
void StoreLine(const ojph::line_buf& line, const TDecodedFrame& out, uint8_t* samples, int component, int y,
               int32_t lo, int32_t hi, uint32_t mask)
{
    const size_t width = static_cast<size_t>(out.Width);
    const size_t nc = static_cast<size_t>(out.Components);
    const ojph::si32* src = line.i32;
    if (out.SampleBytes() == 1) {
        uint8_t* dst = samples + (static_cast<size_t>(y) * width) * nc + static_cast<size_t>(component);
        for (size_t x = 0; x < width; ++x, dst += nc)
            *dst = static_cast<uint8_t>(static_cast<uint32_t>(std::clamp<int32_t>(src[x], lo, hi)) & mask);
    } else {
        uint8_t* dst = samples + 2 * ((static_cast<size_t>(y) * width) * nc + static_cast<size_t>(component));
        for (size_t x = 0; x < width; ++x, dst += 2 * nc) {
            const auto v = static_cast<uint16_t>(static_cast<uint32_t>(std::clamp<int32_t>(src[x], lo, hi)) & mask);
            dst[0] = static_cast<uint8_t>(v);
            dst[1] = static_cast<uint8_t>(v >> 8);
        }
    }
}

// The decode itself, into `samples` (room for the frame at full size); out.Width and out.Height
// become the size decoded. OpenJPH's errors arrive as exceptions. False: the codestream
// contradicts what its main header declared (checked before).
bool Decode(std::span<const uint8_t> data, const TJ2KHeader& header, int reduction, TDecodedFrame& out,
            std::span<uint8_t> samples)
{
    ojph::mem_infile file;
    file.open(data.data(), data.size());
    ojph::codestream codestream;
    codestream.read_headers(&file);
    ojph::param_siz siz = codestream.access_siz();
    if (siz.get_num_components() != static_cast<ojph::ui32>(header.Components))
        return false;
    const ojph::point extent = siz.get_image_extent();
    const ojph::point offset = siz.get_image_offset();
    if (int64_t(extent.x) - offset.x != header.Width || int64_t(extent.y) - offset.y != header.Height)
        return false;
    if (reduction > 0) {
        const auto levels = static_cast<int>(codestream.access_cod().get_num_decompositions());
        const auto skip = static_cast<ojph::ui32>(std::min(reduction, levels));
        if (skip > 0)
            codestream.restrict_input_resolution(skip, skip);
    }
    codestream.create();

    out.Width = static_cast<int>(siz.get_recon_width(0));
    out.Height = static_cast<int>(siz.get_recon_height(0));
    for (int c = 1; c < header.Components; ++c) {
        const auto ui = static_cast<ojph::ui32>(c);
        if (siz.get_recon_width(ui) != siz.get_recon_width(0) || siz.get_recon_height(ui) != siz.get_recon_height(0))
            return false;
    }
    if (out.Width <= 0 || out.Height <= 0 || out.Width > header.Width || out.Height > header.Height
        || samples.size() < static_cast<size_t>(out.Width) * static_cast<size_t>(out.Height)
                                * static_cast<size_t>(out.Components * out.SampleBytes()))
        return false;

    const int32_t lo = header.Signed ? -(1 << (header.Precision - 1)) : 0;
    const int32_t hi = header.Signed ? (1 << (header.Precision - 1)) - 1 : (1 << header.Precision) - 1;
    const uint32_t mask = (1u << header.Precision) - 1;
    // The lines arrive a component at a time (planar) or a line of each component in turn.
    auto pull = [&](int component, int y) {
        ojph::ui32 got = 0;
        const ojph::line_buf* line = codestream.pull(got);
        if (!line || got != static_cast<ojph::ui32>(component) || !line->i32
            || line->size < static_cast<size_t>(out.Width))
            return false;
        StoreLine(*line, out, samples.data(), component, y, lo, hi, mask);
        return true;
    };
    if (codestream.is_planar()) {
        for (int c = 0; c < header.Components; ++c)
            for (int y = 0; y < out.Height; ++y)
                if (!pull(c, y))
                    return false;
    } else {
        for (int y = 0; y < out.Height; ++y)
            for (int c = 0; c < header.Components; ++c)
                if (!pull(c, y))
                    return false;
    }
    codestream.close();
    return true;
}

} // namespace

void DecodeHTJ2KFrame(TDICOMContext& ctx, std::span<const uint8_t> frame)
{
    if (!ctx.Bitmap)
        return;
    TJ2KHeader header;
    const TReadStatus read = ReadJ2KHeader(frame, header);
    if (read != TReadStatus::Done) {
        ctx.SetAborting(read);
        return;
    }
    // The frame is a bare codestream (PS3.5 8.2.14); OpenJPH reads no JP2 or JPH boxes.
    if (header.JP2 || (header.Components != 1 && header.Components != 3) || header.Precision > 16
        || !header.Uniform || header.Subsampled) {
        ctx.SetStatus(TReadStatus::UnsupportedLayout);
        return;
    }
    if (header.Tiles > 65535) { // a tile index has 16 bits
        ctx.SetAborting(TReadStatus::Corrupt);
        return;
    }
    // OpenJPH's own memory (line buffers, code-block work areas) is small beside the frame's; the
    // decoded samples bound the allocation. Rows and columns are 16-bit numbers in a data set.
    if (header.Width > 65535 || header.Height > 65535
        || !FitsAllocationLimit(header.Width, header.Height, header.Components, 4))
        throw EOutOfMemory();
    if (!MatchesDataSet(ctx, header.Width, header.Height, header.Components)) {
        ctx.SetAborting(TReadStatus::Corrupt);
        return;
    }
    size_t tileParts = 0;
    TReadStatus coding = CheckMainHeader(frame, header.Components, tileParts);
    if (coding == TReadStatus::Done)
        coding = CheckTileParts(frame, tileParts, header.Tiles);
    if (coding != TReadStatus::Done) {
        ctx.SetAborting(coding);
        return;
    }

    QuietOpenJPH();
    TDecodedFrame out;
    out.Components = header.Components;
    out.Precision = header.Precision;
    // Pixel Representation of the data set decides the signedness, not the codestream: the
    // codestream's bits are taken as they stand and read in the data set's representation.
    out.Signed = ctx.PixelRepresentation == 1;
    const int reduction =
        PreviewReduction(ctx, static_cast<int>(header.Width), static_cast<int>(header.Height), 32);
    // OpenJPH 0.9 (Debian 12's) does not hold its ground against every hostile codestream: some of
    // its assertions check coded data (and abort), and a code block that claims more bytes than
    // the codestream holds makes it write past a buffer. So it decodes in a child process, into
    // shared memory: the frame's width and height (4 bytes each), then its samples. A child that
    // ends any other way than with its frame means a corrupt codestream.
    const size_t frameBytes = static_cast<size_t>(header.Width) * static_cast<size_t>(header.Height)
                              * static_cast<size_t>(header.Components) * static_cast<size_t>(out.SampleBytes());
    const auto work = [&](std::span<uint8_t> output) -> int64_t {
        TDecodedFrame local = out;
        if (output.size() < 8 || !Decode(frame, header, reduction, local, output.subspan(8)))
            return -1;
        const uint32_t size[2] = {static_cast<uint32_t>(local.Width), static_cast<uint32_t>(local.Height)};
        std::memcpy(output.data(), size, 8);
        return static_cast<int64_t>(8 + static_cast<size_t>(local.Width) * static_cast<size_t>(local.Height)
                                            * static_cast<size_t>(local.Components * local.SampleBytes()));
    };
    bool taken = false;
    const auto take = [&](std::span<const uint8_t> result) {
        uint32_t size[2] = {0, 0};
        if (result.size() < 8)
            return;
        std::memcpy(size, result.data(), 8);
        if (size[0] == 0 || size[1] == 0 || size[0] > header.Width || size[1] > header.Height
            || result.size() - 8 != size_t(size[0]) * size[1] * static_cast<size_t>(out.Components * out.SampleBytes()))
            return;
        out.Width = static_cast<int>(size[0]);
        out.Height = static_cast<int>(size[1]);
        out.Allocate();
        std::memcpy(out.Samples.data(), result.data() + 8, out.Samples.size());
        taken = true;
    };
    // The time limit is far beyond any frame the allocation limit lets through (OpenJPH decodes a
    // 2048 x 2048 frame in about 0.1 s): only a child that hangs meets it.
    switch (RunInChildProcess(8 + frameBytes, work, take, 30'000)) {
    case TChildOutcome::NoProcess:
        throw EOutOfMemory();
    case TChildOutcome::Failed:
        ctx.SetAborting(TReadStatus::Corrupt);
        return;
    case TChildOutcome::Done:
        break;
    }
    if (!taken) {
        ctx.SetAborting(TReadStatus::Corrupt);
        return;
    }
    if (out.Signed)
        out.SignExtend();
    if (out.Components == 3) {
        // The decoder has undone the colour transform: the samples are red, green and blue.
        const std::string& pi = ctx.PhotometricInterpretation;
        if (pi.starts_with("YBR_RCT") || pi.starts_with("YBR_ICT"))
            out.Photometric = "RGB";
    }
    DeliverDecodedFrame(ctx, out);
}

} // namespace calyxa

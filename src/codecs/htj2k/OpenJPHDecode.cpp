#include "OpenJPHDecode.h"

#include <openjph/ojph_arch.h>
#include <openjph/ojph_codestream.h>
#include <openjph/ojph_file.h>
#include <openjph/ojph_mem.h>
#include <openjph/ojph_message.h>
#include <openjph/ojph_params.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace calyxa {

namespace {

// OpenJPH reports through process-wide handlers: its default error handler prints the message and
// throws, the others print. Ours print nothing; an error throws TOpenJPHError, which ends the
// decode (DecodeWithOpenJPH). OpenJPH does not go on after an error, so the handler must throw.
struct TOpenJPHError : std::runtime_error {
    TOpenJPHError() : std::runtime_error("OpenJPH refused the codestream") { }
};

class TQuietInfo : public ojph::message_info {
public:
    void operator()(int, const char*, int, const char*, ...) override { }
};
class TQuietWarning : public ojph::message_warning {
public:
    void operator()(int, const char*, int, const char*, ...) override { }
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

// Where the decoded lines go: the frame's interleaved samples at the size decoded.
struct TSampleTarget {
    uint8_t* Samples = nullptr;
    size_t Width = 0;
    size_t Components = 1;
    int SampleBytes = 1;
    int32_t Lo = 0; // the codestream's range
    int32_t Hi = 0;
    uint32_t Mask = 0; // the precision's bits
};

// One line of one component from OpenJPH into the frame's interleaved samples, each clamped to the
// codestream's range and kept in its precision's bits (a signed sample as two's complement, widened
// by the caller afterwards). A single component of 16-bit words, the common case of a CT or MR
// frame, is stored as words in one pass the compiler vectorises.
void StoreLine(const ojph::si32* src, const TSampleTarget& t, size_t component, size_t y)
{
    const size_t width = t.Width;
    const size_t nc = t.Components;
    if (t.SampleBytes == 1) {
        uint8_t* dst = t.Samples + (y * width) * nc + component;
        for (size_t x = 0; x < width; ++x, dst += nc)
            *dst = static_cast<uint8_t>(static_cast<uint32_t>(std::clamp<int32_t>(src[x], t.Lo, t.Hi)) & t.Mask);
        return;
    }
    if constexpr (std::endian::native == std::endian::little) {
        if (nc == 1) {
            // The samples start 8 bytes into a page-aligned block: 2-byte words are aligned.
            auto* dst = reinterpret_cast<uint16_t*>(t.Samples + 2 * y * width);
            const int32_t lo = t.Lo, hi = t.Hi;
            const uint32_t mask = t.Mask;
            for (size_t x = 0; x < width; ++x) {
                const int32_t v = src[x] < lo ? lo : (src[x] > hi ? hi : src[x]);
                dst[x] = static_cast<uint16_t>(static_cast<uint32_t>(v) & mask);
            }
            return;
        }
    }
    uint8_t* dst = t.Samples + 2 * ((y * width) * nc + component);
    for (size_t x = 0; x < width; ++x, dst += 2 * nc) {
        const auto v = static_cast<uint16_t>(static_cast<uint32_t>(std::clamp<int32_t>(src[x], t.Lo, t.Hi)) & t.Mask);
        dst[0] = static_cast<uint8_t>(v);
        dst[1] = static_cast<uint8_t>(v >> 8);
    }
}

// The decode itself, into `samples`; width and height become the size decoded. OpenJPH's errors
// arrive as exceptions. False: the codestream contradicts what its main header declared (checked
// before), or the size decoded does not fit `samples`.
bool Decode(std::span<const uint8_t> data, const THTJ2KJob& job, std::span<uint8_t> samples, int& width, int& height)
{
    ojph::mem_infile file;
    file.open(data.data(), data.size());
    ojph::codestream codestream;
    codestream.read_headers(&file);
    ojph::param_siz siz = codestream.access_siz();
    if (siz.get_num_components() != static_cast<ojph::ui32>(job.Components))
        return false;
    const ojph::point extent = siz.get_image_extent();
    const ojph::point offset = siz.get_image_offset();
    if (int64_t(extent.x) - offset.x != job.Width || int64_t(extent.y) - offset.y != job.Height)
        return false;
    if (job.Reduction > 0) {
        const auto levels = static_cast<int>(codestream.access_cod().get_num_decompositions());
        const auto skip = static_cast<ojph::ui32>(std::min<int>(job.Reduction, levels));
        if (skip > 0)
            codestream.restrict_input_resolution(skip, skip);
    }
    codestream.create();

    width = static_cast<int>(siz.get_recon_width(0));
    height = static_cast<int>(siz.get_recon_height(0));
    for (int c = 1; c < job.Components; ++c) {
        const auto ui = static_cast<ojph::ui32>(c);
        if (siz.get_recon_width(ui) != siz.get_recon_width(0) || siz.get_recon_height(ui) != siz.get_recon_height(0))
            return false;
    }
    if (width <= 0 || height <= 0 || width > job.Width || height > job.Height
        || samples.size() < static_cast<size_t>(width) * static_cast<size_t>(height)
                * static_cast<size_t>(job.Components * job.SampleBytes()))
        return false;

    TSampleTarget target;
    target.Samples = samples.data();
    target.Width = static_cast<size_t>(width);
    target.Components = static_cast<size_t>(job.Components);
    target.SampleBytes = job.SampleBytes();
    target.Lo = job.Signed ? -(1 << (job.Precision - 1)) : 0;
    target.Hi = job.Signed ? (1 << (job.Precision - 1)) - 1 : (1 << job.Precision) - 1;
    target.Mask = (1u << job.Precision) - 1;
    // The lines arrive a component at a time (planar) or a line of each component in turn.
    auto pull = [&](int component, int y) {
        ojph::ui32 got = 0;
        const ojph::line_buf* line = codestream.pull(got);
        if (!line || got != static_cast<ojph::ui32>(component) || !line->i32 || line->size < target.Width)
            return false;
        StoreLine(line->i32, target, static_cast<size_t>(component), static_cast<size_t>(y));
        return true;
    };
    if (codestream.is_planar()) {
        for (int c = 0; c < job.Components; ++c)
            for (int y = 0; y < height; ++y)
                if (!pull(c, y))
                    return false;
    } else {
        for (int y = 0; y < height; ++y)
            for (int c = 0; c < job.Components; ++c)
                if (!pull(c, y))
                    return false;
    }
    codestream.close();
    return true;
}

} // namespace

int64_t DecodeWithOpenJPH(std::span<const uint8_t> codestream, const THTJ2KJob& job, std::span<uint8_t> output)
{
    if (job.Width <= 0 || job.Height <= 0 || job.Components <= 0 || job.Precision < 1 || job.Precision > 16
        || output.size() < 8)
        return -1;
    QuietOpenJPH();
    int width = 0, height = 0;
    try {
        if (!Decode(codestream, job, output.subspan(8), width, height))
            return -1;
    } catch (...) {
        return -1;
    }
    const uint32_t size[2] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    std::memcpy(output.data(), size, 8);
    return static_cast<int64_t>(8
                                + static_cast<size_t>(width) * static_cast<size_t>(height)
                                    * static_cast<size_t>(job.Components * job.SampleBytes()));
}

} // namespace calyxa

#include "JPEGLSCodec.h"

#include "Errors.h"

#include <charls/charls.h>

#include <vector>

namespace calyxa {

namespace {

// Out of memory is not a status: the caller raises EOutOfMemory for it.
bool OutOfMemory(charls::jpegls_errc e) { return e == charls::jpegls_errc::not_enough_memory; }

TCodecStatus StatusOf(charls::jpegls_errc e)
{
    using charls::jpegls_errc;
    switch (e) {
    case jpegls_errc::source_buffer_too_small:
    case jpegls_errc::end_of_image_marker_not_found: return TCodecStatus::CutShort;
    default: return TCodecStatus::Corrupt;
    }
}

bool EndsWithEOI(std::span<const uint8_t> d)
{
    const size_t n = d.size();
    return (n >= 2 && d[n - 2] == 0xFF && d[n - 1] == 0xD9) || (n >= 3 && d[n - 3] == 0xFF && d[n - 2] == 0xD9);
}

} // namespace

TCodecStatus DecodeJPEGLSFrame(std::span<const uint8_t> frame, const TFrameDescription& description, TDecodedFrame& out)
{
    // CharLS 2.4.1 never returns from a scan whose data simply stops (no marker after it): it
    // always gets an end-of-image marker after the frame's bytes, where it stops reading.
    const bool complete = EndsWithEOI(frame);
    std::vector<uint8_t> data;
    data.reserve(frame.size() + 2);
    data.assign(frame.begin(), frame.end());
    data.push_back(0xFF);
    data.push_back(0xD9);
    try {
        charls::jpegls_decoder decoder;
        decoder.source(data.data(), data.size());
        decoder.read_header();
        const charls::frame_info info = decoder.frame_info();
        if ((info.component_count != 1 && info.component_count != 3) || info.bits_per_sample < 2
            || info.bits_per_sample > 16) {
            return TCodecStatus::UnsupportedLayout;
        }
        if (!description.Matches(info.width, info.height, info.component_count))
            return TCodecStatus::Corrupt;
        out.Width = static_cast<int>(info.width);
        out.Height = static_cast<int>(info.height);
        out.Components = info.component_count;
        out.Precision = info.bits_per_sample;
        out.Signed = description.PixelRepresentation == 1;
        out.Allocate(); // refuses a size above the allocation limit before CharLS works on it
        if (out.Components == 3 && decoder.interleave_mode() == charls::interleave_mode::none) {
            // Planes, one component after the other: interleaved by pixel for the native layout.
            std::vector<uint8_t> planes(out.Samples.size());
            decoder.decode(planes.data(), planes.size());
            const size_t n = static_cast<size_t>(out.Width) * static_cast<size_t>(out.Height);
            const size_t b = static_cast<size_t>(out.SampleBytes());
            for (size_t c = 0; c < 3; ++c)
                for (size_t i = 0; i < n; ++i)
                    for (size_t k = 0; k < b; ++k)
                        out.Samples[(3 * i + c) * b + k] = planes[(c * n + i) * b + k];
        } else {
            decoder.decode(out.Samples.data(), out.Samples.size());
        }
    } catch (const charls::jpegls_error& e) {
        const auto code = static_cast<charls::jpegls_errc>(e.code().value());
        if (OutOfMemory(code))
            throw EOutOfMemory();
        return complete ? StatusOf(code) : TCodecStatus::CutShort;
    }
    if (out.Signed && out.SampleBytes() == 2)
        out.SignExtend();
    return TCodecStatus::Done;
}

} // namespace calyxa

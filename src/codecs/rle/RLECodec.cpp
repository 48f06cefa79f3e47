#include "RLECodec.h"

#include "ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace calyxa {

namespace {

constexpr size_t kHeaderBytes = 64; // the segment count and fifteen offsets (PS3.5 G.5)
constexpr int kMaxSegments = 15;

// Bits Allocated as the reader takes it: when the data set gives none, the smallest word that holds
// Bits Stored.
int AllocatedBits(const TFrameDescription& d)
{
    if (d.BitsAllocated != 0)
        return d.BitsAllocated;
    return d.BitsStored <= 8 ? 8 : d.BitsStored <= 16 ? 16 : 32;
}

} // namespace

TRLERuns DecodeRLESegment(std::span<const uint8_t> data, std::span<uint8_t> out, int64_t n)
{
    TRLERuns r;
    const uint8_t* p = data.data();
    const uint8_t* const end = p + data.size();
    uint8_t* const o = out.data();
    const auto cap = static_cast<int64_t>(out.size());
    int64_t count = 0;
    int64_t written = 0;
    while (count < n && p < end) {
        const auto k = static_cast<int8_t>(*p++);
        if (k >= 0) {
            // k + 1 bytes as they are; at the end of the data only those that are there.
            const int64_t len = k + 1;
            const int64_t there = std::min<int64_t>(len, end - p);
            if (count < cap)
                std::memcpy(o + count, p, static_cast<size_t>(std::min(there, cap - count)));
            p += there;
            written = count + there;
            count += len;
        } else if (k != -128) {
            // The next byte 1 - k times.
            if (p >= end)
                break;
            const int64_t len = 1 - k;
            const uint8_t v = *p++;
            if (count < cap)
                std::memset(o + count, v, static_cast<size_t>(std::min(len, cap - count)));
            count += len;
            written = count;
        }
        // -128: no operation.
    }
    r.Written = std::min(written, cap);
    r.Used = static_cast<size_t>(p - data.data());
    return r;
}

TCodecStatus DecodeRLEFrame(std::span<const uint8_t> frame, const TFrameDescription& description, TDecodedFrame& out)
{
    const int allocated = AllocatedBits(description);
    const int spp = description.SamplesPerPixel;
    if ((allocated != 8 && allocated != 16 && allocated != 32) || description.BitsStored < 0
        || description.BitsStored > allocated || (spp != 1 && spp != 3)) {
        return TCodecStatus::UnsupportedLayout;
    }
    const int planes = spp * allocated / 8;
    if (planes > kMaxSegments)
        return TCodecStatus::UnsupportedLayout;
    out.Width = std::max(description.Columns, 0);
    out.Height = std::max(description.Rows, 0);
    out.Components = spp;
    out.Precision = allocated;
    out.Signed = description.PixelRepresentation == 1;
    out.BytePlanes = true;
    const size_t pixels = static_cast<size_t>(out.Width) * static_cast<size_t>(out.Height);
    out.Allocate(); // one plane for each byte of each sample: every byte is written below
    if (pixels == 0)
        return TCodecStatus::Done;

    // The header: the segment count and the offset of each segment from the frame's first byte
    // (PS3.5 G.3.1). The count is not needed: a segment the header does not place (offset 0, or any
    // offset inside the header itself) decodes as zeros.
    uint8_t header[kHeaderBytes] = {};
    if (!frame.empty())
        std::memcpy(header, frame.data(), std::min(frame.size(), kHeaderBytes));
    for (int i = 0; i < planes; ++i) {
        uint8_t* plane = out.Samples.data() + static_cast<size_t>(i) * pixels;
        const uint32_t offset = LoadLE32(header + 4 + 4 * i);
        int64_t written = 0;
        if (offset >= kHeaderBytes && offset < frame.size())
            written = DecodeRLESegment(frame.subspan(offset), std::span<uint8_t>(plane, pixels),
                                       static_cast<int64_t>(pixels))
                          .Written;
        std::memset(plane + written, 0, pixels - static_cast<size_t>(written));
    }
    return TCodecStatus::Done;
}

} // namespace calyxa

/*
 * Reads a lossless JPEG stream into memory, cut to the bytes that arrived, and returns the buffer
 * decoder's answer.
 */
#include "LosslessJPEG.h"

namespace calyxa {

bool DecodeLosslessJPEG(TStream& stream, std::span<uint16_t> out16, std::span<uint8_t> out8, int64_t count,
                        const TLosslessFrameShape* expected)
{
    // Also stops a negative count before it is cast to size_t.
    if (count < 32)
        return false;
    std::vector<uint8_t> data(static_cast<size_t>(count));
    // A negative Read result counts as no bytes.
    data.resize(static_cast<size_t>(std::max<int64_t>(stream.Read(data.data(), count), 0)));
    return DecodeLosslessJPEGBuffer(data, out16, out8, expected);
}

bool DecodeLosslessJPEGBuffer(std::vector<uint8_t>&, std::span<uint16_t>, std::span<uint8_t>,
                              const TLosslessFrameShape*)
{
    return false; // not written yet
}

} // namespace calyxa

// The lossless JPEG decoder on its own: DecodeLosslessJPEGBuffer or DecodeLosslessJPEG (over a
// stream, with the whole or a shorter count), with the 8-bit buffer, the 16-bit buffer, both or
// none, each sized exactly for the frame shape of the header, with or without that shape expected.
#include "FuzzSupport.h"
#include "LosslessJPEG.h"
#include "TMemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

using namespace calyxa;
using calyxa::fuzz::LosslessHeader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < LosslessHeader::kSize)
        return 0;
    const LosslessHeader h = LosslessHeader::Read(data);
    const size_t samples = size_t{h.Width} * h.Height * h.Components;
    if (samples > fuzz::kMaxFuzzPixels)
        return 0; // big frames only cost time; the caller sizes and limits the buffers
    // Exactly sized heap blocks: a write one past them is caught.
    std::unique_ptr<uint8_t[]> buf8((h.Mode & LosslessHeader::kOut8) ? new uint8_t[samples] : nullptr);
    std::unique_ptr<uint16_t[]> buf16((h.Mode & LosslessHeader::kOut16) ? new uint16_t[samples] : nullptr);
    const std::span<uint8_t> out8 = buf8 ? std::span<uint8_t>(buf8.get(), samples) : std::span<uint8_t>{};
    const std::span<uint16_t> out16 = buf16 ? std::span<uint16_t>(buf16.get(), samples) : std::span<uint16_t>{};
    const TLosslessFrameShape shape{h.Width, h.Height, h.Components};
    const TLosslessFrameShape* expected = (h.Mode & LosslessHeader::kExpected) ? &shape : nullptr;

    const uint8_t* jpeg = data + LosslessHeader::kSize;
    const size_t length = size - LosslessHeader::kSize;
    fuzz::Outcome([&] {
        if (h.Mode & LosslessHeader::kStreamApi) {
            TMemoryStream stream(std::span<const uint8_t>(jpeg, length));
            const auto all = static_cast<int64_t>(length);
            const int64_t count = (h.Mode & LosslessHeader::kShortCount) ? all / 2 : all;
            DecodeLosslessJPEG(stream, out16, out8, count, expected);
            // A count of 32 or more is read whole; a smaller one reads nothing.
            if (stream.Position() != (count >= 32 ? count : 0))
                __builtin_trap();
        } else {
            std::vector<uint8_t> bytes(jpeg, jpeg + length);
            DecodeLosslessJPEGBuffer(bytes, out16, out8, expected);
        }
    });
    return 0;
}

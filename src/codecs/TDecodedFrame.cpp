/*
 * Finds room for a decoded frame's samples and widens narrow signed samples in place. Allocate
 * works from the layout fields, so they must be set first; SignExtend comes after the samples are
 * written.
 */
#include "TDecodedFrame.h"

#include "Errors.h"
#include "TIEBitmap.h"

namespace calyxa {

namespace {

template <typename T>
void SignExtendWords(T* p, size_t n, int bits)
{
    const uint32_t mask = (1u << bits) - 1;
    const uint32_t sign = 1u << (bits - 1);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t u = p[i] & mask;
        // With 12 bits, 0xFFF turns into 0x7FF by the xor and wraps below zero by the subtraction,
        // stored as 0xFFFF (-1); 0x7FF comes back unchanged.
        p[i] = static_cast<T>((u ^ sign) - sign);
    }
}

} // namespace

bool FitsAllocationLimit(int64_t width, int64_t height, int64_t components, int64_t bytesPerSample)
{
    if (width <= 0 || height <= 0 || components <= 0 || bytesPerSample <= 0)
        return true; // nothing to allocate
    // Floating point, because a product of four 64-bit factors could overflow an integer.
    const long double bytes = static_cast<long double>(width) * static_cast<long double>(height)
        * static_cast<long double>(components) * static_cast<long double>(bytesPerSample);
    return bytes <= static_cast<long double>(TIEBitmap::AllocationLimit());
}

void SignExtendSamples(std::span<uint8_t> samples, int sampleBytes, int bits)
{
    // Also keeps the shifts in SignExtendWords within range.
    if (bits < 1 || (sampleBytes != 1 && sampleBytes != 2) || bits >= 8 * sampleBytes)
        return;
    if (sampleBytes == 1)
        SignExtendWords(samples.data(), samples.size(), bits);
    else
        SignExtendWords(reinterpret_cast<uint16_t*>(samples.data()), samples.size() / 2, bits);
}

size_t TDecodedFrame::ByteCount() const
{
    if (Width <= 0 || Height <= 0 || Components <= 0)
        return 0;
    return static_cast<size_t>(Width) * static_cast<size_t>(Height) * static_cast<size_t>(Components)
        * static_cast<size_t>(SampleBytes());
}

void TDecodedFrame::Allocate()
{
    // Comes before ByteCount, whose size_t product could wrap for huge dimensions.
    if (!FitsAllocationLimit(Width, Height, Components, SampleBytes()))
        throw EOutOfMemory();
    const size_t bytes = ByteCount();
    fLent = false;
    if (Lender && bytes > 0) {
        const std::span<uint8_t> lent = Lender->Lend(*this);
        // A span of any other size, an empty one included, counts as no loan.
        if (lent.size() == bytes) {
            fOwn.reset();
            Samples = lent;
            fLent = true;
            return;
        }
    }
    // Megabytes of it are mapped with huge pages (TScratchBlock): few page faults.
    fOwn = TScratchBlock(bytes);
    Samples = std::span<uint8_t>(fOwn.get(), bytes);
}

void TDecodedFrame::SignExtend()
{
    // A precision of 16 gets through here, but SignExtendSamples leaves it unchanged.
    if (SampleBytes() == 2)
        SignExtendSamples(Samples, 2, Precision);
}

} // namespace calyxa

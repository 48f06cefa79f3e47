/*
 * Decodes one JPEG XL image with libjxl in a single pass over a complete buffer. The decoder is
 * driven by events: the basic info settles layout, limits and the sample buffer, the request for
 * an output buffer hands that buffer over, and the full image event ends the loop. Samples are
 * then brought back to the image's own depth, sign-extended if need be, and delivered. Decoder and
 * thread runner draw their memory from one shared budget, whose refusals turn a failed decode into
 * an out-of-memory error.
 */
#include "JPEGXLPixelData.h"

#include "Errors.h"
#include "TDecodedFrame.h"

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

namespace calyxa {

namespace {

// libjxl's allocations, counted against a budget; one past it is refused (libjxl then fails)
// and remembered, so that the decode reports TooLarge rather than a damaged stream. libjxl's
// threads allocate too: the count is atomic.
struct TBudget {
    std::atomic<size_t> Used{0};
    size_t Limit = 0;
    std::atomic<bool> Refused{false};
};

constexpr size_t kHeader = 16; // keeps malloc's alignment; holds the block's size

void* BudgetAlloc(void* opaque, size_t size)
{
    auto* b = static_cast<TBudget*>(opaque);
    // The first test keeps a huge size from wrapping the sum; such a request was never added, so
    // it is not taken back. With Limit 100 and Used 90, a request of 20 makes 110, is refused, and
    // Used returns to 90.
    if (size > b->Limit || b->Used.fetch_add(size) + size > b->Limit) {
        if (size <= b->Limit)
            b->Used.fetch_sub(size);
        b->Refused = true;
        return nullptr;
    }
    auto* p = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!p) {
        b->Used.fetch_sub(size);
        b->Refused = true;
        return nullptr;
    }
    *reinterpret_cast<size_t*>(p) = size;
    // The caller gets the address past the header, so BudgetFree must step back by the same
    // kHeader to find the size. The header itself is not counted.
    return p + kHeader;
}

void BudgetFree(void* opaque, void* address)
{
    if (!address)
        return;
    auto* p = static_cast<unsigned char*>(address) - kHeader;
    static_cast<TBudget*>(opaque)->Used.fetch_sub(*reinterpret_cast<size_t*>(p));
    std::free(p);
}

struct TDecoderDeleter {
    void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};
struct TRunnerDeleter {
    void operator()(void* r) const { JxlThreadParallelRunnerDestroy(r); }
};

// libjxl's work per pixel and channel, at most, for the check before it starts: its float planes,
// the group buffers and the output.
constexpr int64_t kJxlBytesPerSample = 16;

} // namespace

void DecodeJPEGXLFrame(TDICOMContext& ctx, std::span<const uint8_t> frame)
{
    if (!ctx.Bitmap)
        return;
    // Declared before the decoder and the runner so that it outlives both on every exit: their
    // destruction calls BudgetFree, which writes to it.
    TBudget budget;
    budget.Limit = TIEBitmap::AllocationLimit();
    const JxlMemoryManager memory{&budget, BudgetAlloc, BudgetFree};
    std::unique_ptr<JxlDecoder, TDecoderDeleter> dec(JxlDecoderCreate(&memory));
    if (!dec)
        throw EOutOfMemory();
    std::unique_ptr<void, TRunnerDeleter> runner;
    const TReadStatus failed = frame.size() >= 2 ? TReadStatus::Corrupt : TReadStatus::CutShort;
    if (JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS
        || JxlDecoderSetInput(dec.get(), frame.data(), frame.size()) != JXL_DEC_SUCCESS) {
        ctx.SetAborting(failed);
        return;
    }
    JxlDecoderCloseInput(dec.get());

    TDecodedFrame out;
    // Channels and type are placeholders until the basic info arrives. Little-endian order is what
    // the rescaling loop below relies on when it joins two bytes.
    JxlPixelFormat format{1, JXL_TYPE_UINT8, JXL_LITTLE_ENDIAN, 0};
    bool haveImage = false;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(dec.get());
        if (status == JXL_DEC_ERROR) {
            // libjxl reports a refused allocation as an ordinary error, so the flag is read before
            // the stream is called corrupt.
            if (budget.Refused)
                throw EOutOfMemory();
            ctx.SetAborting(TReadStatus::Corrupt);
            return;
        }
        if (status == JXL_DEC_NEED_MORE_INPUT) {
            ctx.SetAborting(TReadStatus::CutShort);
            return;
        }
        if (status == JXL_DEC_BASIC_INFO) {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS) {
                ctx.SetAborting(TReadStatus::Corrupt);
                return;
            }
            if ((info.num_color_channels != 1 && info.num_color_channels != 3) || info.exponent_bits_per_sample != 0
                || info.bits_per_sample < 1 || info.bits_per_sample > 16) {
                ctx.SetStatus(TReadStatus::UnsupportedLayout);
                return;
            }
            // Checked before out.Allocate(), so a header claiming a vast size costs no sample
            // memory.
            if (info.xsize > 65535 || info.ysize > 65535
                || !FitsAllocationLimit(info.xsize, info.ysize, info.num_color_channels, kJxlBytesPerSample))
                throw EOutOfMemory();
            if (!MatchesDataSet(ctx, info.xsize, info.ysize, info.num_color_channels)) {
                ctx.SetAborting(TReadStatus::Corrupt);
                return;
            }
            out.Width = static_cast<int>(info.xsize);
            out.Height = static_cast<int>(info.ysize);
            out.Components = static_cast<int>(info.num_color_channels);
            out.Precision = static_cast<int>(info.bits_per_sample);
            out.Signed = ctx.PixelRepresentation == 1;
            out.Allocate();
            format.num_channels = info.num_color_channels; // an alpha channel is left out
            format.data_type = out.SampleBytes() == 1 ? JXL_TYPE_UINT8 : JXL_TYPE_UINT16;
            const int64_t pixels = int64_t(info.xsize) * info.ysize;
            // Threads are started from 262144 pixels up; smaller images, or a runner that could
            // not be created, decode on the calling thread.
            if (pixels >= 512 * 512) {
                // hardware_concurrency() may return 0 when the count is unknown.
                const size_t threads = std::max(1u, std::thread::hardware_concurrency());
                runner.reset(JxlThreadParallelRunnerCreate(&memory, threads));
                if (runner)
                    JxlDecoderSetParallelRunner(dec.get(), JxlThreadParallelRunner, runner.get());
            }
        } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            size_t size = 0;
            // Samples is empty if no basic info came first. The size must match exactly, since
            // libjxl writes straight into this buffer.
            if (out.Samples.empty() || JxlDecoderImageOutBufferSize(dec.get(), &format, &size) != JXL_DEC_SUCCESS
                || size != out.Samples.size()
                || JxlDecoderSetImageOutBuffer(dec.get(), &format, out.Samples.data(), out.Samples.size())
                    != JXL_DEC_SUCCESS) {
                ctx.SetAborting(TReadStatus::Corrupt);
                return;
            }
        } else if (status == JXL_DEC_FULL_IMAGE) {
            haveImage = true;
            break; // the first frame is the image
        } else if (status == JXL_DEC_SUCCESS) {
            break;
        }
    }
    // Gives libjxl's memory back before the samples are processed and delivered.
    dec.reset();
    runner.reset();
    if (!haveImage) {
        ctx.SetAborting(TReadStatus::CutShort);
        return;
    }
    if (out.SampleBytes() == 2 && out.Precision < 16) {
        // libjxl spreads samples over the whole 16-bit range: back to the image's own bit depth.
        const uint32_t top = (1u << out.Precision) - 1;
        for (size_t i = 0; i + 1 < out.Samples.size(); i += 2) {
            const uint32_t v = out.Samples[i] | (uint32_t(out.Samples[i + 1]) << 8);
            const auto w = static_cast<uint16_t>((v * top + 32767) / 65535);
            out.Samples[i] = static_cast<uint8_t>(w);
            out.Samples[i + 1] = static_cast<uint8_t>(w >> 8);
        }
    }
    // Must follow the rescaling: only then does the sign stand in the top bit of the image's own
    // depth.
    if (out.Signed && out.SampleBytes() == 2)
        out.SignExtend();
    if (out.Components == 3)
        out.Photometric = "RGB"; // libjxl gives red, green and blue
    DeliverDecodedFrame(ctx, out);
}

} // namespace calyxa

#include "JPEGXLCodec.h"

#include "Errors.h"
#include "TIEBitmap.h"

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
// and remembered, so that the decode raises EOutOfMemory rather than reporting a damaged stream. libjxl's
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

// libjxl spreads samples of fewer than 16 bits over the whole 16-bit range: back to the image's
// own bit depth.
void RestoreBitDepth(TDecodedFrame& out)
{
    if (out.SampleBytes() != 2 || out.Precision >= 16)
        return;
    const uint32_t top = (1u << out.Precision) - 1;
    for (size_t i = 0; i + 1 < out.Samples.size(); i += 2) {
        const uint32_t v = out.Samples[i] | (uint32_t(out.Samples[i + 1]) << 8);
        const auto w = static_cast<uint16_t>((v * top + 32767) / 65535);
        out.Samples[i] = static_cast<uint8_t>(w);
        out.Samples[i + 1] = static_cast<uint8_t>(w >> 8);
    }
}

// One decode through libjxl's event loop: the basic information, then the buffer for the first
// frame, then the frame. Each step returns Done to go on, or the status the read ends with.
class TJxlDecode {
public:
    TJxlDecode(const TFrameDescription& description, std::span<const uint8_t> frame)
        : fDescription(description), fFrame(frame)
    {
        fBudget.Limit = TIEBitmap::AllocationLimit();
        fDecoder.reset(JxlDecoderCreate(&fMemory));
        if (!fDecoder)
            throw EOutOfMemory();
    }

    // The frame decoded into out: Done, or why not (the frame's checks).
    TCodecStatus Run(TDecodedFrame& out)
    {
        JxlDecoder* dec = fDecoder.get();
        if (JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS
            || JxlDecoderSetInput(dec, fFrame.data(), fFrame.size()) != JXL_DEC_SUCCESS)
            return fFrame.size() >= 2 ? TCodecStatus::Corrupt : TCodecStatus::CutShort;
        // The input is left open: a frame that ends too soon then asks for more input (CutShort)
        // where closed input would make it an error (Corrupt).
        for (;;) {
            const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
            TCodecStatus step = TCodecStatus::Done;
            if (status == JXL_DEC_ERROR) {
                if (fBudget.Refused)
                    throw EOutOfMemory();
                step = TCodecStatus::Corrupt;
            } else if (status == JXL_DEC_NEED_MORE_INPUT) {
                step = TCodecStatus::CutShort;
            } else if (status == JXL_DEC_BASIC_INFO) {
                step = TakeBasicInfo(out);
            } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
                step = SetOutBuffer(out);
            } else if (status == JXL_DEC_FULL_IMAGE) {
                return TCodecStatus::Done; // the first frame is the image
            } else if (status == JXL_DEC_SUCCESS) {
                return TCodecStatus::CutShort; // the stream ended without a frame
            }
            if (step != TCodecStatus::Done)
                return step;
        }
    }

private:
    // The image's size, channels and bit depth: a layout taken here, matching the description, within
    // the allocation limit (EOutOfMemory beyond it).
    TCodecStatus TakeBasicInfo(TDecodedFrame& out)
    {
        JxlBasicInfo info;
        if (JxlDecoderGetBasicInfo(fDecoder.get(), &info) != JXL_DEC_SUCCESS)
            return TCodecStatus::Corrupt;
        if ((info.num_color_channels != 1 && info.num_color_channels != 3) || info.exponent_bits_per_sample != 0
            || info.bits_per_sample < 1 || info.bits_per_sample > 16)
            return TCodecStatus::UnsupportedLayout;
        if (info.xsize > 65535 || info.ysize > 65535
            || !FitsAllocationLimit(info.xsize, info.ysize, info.num_color_channels, kJxlBytesPerSample))
            throw EOutOfMemory();
        if (!fDescription.Matches(info.xsize, info.ysize, info.num_color_channels))
            return TCodecStatus::Corrupt;
        out.Width = static_cast<int>(info.xsize);
        out.Height = static_cast<int>(info.ysize);
        out.Components = static_cast<int>(info.num_color_channels);
        out.Precision = static_cast<int>(info.bits_per_sample);
        out.Signed = fDescription.PixelRepresentation == 1;
        out.Allocate();
        fFormat.num_channels = info.num_color_channels; // an alpha channel is left out
        fFormat.data_type = out.SampleBytes() == 1 ? JXL_TYPE_UINT8 : JXL_TYPE_UINT16;
        if (int64_t(info.xsize) * info.ysize >= 512 * 512) {
            const size_t threads = std::max(1u, std::thread::hardware_concurrency());
            fRunner.reset(JxlThreadParallelRunnerCreate(&fMemory, threads));
            if (fRunner)
                JxlDecoderSetParallelRunner(fDecoder.get(), JxlThreadParallelRunner, fRunner.get());
        }
        return TCodecStatus::Done;
    }

    // The frame's samples go straight into out, whose size must be what libjxl asks for.
    TCodecStatus SetOutBuffer(TDecodedFrame& out)
    {
        size_t size = 0;
        if (out.Samples.empty() || JxlDecoderImageOutBufferSize(fDecoder.get(), &fFormat, &size) != JXL_DEC_SUCCESS
            || size != out.Samples.size()
            || JxlDecoderSetImageOutBuffer(fDecoder.get(), &fFormat, out.Samples.data(), out.Samples.size())
                != JXL_DEC_SUCCESS)
            return TCodecStatus::Corrupt;
        return TCodecStatus::Done;
    }

    const TFrameDescription& fDescription;
    std::span<const uint8_t> fFrame;
    TBudget fBudget;
    const JxlMemoryManager fMemory{&fBudget, BudgetAlloc, BudgetFree};
    JxlPixelFormat fFormat{1, JXL_TYPE_UINT8, JXL_LITTLE_ENDIAN, 0};
    // The runner is destroyed after the decoder that uses it (members go in reverse order).
    std::unique_ptr<void, TRunnerDeleter> fRunner;
    std::unique_ptr<JxlDecoder, TDecoderDeleter> fDecoder;
};

} // namespace

TCodecStatus DecodeJPEGXLFrame(std::span<const uint8_t> frame, const TFrameDescription& description, TDecodedFrame& out)
{
    TCodecStatus status;
    {
        TJxlDecode decode(description, frame);
        status = decode.Run(out);
    } // libjxl's memory goes back before the frame is handed on
    if (status != TCodecStatus::Done)
        return status;
    RestoreBitDepth(out);
    if (out.Signed && out.SampleBytes() == 2)
        out.SignExtend();
    if (out.Components == 3)
        out.Photometric = "RGB"; // libjxl gives red, green and blue
    return TCodecStatus::Done;
}

} // namespace calyxa

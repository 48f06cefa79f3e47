// The samples a codec library decoded: the codec's output, which the reader hands on as native
// samples, so that a decoded frame goes through exactly the value mapping of native data of the
// same layout.
#pragma once

#include "TScratchBlock.h"

#include <cstdint>
#include <span>
#include <string>

namespace calyxa {

struct TDecodedFrame;

// Memory the reader lends a codec for a frame's samples: its image buffer, for a frame whose
// samples go into that buffer as the codec writes them.
class TSampleMemory {
public:
    virtual ~TSampleMemory() = default;
    // Room for the samples of frame's layout (its size, components, precision and BytePlanes), of
    // exactly frame.ByteCount() bytes, not necessarily zero; empty: none for this layout.
    virtual std::span<uint8_t> Lend(const TDecodedFrame& frame) = 0;
};

// One decoded frame: samples interleaved by pixel, rows from the top; one byte a sample up to 8
// bits, otherwise a 16-bit little-endian word (a signed sample sign-extended to 16 bits). A codec
// that decodes bytes by planes (RLE, PS3.5 G.2) says so with BytePlanes: then Samples holds one
// plane of Width x Height bytes for each byte of each sample, most significant byte first, and
// Precision is the bits of the whole sample (8, 16 or 32).
struct TDecodedFrame {
    int Width = 0;
    int Height = 0;
    int Components = 1;
    int Precision = 8; // bits of each sample as the codestream declares them
    bool Signed = false;
    std::string Photometric; // empty: the data set's
    bool BytePlanes = false;
    // Where the samples are: the lender's memory or the frame's own (Allocate).
    std::span<uint8_t> Samples;
    // The reader's memory, which Allocate takes when it lends some for the layout; nullptr: none.
    TSampleMemory* Lender = nullptr;

    TDecodedFrame() = default;
    TDecodedFrame(const TDecodedFrame&) = delete;
    TDecodedFrame& operator=(const TDecodedFrame&) = delete;

    // Bytes one sample takes in Samples.
    int SampleBytes() const { return Precision <= 8 ? 1 : Precision <= 16 ? 2 : 4; }
    // Bytes of Width x Height x Components samples.
    size_t ByteCount() const;
    // Points Samples at room for Width x Height x Components samples: the lender's when it lends
    // some for this layout, otherwise memory of the frame's own. Neither is cleared: a codec writes
    // every byte before it returns Done, a frame that ends early included (the rest filled with the
    // value the codec defines for it). EOutOfMemory above the image buffer's allocation limit.
    void Allocate();
    // Whether Samples is the lender's memory.
    bool InLentMemory() const { return fLent; }
    // Samples of fewer than 16 bits in two's complement, as a codec delivers them, widened to the
    // 16-bit words Samples holds (for a signed frame of 9 to 15 bits).
    void SignExtend();

private:
    TScratchBlock fOwn;
    bool fLent = false;
};

// Whether a frame of this size, components and precision is one the reader would take: the
// decoded samples, and bytesPerSample bytes a sample for the codec's own work, within the image
// buffer's allocation limit.
bool FitsAllocationLimit(int64_t width, int64_t height, int64_t components, int64_t bytesPerSample);

// Samples of sampleBytes bytes (1, or 2 as native 16-bit words) holding two's complement numbers
// of `bits` bits in their lowest bits, widened to the whole sample: the bits above taken from the
// sign, whatever they held. Nothing for bits outside 1 .. 8 x sampleBytes - 1.
void SignExtendSamples(std::span<uint8_t> samples, int sampleBytes, int bits);

} // namespace calyxa

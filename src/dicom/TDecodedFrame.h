// The samples a codec library decoded, handed on as native samples: a decoded frame goes through
// exactly the value mapping of native data of the same layout.
#pragma once

#include "TDICOMContext.h"

#include <cstdint>
#include <string>
#include <vector>

namespace calyxa {

// One decoded frame: samples interleaved by pixel, rows from the top; one byte a sample up to 8
// bits, otherwise a 16-bit little-endian word (a signed sample sign-extended to 16 bits).
struct TDecodedFrame {
    int Width = 0;
    int Height = 0;
    int Components = 1;
    int Precision = 8;           // bits of each sample as the codestream declares them
    bool Signed = false;
    std::string Photometric;     // empty: the data set's
    std::vector<uint8_t> Samples;

    // Bytes one sample takes in Samples.
    int SampleBytes() const { return Precision <= 8 ? 1 : 2; }
    // Allocates Samples for Width x Height x Components (zeros); EOutOfMemory above the image
    // buffer's allocation limit.
    void Allocate();
    // Samples of fewer than 16 bits in two's complement, as a codec delivers them, widened to the
    // 16-bit words Samples holds (for a signed frame of 9 to 15 bits).
    void SignExtend();
};

// Whether a frame of this size, components and precision is one the reader would take: the
// decoded samples, and bytesPerSample bytes a sample for the codec's own work, within the image
// buffer's allocation limit.
bool FitsAllocationLimit(int64_t width, int64_t height, int64_t components, int64_t bytesPerSample);

// True when a codestream's size and components are the data set's Rows, Columns and Samples per
// Pixel. A frame that disagrees is not shown at another size than the file declares: it is corrupt,
// and the codec never works on a size that a few bytes of codestream made up.
bool MatchesDataSet(const TDICOMContext& ctx, int64_t width, int64_t height, int64_t components);

// Puts the frame into ctx.Bitmap through the native decoder, the frame's own size, layout,
// precision and signedness (not the data set's) taking the place of the data set's; the status
// the native decoder gives (a layout it does not take: UnsupportedLayout) becomes ctx's.
void DeliverDecodedFrame(TDICOMContext& ctx, TDecodedFrame& frame);

// The size a decoder may deliver instead of the full one when the caller asked for a preview
// (IOParams->PreviewSize): the smallest power-of-two reduction of width x height, by at most
// maxFactor halvings, that still covers the fit of the full size into the preview box. 0 without
// a preview request.
int PreviewReduction(const TDICOMContext& ctx, int width, int height, int maxFactor);

} // namespace calyxa

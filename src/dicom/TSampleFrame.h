// One frame of samples as the pixel data holds them, before any mapping, and the one place that
// turns such a frame into the image buffer by its layout and photometric interpretation: packed
// bits, 32-bit samples, High Bit and Bits Stored, YBR_FULL and palette colour. The native and RLE
// decoders fill it for every layout that their own direct paths do not take.
#pragma once

#include "TImageRead.h"
#include "TSampleBits.h"

#include <cstdint>
#include <vector>

namespace calyxa {

// Where the samples came from: a few mappings differ (native grey up to 8 bits is shifted up to
// 8 bits and not mapped; RLE is mapped and its colour too).
enum class TFrameSource { Native, RLE };

class TSampleFrame {
public:
    // Width x Height pixels of `samples` samples, all 0. Raises EOutOfMemory above the image
    // buffer's allocation limit.
    TSampleFrame(int width, int height, int samples);

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    int Samples() const { return fSamples; }
    size_t Pixels() const { return fPixels; }
    // Sample s of pixel i, pixel by pixel from the top row: the Bits Allocated bits of the data.
    uint32_t& At(size_t i, int s) { return fRaw[i * static_cast<size_t>(fSamples) + static_cast<size_t>(s)]; }
    uint32_t At(size_t i, int s) const { return fRaw[i * static_cast<size_t>(fSamples) + static_cast<size_t>(s)]; }
    uint32_t* Data() { return fRaw.data(); }

    // Writes the frame into ctx.Output.Bitmap and maps it, by the image's layout:
    // - PALETTE COLOR: each index through the palette's tables, as 24-bit colour, unmapped;
    // - grey of 1 bit allocated: 0 and 255 (8-bit), MONOCHROME1 inverted;
    // - grey up to 8 bits stored: 8-bit (native data shifted up to 8 bits, RLE mapped);
    // - grey of 9 to 16 bits stored: 16-bit, mapped (sign-extended when signed);
    // - grey of 17 to 32 bits stored: mapped to 16-bit through rescale, window and stretch;
    // - three samples: 24-bit colour from each sample's top 8 stored bits, YBR_FULL and
    //   YBR_FULL_422 converted to red, green, blue; RLE colour that needed no conversion mapped.
    // A palette image without usable tables, or a colour space not converted here, is left
    // undecoded with the status UnsupportedLayout.
    void StoreInto(TImageRead& ctx, TFrameSource source) const;

private:
    int fWidth;
    int fHeight;
    int fSamples;
    size_t fPixels;
    std::vector<uint32_t> fRaw;
};

} // namespace calyxa

// What the reader tells a codec of the frame it hands over: the image pixel module's description of
// the samples (PS3.3 C.7.6.3) and how far the codec may reduce the frame for a preview. A codec sees
// this value and the frame's bytes, never the data set.
#pragma once

#include <cstdint>
#include <string>

namespace calyxa {

struct TFrameDescription {
    int Rows = 0;
    int Columns = 0;
    int SamplesPerPixel = 1;
    int BitsAllocated = 0;
    int BitsStored = 0;
    int PixelRepresentation = 0; // 1: the samples are two's complement numbers
    std::string PhotometricInterpretation;
    int PlanarConfiguration = 0;
    // Halvings of Columns x Rows the codec may deliver instead of the full frame, because the
    // caller asked for a preview that needs no more; 0: the full frame.
    int PreviewReduction = 0;

    // True when a codestream's size and components are Rows, Columns and Samples per Pixel. A frame
    // that disagrees is not shown at another size than the file declares: it is corrupt, and the
    // codec never works on a size that a few bytes of codestream made up.
    bool Matches(int64_t width, int64_t height, int64_t components) const
    {
        return width == Columns && height == Rows && components == SamplesPerPixel;
    }
};

} // namespace calyxa

// How TJPEGWriter encodes an image. The defaults are the ones every JPEG of the program is
// written with: the thumbnails, "Save Image" and the batch export.
#pragma once

#include "TJPEGDCTMethod.h"

namespace calyxa {

// The colour space of the stored components.
enum class TJPEGWriteColorSpace {
    YCbCr,     // luminance and two chrominance components (JFIF)
    Grayscale, // luminance only (JFIF)
    RGB,       // red, green, blue stored as they are (Adobe marker, no JFIF)
};

struct TJPEGWriteSettings {
    // 1 (worst) to 100 (best) on libjpeg's standard quality scale; values outside are clamped.
    // Quantisation values are kept within the baseline range (1 to 255).
    int Quality = 80;
    TJPEGWriteColorSpace ColorSpace = TJPEGWriteColorSpace::YCbCr;
    // Sampling factors of the luminance component (1 to 4 each) with both chrominance components
    // at 1 x 1: 2 x 2 is 4:2:0, 2 x 1 is 4:2:2, 1 x 1 is 4:4:4. Used for YCbCr only.
    int LumaSamplingH = 2;
    int LumaSamplingV = 2;
    TJPEGDCTMethod DCTMethod = TJPEGDCTMethod::ISlow;
    // true: Huffman tables optimised for the image; false: the standard tables.
    bool OptimizeHuffman = false;
    // Input smoothing, 0 (none) to 100; values outside are clamped.
    int Smoothing = 0;
    bool Progressive = false;
    // JFIF density: unit 0 (aspect ratio only), 1 (dots per inch) or 2 (dots per centimetre),
    // and the two densities (1 to 65535; values outside are clamped).
    int DensityUnit = 1;
    int DensityX = 300;
    int DensityY = 300;
};

} // namespace calyxa

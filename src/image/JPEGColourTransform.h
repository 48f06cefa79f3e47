// Which colour transform a three-component JPEG was coded with, decided from what the stream says
// and what the container says its samples are, instead of from the codec's default guess.
#pragma once

namespace calyxa {

// What the container (a DICOM data set's Photometric Interpretation) says the samples are.
enum class TJPEGColourLabel {
    Unknown, // nothing: the stream alone decides
    RGB,     // red, green, blue
    YCbCr,   // luminance and chrominance (YBR_FULL, YBR_FULL_422, ...)
};

// The colour transform of the coded components.
enum class TJPEGColourTransform {
    None,  // the components are red, green, blue as they are
    YCbCr, // the components are Y, Cb, Cr and convert to red, green, blue
};

// What the header of a three-component JPEG says about its colour.
struct TJPEGColourFacts {
    bool SawAdobe = false;  // an APP14 "Adobe" marker
    int AdobeTransform = 0; // its transform flag (0 none, 1 YCbCr)
    bool SawJFIF = false;   // an APP0 "JFIF" marker (JFIF is YCbCr by definition)
    int ComponentIds[3] = {0, 0, 0};
    bool ChromaSubsampled = false; // the second or third component is sampled less than the first
};

// An Adobe marker's transform flag wins; else a JFIF marker, or component ids 1, 2, 3 with
// subsampled chroma, mean YCbCr; else component ids 'R', 'G', 'B' mean none; else the label
// decides; without a label, YCbCr (what a JPEG without any of these marks is taken to be).
TJPEGColourTransform DecideJPEGColourTransform(const TJPEGColourFacts& facts, TJPEGColourLabel label);

} // namespace calyxa

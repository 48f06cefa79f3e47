// Where a frame's pixels lie in the world: how far apart they are (PS3.3 10.7.1.3: Pixel Spacing,
// the frame's Pixel Measures, else Imager Pixel Spacing at the detector, corrected by Estimated
// Radiographic Magnification Factor when the file gives one), the slice thickness and the
// direction of the rows and columns in the patient (Image Orientation (Patient), PS3.3 C.7.6.2.1.1).
// Values that cannot be right (a spacing of 0, negative, not a number or not two values; an
// orientation whose vectors are not unit or not orthogonal) are left out: the frame then has none.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace calyxa {

// Where the spacing came from, which tells what a length measured with it means.
enum class TSpacingSource {
    None,             // no usable spacing: lengths in pixels
    PixelSpacing,     // Pixel Spacing or the frame's Pixel Measures: in the patient
    ImagerAtDetector, // Imager Pixel Spacing: at the detector, larger than in the patient
    ImagerCorrected,  // Imager Pixel Spacing divided by the Estimated Radiographic Magnification Factor
};

struct TFrameGeometry {
    // Millimetres between the centres of adjacent rows (down the picture) and adjacent columns
    // (across it); 0 without a usable spacing.
    double RowSpacing = 0;
    double ColumnSpacing = 0;
    TSpacingSource Source = TSpacingSource::None;
    // Slice Thickness in mm, when the frame gives a usable one.
    std::optional<double> SliceThickness;
    // The direction cosines of the first row (left to right) and of the first column (top to
    // bottom) in the patient's coordinates (x to the left, y to the back, z to the head).
    std::optional<std::array<double, 6>> Orientation;

    bool Calibrated() const { return Source != TSpacingSource::None; }

    // Two spacing values "row\column", each a finite number above 0; none otherwise.
    static std::optional<std::array<double, 2>> ParseSpacing(std::string_view text);
    // One finite number above 0; none otherwise.
    static std::optional<double> ParsePositive(std::string_view text);
    // Six numbers whose two vectors are unit (within 0.01) and orthogonal (within 0.01); none
    // otherwise. The vectors are given back normalised.
    static std::optional<std::array<double, 6>> ParseOrientation(std::string_view text);
    // Three finite numbers (Image Position (Patient)); none otherwise.
    static std::optional<std::array<double, 3>> ParsePosition(std::string_view text);
};

// Where one frame of an enhanced multi-frame image lies (PS3.3 C.7.6.16.2.3 Plane Position, and
// C.7.6.16.2.1 Plane Orientation from the frame's own functional groups or the shared ones).
struct TFramePlane {
    std::optional<std::array<double, 3>> Position;    // mm, the centre of the first pixel
    std::optional<std::array<double, 6>> Orientation; // row then column direction cosines
};

} // namespace calyxa

// The photometric interpretations the reader tells apart, and the conversion of YBR_FULL samples to
// red, green and blue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace calyxa {

enum class TPhotometric {
    Monochrome1,
    Monochrome2,
    RGB,
    YBRFull,      // YBR_FULL
    YBRFull422,   // YBR_FULL_422: native data holds two luminance samples per chrominance pair
    OtherYBR,     // YBR_PARTIAL_422, YBR_PARTIAL_420, YBR_ICT, YBR_RCT (compressed data only)
    PaletteColor, // PALETTE COLOR
    Other,        // anything else, or none
};

// The interpretation named by the value, ignoring surrounding blanks and control characters and
// letter case.
TPhotometric PhotometricOf(std::string_view value);

// Converts n pixels of the image buffer's 24-bit layout (blue, green, red in memory) that hold
// Cr, Cb, Y in those places (the Y sample where red goes) to red, green, blue, in place, by the
// YBR_FULL equations (ITU-R BT.601 full range), rounded and clamped.
void YBRFullToRGB(uint8_t* pixels, size_t n);

} // namespace calyxa

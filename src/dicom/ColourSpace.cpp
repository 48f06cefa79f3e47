/*
 * Maps a photometric interpretation string to an enum value, and converts YBR pixels to RGB in
 * 16.16 fixed point. The chrominance products come from tables built on the first call, which
 * leaves additions, a shift and a clamp per sample.
 */
#include "ColourSpace.h"

#include "CodeString.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace calyxa {

TPhotometric PhotometricOf(std::string_view s)
{
    const std::string v = NormalisedCodeString(s);
    if (v == "MONOCHROME1")
        return TPhotometric::Monochrome1;
    if (v == "MONOCHROME2")
        return TPhotometric::Monochrome2;
    if (v == "RGB")
        return TPhotometric::RGB;
    if (v == "YBR_FULL")
        return TPhotometric::YBRFull;
    if (v == "YBR_FULL_422")
        return TPhotometric::YBRFull422;
    // Must follow the exact YBR_FULL and YBR_FULL_422 tests, whose names share this prefix.
    if (v.starts_with("YBR_"))
        return TPhotometric::OtherYBR;
    if (v == "PALETTE COLOR")
        return TPhotometric::PaletteColor;
    return TPhotometric::Other;
}

namespace {

// The chrominance terms of every Cb and Cr value, in 1/65536 units.
struct YBRTables {
    std::array<int32_t, 256> crR, cbG, crG, cbB;
    YBRTables()
    {
        for (int i = 0; i < 256; ++i) {
            // At 128 the terms are all 0, so neutral Cb and Cr give grey at Y.
            const double c = i - 128;
            crR[static_cast<size_t>(i)] = static_cast<int32_t>(std::lround(1.402 * c * 65536));
            cbG[static_cast<size_t>(i)] = static_cast<int32_t>(std::lround(-0.344136 * c * 65536));
            crG[static_cast<size_t>(i)] = static_cast<int32_t>(std::lround(-0.714136 * c * 65536));
            cbB[static_cast<size_t>(i)] = static_cast<int32_t>(std::lround(1.772 * c * 65536));
        }
    }
};

// Adding 32768, half a unit, before the shift rounds to nearest: Y 100 with Cr 228 gives 100 +
// 140.2, so 240.
inline uint8_t Clamp(int32_t y16, int32_t term)
{
    const int32_t v = (y16 + term + 32768) >> 16;
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

} // namespace

void YBRFullToRGB(uint8_t* pixels, size_t n)
{
    static const YBRTables t; // constant once made
    for (size_t i = 0; i < n; ++i, pixels += 3) {
        const int32_t y = static_cast<int32_t>(pixels[2]) << 16;
        // Cb and Cr are copied first because the writes below overwrite their bytes.
        const uint8_t cb = pixels[1];
        const uint8_t cr = pixels[0];
        pixels[2] = Clamp(y, t.crR[cr]);
        pixels[1] = Clamp(y, t.cbG[cb] + t.crG[cr]);
        pixels[0] = Clamp(y, t.cbB[cb]);
    }
}

} // namespace calyxa

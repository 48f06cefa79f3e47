// Small DICOM pictures whose every pixel a test can tell: grey ramps of 8 and 16 bits, one-pixel
// stripes, colour quarters. Each function returns the bytes of a whole file.
#pragma once

#include "DataSetBuilder.h"

#include <QColor>

#include <cstdint>
#include <string>
#include <vector>

namespace calyxa::test {

// Explicit VR little endian.
inline constexpr const char* kPicturesSyntax = "1.2.840.10008.1.2.1";

inline std::string Bytes(const DataSetBuilder& b) { return std::string(b.Bytes().begin(), b.Bytes().end()); }

// The grey value of pixel (x, y) of the test picture with this variant. Pixels 0 and 1 of the top row
// are 0 and 255, so that the reader's min/max stretch leaves every value as it is.
inline uint8_t GreyAt(int x, int y, int variant)
{
    if (y == 0 && x < 2)
        return x == 0 ? 0 : 255;
    return static_cast<uint8_t>((x + 3 * y + 17 * variant) & 0xFF);
}

// An 8-bit grey picture of w x h pixels.
inline std::string GreyFile(int w, int h, int variant)
{
    std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = GreyAt(x, y, variant);
    DataSetBuilder b;
    b.Meta(kPicturesSyntax).Image(h, w, 8).Pixels8(px);
    return Bytes(b);
}

// A 16-bit grey picture whose pixel values are GreyAt times 257 (so the high byte is GreyAt).
inline std::string Grey16File(int w, int h, int variant)
{
    std::vector<uint16_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = static_cast<uint16_t>(
                GreyAt(x, y, variant) * 257);
    DataSetBuilder b;
    b.Meta(kPicturesSyntax).Image(h, w, 16).Pixels16(px);
    return Bytes(b);
}

// An 8-bit grey picture of black and white columns, one pixel wide each.
inline std::string StripesFile(int w, int h)
{
    std::vector<uint8_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px.push_back(x % 2 ? 255 : 0);
    DataSetBuilder b;
    b.Meta(kPicturesSyntax).Image(h, w, 8).Pixels8(px);
    return Bytes(b);
}

// A colour picture of w x h pixels: red, green, blue and white in its four quarters.
inline std::string ColourFile(int w, int h)
{
    std::vector<uint8_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool right = x >= w / 2;
            const bool bottom = y >= h / 2;
            const uint8_t r = (!right && !bottom) || (right && bottom) ? 255 : 0;
            const uint8_t g = (right && !bottom) || (right && bottom) ? 255 : 0;
            const uint8_t bl = (!right && bottom) || (right && bottom) ? 255 : 0;
            px.insert(px.end(), {r, g, bl});
        }
    DataSetBuilder b;
    b.Meta(kPicturesSyntax).Image(h, w, 8, 3).US(0x0028, 0x0006, 0).Pixels8(px);
    return Bytes(b);
}

inline QRgb Grey(uint8_t v) { return qRgb(v, v, v); }

} // namespace calyxa::test

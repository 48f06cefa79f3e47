// Colours as the program keeps them in settings and tables: integers 0x00BBGGRR (red in the low
// byte). To and From convert to and from any colour type built from and read as red, green and
// blue (QColor in the widgets), so this layer needs no toolkit.
#pragma once

#include <cstdint>

namespace calyxa {

class TBGRColor {
public:
    static constexpr int Red(uint32_t bgr) { return static_cast<int>(bgr & 0xFF); }
    static constexpr int Green(uint32_t bgr) { return static_cast<int>((bgr >> 8) & 0xFF); }
    static constexpr int Blue(uint32_t bgr) { return static_cast<int>((bgr >> 16) & 0xFF); }

    template <class TColorType>
    static TColorType To(uint32_t bgr)
    {
        return TColorType(Red(bgr), Green(bgr), Blue(bgr));
    }

    template <class TColorType>
    static uint32_t From(const TColorType& c)
    {
        return static_cast<uint32_t>(c.red() & 0xFF) | static_cast<uint32_t>(c.green() & 0xFF) << 8
            | static_cast<uint32_t>(c.blue() & 0xFF) << 16;
    }
};

} // namespace calyxa

/*
 * Copies the grey samples of one frame out of a bitmap and turns them into display pixels as often
 * as the window changes. Take fills one of two packed arrays, chosen by sample width, then finds
 * the span of stored words and the rescaled extremes, which later calls rely on. Render builds a
 * table with one pixel per word of that span and looks each sample up in it, while MappedAt works
 * out a single pixel directly by the same steps. Callers of RescaledAt and MappedAt must pass
 * coordinates inside the frame.
 */
#include "TFrameSamples.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace calyxa {

bool TFrameSamples::Take(const TIEBitmap& stored, const TGreyAttributes& attributes)
{
    const TIEPixelFormat f = stored.PixelFormat();
    if (stored.IsEmpty() || (f != TIEPixelFormat::ie8g && f != TIEPixelFormat::ie16g)) {
        Clear();
        return false;
    }
    fWidth = stored.Width();
    fHeight = stored.Height();
    fEight = f == TIEPixelFormat::ie8g;
    fAttributes = attributes;
    const size_t n = static_cast<size_t>(fWidth) * static_cast<size_t>(fHeight);
    fSamples8.clear();
    fSamples16.clear();
    if (fEight) {
        fSamples8.resize(n);
        // Samples moved to the top bits go back down, where the mask in StoredValue expects them:
        // with 6 bits stored the shift is 2, and 0xFC becomes 0x3F.
        const int shift = attributes.Shifted8 ? 8 - attributes.BitsStored : 0;
        for (int y = 0; y < fHeight; ++y) {
            const uint8_t* row = stored.Scanline(y);
            uint8_t* out = fSamples8.data() + static_cast<size_t>(y) * static_cast<size_t>(fWidth);
            for (int x = 0; x < fWidth; ++x)
                out[x] = static_cast<uint8_t>(row[x] >> shift);
        }
    } else {
        fSamples16.resize(n);
        for (int y = 0; y < fHeight; ++y)
            std::memcpy(fSamples16.data() + static_cast<size_t>(y) * static_cast<size_t>(fWidth), stored.Scanline(y),
                        static_cast<size_t>(fWidth) * 2);
    }

    // The stored words present, over the range from the lowest to the highest word only: the
    // tables of this frame are no larger than its own range.
    uint32_t low = 0xFFFFFFFFu;
    uint32_t high = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t w = StoredWord(i);
        low = std::min(low, w);
        high = std::max(high, w);
    }
    fFirstWord = n > 0 ? low : 0;
    const size_t range = n > 0 ? static_cast<size_t>(high - low) + 1 : 0;
    std::vector<uint8_t> seen(range, 0);
    // Words in the range that no pixel holds must not affect the extremes. Signed 16-bit words 0
    // and 0xFFFF span 65536 entries but stand for just 0 and -1.
    for (size_t i = 0; i < n; ++i)
        seen[StoredWord(i) - fFirstWord] = 1;
    fWords = range;
    fLowest = std::numeric_limits<double>::infinity();
    fHighest = -std::numeric_limits<double>::infinity();
    for (size_t k = 0; k < range; ++k) {
        if (!seen[k])
            continue;
        // Each word present is rescaled, not just the two ends, since sign, a negative slope or a
        // LUT can put the extremes anywhere in the range.
        const double r = Rescaled(fFirstWord + static_cast<uint32_t>(k));
        fLowest = std::min(fLowest, r);
        fHighest = std::max(fHighest, r);
    }
    fTable.clear();
    return true;
}

void TFrameSamples::Clear()
{
    fWidth = fHeight = 0;
    fSamples8.clear();
    fSamples16.clear();
    fTable.clear();
    fFirstWord = 0;
    fWords = 0;
    fLowest = fHighest = 0;
}

int64_t TFrameSamples::StoredValue(uint32_t storedWord) const
{
    // An 8-bit sample has its sign in bit 7 at the highest, even when the attributes give 16 bits.
    const int bits = fEight ? std::min(fAttributes.BitsStored, 8) : fAttributes.BitsStored;
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    int64_t v = storedWord & mask;
    // With 12 signed bits, 0x0FFF masks to 4095, has bit 11 set and becomes 4095 - 4096 = -1,
    // while 0x07FF stays 2047.
    if (fAttributes.Signed && bits > 0 && (v & (int64_t(1) << (bits - 1))))
        v -= int64_t(1) << bits;
    return v;
}

void TFrameSamples::CountRow(int y, int x0, int x1, uint32_t* counts) const
{
    if (y < 0 || y >= fHeight)
        return;
    // A span that overhangs the row is cut to it; one wholly outside ends with x0 > x1 and counts
    // nothing.
    x0 = std::max(x0, 0);
    x1 = std::min(x1, fWidth - 1);
    const size_t base = static_cast<size_t>(y) * static_cast<size_t>(fWidth);
    if (fEight) {
        const uint8_t* s = fSamples8.data() + base;
        for (int x = x0; x <= x1; ++x)
            ++counts[s[x]];
    } else {
        const uint16_t* s = fSamples16.data() + base;
        for (int x = x0; x <= x1; ++x)
            ++counts[s[x]];
    }
}

double TFrameSamples::Rescaled(uint32_t storedWord) const
{
    const int64_t v = StoredValue(storedWord);
    if (fAttributes.ModalityLut)
        return (*fAttributes.ModalityLut)(static_cast<double>(v));
    return static_cast<double>(v) * fAttributes.Slope + fAttributes.Intercept;
}

double TFrameSamples::RescaledAt(int x, int y) const
{
    return Rescaled(StoredWord(static_cast<size_t>(y) * static_cast<size_t>(fWidth) + static_cast<size_t>(x)));
}

uint8_t TFrameSamples::MappedAt(int x, int y, const TVOIWindow& window, bool invert) const
{
    uint8_t b = WindowVOIByte(RescaledAt(x, y), window);
    // The two inversions cancel out: a Monochrome1 picture with invert set keeps the byte the
    // window gave.
    if (fAttributes.Monochrome1 != invert)
        b = static_cast<uint8_t>(255 - b);
    return b;
}

void TFrameSamples::BuildTable(const TVOIWindow& window, bool invert, std::vector<uint32_t>& table) const
{
    table.resize(fWords);
    const bool flip = fAttributes.Monochrome1 != invert;
    for (size_t k = 0; k < fWords; ++k) {
        uint8_t b = WindowVOIByte(Rescaled(fFirstWord + static_cast<uint32_t>(k)), window);
        if (flip)
            b = static_cast<uint8_t>(255 - b);
        // The product copies the byte into all three colour channels below a full alpha: 0x80
        // gives 0xFF808080.
        table[k] = 0xFF000000u | (uint32_t(b) * 0x010101u);
    }
}

void TFrameSamples::Render(const TVOIWindow& window, bool invert, uint32_t* out, ptrdiff_t strideWords) const
{
    if (Empty() || !out)
        return;
    // The table lives in a mutable member, so two Render calls on one object must not overlap,
    // although the method is const.
    BuildTable(window, invert, fTable);
    const uint32_t* table = fTable.data();
    const uint32_t first = fFirstWord;
    for (int y = 0; y < fHeight; ++y) {
        uint32_t* row = out + static_cast<ptrdiff_t>(y) * strideWords;
        const size_t base = static_cast<size_t>(y) * static_cast<size_t>(fWidth);
        if (fEight) {
            const uint8_t* s = fSamples8.data() + base;
            // Take made first the lowest word and sized the table up to the highest, so words 100
            // to 300 use entries 0 to 200.
            for (int x = 0; x < fWidth; ++x)
                row[x] = table[s[x] - first];
        } else {
            const uint16_t* s = fSamples16.data() + base;
            for (int x = 0; x < fWidth; ++x)
                row[x] = table[s[x] - first];
        }
    }
}

} // namespace calyxa

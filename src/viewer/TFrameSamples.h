// The stored grey samples of the frame shown, kept so that a window can be applied to them again
// and again while the user drags it, without reading the file again. Samples are kept as stored (8
// or 16 bits); their rescaled values and the window's output come from a table over the frame's
// range of stored words (lowest to highest), made once per window.
#pragma once

#include "TGreyAttributes.h"
#include "TIEBitmap.h"
#include "VOIWindow.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace calyxa {

class TFrameSamples {
public:
    // Keeps the samples of a grey buffer (ie8g or ie16g, as the reader leaves them with
    // KeepStoredValues) with the attributes of its file. Returns false, keeping nothing, for any
    // other buffer.
    bool Take(const TIEBitmap& stored, const TGreyAttributes& attributes);
    void Clear();

    bool Empty() const { return fWidth == 0 || fHeight == 0; }
    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    const TGreyAttributes& Attributes() const { return fAttributes; }

    // The rescaled (modality) value of a stored sample word: masked to Bits Stored, sign-extended
    // when the samples are signed, then through the Modality LUT, else slope x value + intercept.
    double Rescaled(uint32_t storedWord) const;
    // The rescaled value of pixel (x, y).
    double RescaledAt(int x, int y) const;
    // The stored value of pixel (x, y): masked to Bits Stored and sign-extended when signed.
    int64_t StoredAt(int x, int y) const { return StoredValue(StoredWord(Index(x, y))); }
    // The stored value of a sample word.
    int64_t StoredValue(uint32_t storedWord) const;
    // How many sample words there can be (256 for 8-bit samples, 65536 for 16-bit ones).
    size_t WordCount() const { return fEight ? 256 : 65536; }
    // Adds one to counts[word] for each pixel x0 .. x1 (inclusive) of row y; counts holds WordCount().
    void CountRow(int y, int x0, int x1, uint32_t* counts) const;
    // The lowest and highest rescaled value of the frame.
    double Lowest() const { return fLowest; }
    double Highest() const { return fHighest; }

    // The display byte of pixel (x, y) through the window by its function, inverted for
    // MONOCHROME1 (or INVERSE), and inverted (again) when invert is set.
    uint8_t MappedAt(int x, int y, const TVOIWindow& window, bool invert) const;

    // Writes the frame through the window as 32-bit grey pixels (0xffRRGGBB) into rows of
    // strideWords words from out. The buffer must hold Height() rows of at least Width() words.
    void Render(const TVOIWindow& window, bool invert, uint32_t* out, ptrdiff_t strideWords) const;

private:
    size_t Index(int x, int y) const
    {
        return static_cast<size_t>(y) * static_cast<size_t>(fWidth) + static_cast<size_t>(x);
    }
    uint32_t StoredWord(size_t i) const { return fEight ? fSamples8[i] : fSamples16[i]; }
    void BuildTable(const TVOIWindow& window, bool invert, std::vector<uint32_t>& table) const;

    int fWidth = 0;
    int fHeight = 0;
    bool fEight = false;
    std::vector<uint8_t> fSamples8;
    std::vector<uint16_t> fSamples16;
    TGreyAttributes fAttributes;
    uint32_t fFirstWord = 0; // the lowest stored word: entry 0 of the table
    size_t fWords = 0;       // the table's entries: highest word - lowest word + 1
    double fLowest = 0;
    double fHighest = 0;
    mutable std::vector<uint32_t> fTable; // the last table made, reused by the next render
};

} // namespace calyxa

/*
 * Turns the decoded samples in the read's bitmap into display values in two separate passes: the
 * mapping functions send them through the grey pipeline in out.Grey, and the inverting functions
 * complement what the buffer then holds. Neither pass calls the other, so the order, mapping
 * first, rests with the caller. Each one checks the bitmap and its pixel format before it calls
 * Extent, which dereferences the bitmap and bounds the rows and samples touched.
 */
#include "ValueMapping.h"

#include "GreyMapping.h"
#include "ParallelRows.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <cstring>
#include <string_view>
#include <vector>

namespace calyxa {

namespace {

bool IsMonochrome1(const std::string& pi)
{
    std::string_view s = pi;
    // Padding on either side, NUL as well as blanks, is dropped; the cast keeps bytes from 0x80 up
    // from comparing as negative where char is signed.
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    // The length test comes first so that the index below stays inside the 11-letter literal; an
    // empty value is turned away here too.
    if (s.size() != 11)
        return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) != "MONOCHROME1"[i])
            return false;
    return true;
}

// The samples of the buffer that a pass over Width x Height (x samples) of the data set may
// touch: never more than the buffer holds.
void Extent(const TImageDescription& image, const TReadOutput& out, size_t sampleBytes, size_t samplesPerPixel,
            size_t& perRow, int& rows)
{
    const TIEBitmap& b = *out.Bitmap;
    const size_t want = static_cast<size_t>(std::max(image.Columns, 0)) * samplesPerPixel;
    // RowLen is in bytes: a 1024-byte row holds 512 two-byte samples, so 600 columns of 16-bit
    // grey are cut to 512.
    perRow = std::min(want, b.RowLen() / sampleBytes);
    rows = std::min(std::max(image.Rows, 0), b.Height());
}

// The presentation stage inverts: MONOCHROME1, or Presentation LUT Shape INVERSE.
bool Inverts(const TImageDescription& image, const TReadOutput& out)
{
    return out.Grey.Invert || IsMonochrome1(image.PhotometricInterpretation);
}

// The caller asked for the stored grey samples as they are.
bool KeepsStoredValues(const TImageDescription& image, const TReadOutput& out)
{
    return out.IOParams && out.IOParams->KeepStoredValues && image.SamplesPerPixel == 1;
}

template <class T>
TSampleRows<T> RowsOf(TIEBitmap& b, size_t perRow, int rows)
{
    TSampleRows<T> r;
    r.Base = reinterpret_cast<T*>(b.Memory());
    r.PerRow = perRow;
    // Stride is counted in samples of T, not in bytes, and spans the whole row even where PerRow
    // is less.
    r.Stride = b.RowLen() / sizeof(T);
    r.Rows = static_cast<size_t>(std::max(rows, 0));
    return r;
}

} // namespace

void MapValues16(const TImageDescription& image, TReadOutput& out)
{
    if (KeepsStoredValues(image, out))
        return;
    if (!out.Bitmap || out.Bitmap->PixelFormat() != TIEPixelFormat::ie16g)
        return;
    size_t perRow;
    int rows;
    Extent(image, out, 2, 1, perRow, rows);
    MapGrey16(out.Grey, image.IsSigned(), RowsOf<uint16_t>(*out.Bitmap, perRow, rows));
}

void MapValues8(const TImageDescription& image, TReadOutput& out)
{
    if (KeepsStoredValues(image, out))
        return;
    if (!out.Bitmap)
        return;
    const TIEPixelFormat f = out.Bitmap->PixelFormat();
    if (f != TIEPixelFormat::ie8g && f != TIEPixelFormat::ie24RGB)
        return;
    size_t perRow;
    int rows;
    Extent(image, out, 1, static_cast<size_t>(std::max(image.SamplesPerPixel, 0)), perRow, rows);
    MapGrey8(out.Grey, image.IsSigned(), RowsOf<uint8_t>(*out.Bitmap, perRow, rows));
}

void MapValues32(const TImageDescription& image, TReadOutput& out, std::span<const uint32_t> raw,
                 const TSampleBits& bits)
{
    if (!out.Bitmap || out.Bitmap->PixelFormat() != TIEPixelFormat::ie16g)
        return;
    size_t perRow;
    int rows;
    Extent(image, out, 2, 1, perRow, rows);
    perRow = std::min(perRow, static_cast<size_t>(out.Bitmap->Width()));
    // raw is read as packed rows of perRow samples, so 4 rows of 5 need 20 entries; with fewer,
    // the bitmap is left untouched rather than partly mapped.
    if (static_cast<size_t>(rows) * perRow > raw.size() || rows <= 0 || perRow == 0)
        return;
    std::vector<int64_t> values(static_cast<size_t>(rows) * perRow);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = bits.Value(raw[i]);
    std::vector<uint16_t> mapped(values.size());
    MapGreyWide(out.Grey, values, mapped);
    // mapped has no gaps between its rows while the bitmap's may have, so each row is copied to
    // its own scanline.
    for (int y = 0; y < rows; ++y)
        std::memcpy(out.Bitmap->Scanline(y), mapped.data() + static_cast<size_t>(y) * perRow, perRow * 2);
}

namespace {

// MONOCHROME1 shown as MONOCHROME2: every sample of the buffer's rows becomes its complement.
template <class TSample>
void InvertRows(const TImageDescription& image, TReadOutput& out, size_t samplesPerPixel)
{
    size_t perRow;
    int rows;
    Extent(image, out, sizeof(TSample), samplesPerPixel, perRow, rows);
    // The complement is taken as an int, so the cast back is what gives 65535 or 255; a 16-bit
    // sample of 1000 becomes 64535.
    constexpr TSample kMax = static_cast<TSample>(~TSample{0});
    constexpr size_t kSamplesPerThread = size_t{1} << 18;
    TIEBitmap& b = *out.Bitmap;
    // Rows of 512 samples give 2^18 / 512 = 512 rows here; the inner max avoids a division by zero
    // for empty rows, and the outer one keeps the number at 1 or more for very wide rows.
    ParallelRows(static_cast<size_t>(std::max(rows, 0)),
                 std::max<size_t>(kSamplesPerThread / std::max<size_t>(perRow, 1), 1), [&](size_t begin, size_t end) {
                     for (size_t y = begin; y < end; ++y) {
                         TSample* row = reinterpret_cast<TSample*>(b.Scanline(static_cast<int>(y)));
                         for (size_t x = 0; x < perRow; ++x)
                             row[x] = static_cast<TSample>(kMax - row[x]);
                     }
                 });
}

} // namespace

// Complementing twice restores the input, so this must run just once on a frame.
void InvertMonochrome1_16(const TImageDescription& image, TReadOutput& out)
{
    if (KeepsStoredValues(image, out))
        return;
    if (!out.Bitmap || out.Bitmap->PixelFormat() != TIEPixelFormat::ie16g || !Inverts(image, out))
        return;
    InvertRows<uint16_t>(image, out, 1);
}

void InvertMonochrome1_8(const TImageDescription& image, TReadOutput& out)
{
    if (KeepsStoredValues(image, out))
        return;
    if (!out.Bitmap || !Inverts(image, out))
        return;
    const TIEPixelFormat f = out.Bitmap->PixelFormat();
    if (f != TIEPixelFormat::ie8g && f != TIEPixelFormat::ie24RGB)
        return;
    InvertRows<uint8_t>(image, out, static_cast<size_t>(std::max(image.SamplesPerPixel, 0)));
}

} // namespace calyxa

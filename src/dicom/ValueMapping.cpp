#include "ValueMapping.h"

#include "GreyMapping.h"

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
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    if (s.size() != 11)
        return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) != "MONOCHROME1"[i])
            return false;
    return true;
}

// The samples of the buffer that a pass over Width x Height (x samples) of the data set may
// touch: never more than the buffer holds.
void Extent(const TDICOMContext& ctx, size_t sampleBytes, size_t samplesPerPixel, size_t& perRow, int& rows)
{
    const TIEBitmap& b = *ctx.Bitmap;
    const size_t want = static_cast<size_t>(std::max(ctx.Width, 0)) * samplesPerPixel;
    perRow = std::min(want, b.RowLen() / sampleBytes);
    rows = std::min(std::max(ctx.Height, 0), b.Height());
}

// The presentation stage inverts: MONOCHROME1, or Presentation LUT Shape INVERSE.
bool Inverts(const TDICOMContext& ctx)
{
    return ctx.Grey.Invert || IsMonochrome1(ctx.PhotometricInterpretation);
}

// The caller asked for the stored grey samples as they are.
bool KeepsStoredValues(const TDICOMContext& ctx)
{
    return ctx.IOParams && ctx.IOParams->KeepStoredValues && ctx.SamplesPerPixel == 1;
}

template <class T>
TSampleRows<T> RowsOf(TIEBitmap& b, size_t perRow, int rows)
{
    TSampleRows<T> r;
    r.Base = reinterpret_cast<T*>(b.Memory());
    r.PerRow = perRow;
    r.Stride = b.RowLen() / sizeof(T);
    r.Rows = static_cast<size_t>(std::max(rows, 0));
    return r;
}

} // namespace

void MapValues16(TDICOMContext& ctx)
{
    if (KeepsStoredValues(ctx))
        return;
    if (!ctx.Bitmap || ctx.Bitmap->PixelFormat() != TIEPixelFormat::ie16g)
        return;
    size_t perRow;
    int rows;
    Extent(ctx, 2, 1, perRow, rows);
    MapGrey16(ctx.Grey, ctx.PixelRepresentation == 1, RowsOf<uint16_t>(*ctx.Bitmap, perRow, rows));
}

void MapValues8(TDICOMContext& ctx)
{
    if (KeepsStoredValues(ctx))
        return;
    if (!ctx.Bitmap)
        return;
    const TIEPixelFormat f = ctx.Bitmap->PixelFormat();
    if (f != TIEPixelFormat::ie8g && f != TIEPixelFormat::ie24RGB)
        return;
    size_t perRow;
    int rows;
    Extent(ctx, 1, static_cast<size_t>(std::max(ctx.SamplesPerPixel, 0)), perRow, rows);
    MapGrey8(ctx.Grey, ctx.PixelRepresentation == 1, RowsOf<uint8_t>(*ctx.Bitmap, perRow, rows));
}

void MapValues32(TDICOMContext& ctx, std::span<const uint32_t> raw, const TSampleBits& bits)
{
    if (!ctx.Bitmap || ctx.Bitmap->PixelFormat() != TIEPixelFormat::ie16g)
        return;
    size_t perRow;
    int rows;
    Extent(ctx, 2, 1, perRow, rows);
    perRow = std::min(perRow, static_cast<size_t>(ctx.Bitmap->Width()));
    if (static_cast<size_t>(rows) * perRow > raw.size() || rows <= 0 || perRow == 0)
        return;
    std::vector<int64_t> values(static_cast<size_t>(rows) * perRow);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = bits.Value(raw[i]);
    std::vector<uint16_t> out(values.size());
    MapGreyWide(ctx.Grey, values, out);
    for (int y = 0; y < rows; ++y)
        std::memcpy(ctx.Bitmap->Scanline(y), out.data() + static_cast<size_t>(y) * perRow, perRow * 2);
}

namespace {

// MONOCHROME1 shown as MONOCHROME2: every sample of the buffer's rows becomes its complement.
template <class TSample>
void InvertRows(TDICOMContext& ctx, size_t samplesPerPixel)
{
    size_t perRow;
    int rows;
    Extent(ctx, sizeof(TSample), samplesPerPixel, perRow, rows);
    constexpr TSample kMax = static_cast<TSample>(~TSample{0});
    for (int y = 0; y < rows; ++y) {
        TSample* row = reinterpret_cast<TSample*>(ctx.Bitmap->Scanline(y));
        for (size_t x = 0; x < perRow; ++x)
            row[x] = static_cast<TSample>(kMax - row[x]);
    }
}

} // namespace

void InvertMonochrome1_16(TDICOMContext& ctx)
{
    if (KeepsStoredValues(ctx))
        return;
    if (!ctx.Bitmap || ctx.Bitmap->PixelFormat() != TIEPixelFormat::ie16g || !Inverts(ctx))
        return;
    InvertRows<uint16_t>(ctx, 1);
}

void InvertMonochrome1_8(TDICOMContext& ctx)
{
    if (KeepsStoredValues(ctx))
        return;
    if (!ctx.Bitmap || !Inverts(ctx))
        return;
    const TIEPixelFormat f = ctx.Bitmap->PixelFormat();
    if (f != TIEPixelFormat::ie8g && f != TIEPixelFormat::ie24RGB)
        return;
    InvertRows<uint8_t>(ctx, static_cast<size_t>(std::max(ctx.SamplesPerPixel, 0)));
}

} // namespace calyxa

// The image buffer: a raster in one of a few pixel formats, rows packed without gaps.
// Rows are stored top-down: Scanline(0) is the top row and row y follows row y-1 in memory.
#pragma once

#include "TMemoryBlock.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace calyxa {

enum class TIEPixelFormat {
    ienull,  // no image
    ie1g,    // one bit a pixel (not produced by the DICOM reader; kept for conversions)
    ie8g,    // one unsigned byte a pixel
    ie16g,   // one unsigned 16-bit word a pixel, host order
    ie24RGB, // three bytes a pixel, stored blue, green, red
};

// Where a buffer keeps its pixels: in its own storage, or wrapping a display bitmap
// (the image view's buffer; such a buffer always holds 24-bit colour after a read).
enum class TIELocation { ieMemory, ieTBitmap };

class TIEBitmap {
public:
    TIEBitmap() = default;
    explicit TIEBitmap(TIELocation location) : fLocation(location) { }
    TIEBitmap(const TIEBitmap&) = delete;
    TIEBitmap& operator=(const TIEBitmap&) = delete;

    // Allocates width x height pixels of the format, cleared to 0. A negative size or a
    // buffer above AllocationLimit() raises EOutOfMemory and leaves the buffer as it was.
    void Allocate(int width, int height, TIEPixelFormat format);
    void FreeImage();

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    TIEPixelFormat PixelFormat() const { return fFormat; }
    TIELocation Location() const { return fLocation; }
    void SetLocation(TIELocation location) { fLocation = location; }
    bool IsEmpty() const { return fWidth == 0 || fHeight == 0; }

    // Bytes per row (rows are packed: width x bytes per pixel; 1-bit rows round up to a byte).
    size_t RowLen() const { return fRowLen; }
    size_t DataSize() const { return fRowLen * static_cast<size_t>(fHeight); }
    uint8_t* Scanline(int row) { return fData.get() + fRowLen * static_cast<size_t>(row); }
    const uint8_t* Scanline(int row) const { return fData.get() + fRowLen * static_cast<size_t>(row); }
    uint8_t* Memory() { return fData.get(); }
    const uint8_t* Memory() const { return fData.get(); }

    // Converts in place. Grey to ie24RGB repeats the grey value in the three channels,
    // taking the high byte of a 16-bit value. Only conversions to ie24RGB are supported;
    // setting the current format does nothing.
    void SetPixelFormat(TIEPixelFormat format);

    // Copies the image (and alpha plane) of another buffer; the location stays this buffer's.
    void Assign(const TIEBitmap& source);

    // Exchanges bytes 0 and 2 of every pixel of an ie24RGB image (RGB <-> BGR order).
    void SwapRedBlue();

    // The optional alpha channel: a separate 8-bit plane of the same size.
    bool HasAlphaChannel() const { return !fAlpha.empty(); }
    uint8_t* AlphaScanline(int row) { return fAlpha.data() + static_cast<size_t>(fWidth) * static_cast<size_t>(row); }
    void AddAlphaChannel(uint8_t fill = 255);
    void RemoveAlphaChannel() { std::vector<uint8_t>().swap(fAlpha); }

    static size_t BytesPerRow(int width, TIEPixelFormat format);

    // The largest buffer Allocate accepts, in bytes (1 GiB unless lowered).
    static size_t AllocationLimit();
    static void SetAllocationLimit(size_t bytes);

private:
    TMemoryBlock fData; // zero-filled; large images on huge pages
    int fWidth = 0;
    int fHeight = 0;
    size_t fRowLen = 0;
    TIEPixelFormat fFormat = TIEPixelFormat::ienull;
    TIELocation fLocation = TIELocation::ieMemory;
    std::vector<uint8_t> fAlpha;
};

} // namespace calyxa

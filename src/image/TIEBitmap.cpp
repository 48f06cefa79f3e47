/*
 * Holds a picture as one packed block of rows plus an optional alpha plane kept in its own vector.
 * Allocate sets the block, size, row length and format together, and the other methods rely on
 * these agreeing. SetPixelFormat and Assign go through Allocate when they need a new block, so the
 * global allocation limit applies to them too.
 */
#include "TIEBitmap.h"

#include "Errors.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace calyxa {

namespace {
// Shared by all bitmaps. Relaxed order is enough because no other data is published through this
// value.
std::atomic<size_t> gAllocationLimit{size_t(1) << 30};
}

size_t TIEBitmap::AllocationLimit() { return gAllocationLimit.load(std::memory_order_relaxed); }
void TIEBitmap::SetAllocationLimit(size_t bytes) { gAllocationLimit.store(bytes, std::memory_order_relaxed); }

size_t TIEBitmap::BytesPerRow(int width, TIEPixelFormat format)
{
    const auto w = static_cast<size_t>(width < 0 ? 0 : width);
    switch (format) {
    // Rounds up to whole bytes: 9 pixels take (9 + 7) / 8 = 2 bytes.
    case TIEPixelFormat::ie1g: return (w + 7) / 8;
    case TIEPixelFormat::ie8g: return w;
    case TIEPixelFormat::ie16g: return w * 2;
    case TIEPixelFormat::ie24RGB: return w * 3;
    case TIEPixelFormat::ienull: return 0;
    }
    return 0;
}

void TIEBitmap::Allocate(int width, int height, TIEPixelFormat format)
{
    if (width < 0 || height < 0 || format == TIEPixelFormat::ienull)
        throw EOutOfMemory();
    const size_t rowLen = BytesPerRow(width, format);
    // width and height are below 2^31 and a row is at most 3 bytes a pixel: no overflow in 64 bits.
    const size_t bytes = rowLen * static_cast<size_t>(height);
    if (bytes > AllocationLimit())
        throw EOutOfMemory();
    // The block is obtained before any field changes, so a failure here leaves the old picture and
    // its sizes matching.
    fData = TMemoryBlock(bytes);
    fWidth = width;
    fHeight = height;
    fRowLen = rowLen;
    fFormat = format;
    // An existing alpha plane is resized to the new picture and made opaque; its old values are
    // lost.
    if (!fAlpha.empty())
        fAlpha.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 255);
}

void TIEBitmap::FreeImage()
{
    fData.reset();
    fAlpha.clear();
    fWidth = fHeight = 0;
    fRowLen = 0;
    fFormat = TIEPixelFormat::ienull;
}

void TIEBitmap::SetPixelFormat(TIEPixelFormat format)
{
    if (format == fFormat || format != TIEPixelFormat::ie24RGB)
        return;
    // Without an image the width and height are 0, so there are no pixels to convert and only the
    // format is recorded.
    if (fFormat == TIEPixelFormat::ienull) {
        fFormat = format;
        fRowLen = BytesPerRow(fWidth, format);
        return;
    }
    // A colour row is longer than a grey one, so the conversion needs a second buffer. Only its
    // block is taken over at the end; this bitmap's alpha plane and location stay.
    TIEBitmap out;
    out.Allocate(fWidth, fHeight, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < fHeight; ++y) {
        const uint8_t* src = Scanline(y);
        uint8_t* dst = out.Scanline(y);
        for (int x = 0; x < fWidth; ++x, dst += 3) {
            uint8_t g = 0;
            switch (fFormat) {
            // The leftmost pixel is the highest bit: x = 10 reads byte 1 with mask 0x80 >> 2 =
            // 0x20.
            case TIEPixelFormat::ie1g: g = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0; break;
            case TIEPixelFormat::ie8g: g = src[x]; break;
            case TIEPixelFormat::ie16g: {
                uint16_t v;
                std::memcpy(&v, src + 2 * static_cast<size_t>(x), 2);
                g = static_cast<uint8_t>(v >> 8);
                break;
            }
            default: break;
            }
            dst[0] = dst[1] = dst[2] = g;
        }
    }
    fData = std::move(out.fData);
    fRowLen = out.fRowLen;
    fFormat = TIEPixelFormat::ie24RGB;
}

void TIEBitmap::Assign(const TIEBitmap& source)
{
    if (&source == this)
        return;
    if (source.fFormat == TIEPixelFormat::ienull) {
        FreeImage();
        return;
    }
    // Copied before anything is changed, so that running out of memory here leaves this bitmap
    // intact.
    std::vector<uint8_t> alpha = source.fAlpha;
    // A buffer of the same shape is written over: no new allocation (a picture of a series shown
    // after another of its size).
    if (fWidth != source.fWidth || fHeight != source.fHeight || fFormat != source.fFormat || !fData.get())
        Allocate(source.fWidth, source.fHeight, source.fFormat);
    if (DataSize() > 0)
        std::memcpy(fData.get(), source.fData.get(), DataSize());
    // Must come after Allocate, which would reset an existing plane to 255. An empty source plane
    // removes this bitmap's own.
    fAlpha = std::move(alpha);
}

void TIEBitmap::SwapRedBlue()
{
    if (fFormat != TIEPixelFormat::ie24RGB)
        return;
    for (int y = 0; y < fHeight; ++y) {
        uint8_t* p = Scanline(y);
        for (int x = 0; x < fWidth; ++x, p += 3) {
            const uint8_t t = p[0];
            p[0] = p[2];
            p[2] = t;
        }
    }
}

void TIEBitmap::AddAlphaChannel(uint8_t fill)
{
    // Uses the current size, so the picture must be allocated first. An existing plane is
    // overwritten.
    fAlpha.assign(static_cast<size_t>(fWidth) * static_cast<size_t>(fHeight), fill);
    if (fAlpha.empty())
        fAlpha.assign(1, fill); // a zero-sized image still records that it has an alpha plane
}

} // namespace calyxa

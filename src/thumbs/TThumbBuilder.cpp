#include "TThumbBuilder.h"

#include "AlphaOverWhite.h"
#include "FitInBox.h"
#include "ResampleLanczos3.h"
#include "TReadFacts.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace calyxa {

namespace {

// Pure red in the buffer's byte order: blue 0, green 0, red 255.
void FillRed(TIEBitmap& b)
{
    for (int y = 0; y < b.Height(); ++y) {
        uint8_t* row = b.Scanline(y);
        for (int x = 0; x < b.Width(); ++x, row += 3) {
            row[0] = 0;
            row[1] = 0;
            row[2] = 255;
        }
    }
}

// Copies src into dst at the top-left corner (src is not larger than dst); both ie24RGB.
void CopyTopLeft(const TIEBitmap& src, TIEBitmap& dst)
{
    const size_t len = static_cast<size_t>(src.Width()) * 3;
    for (int y = 0; y < src.Height(); ++y)
        std::memcpy(dst.Scanline(y), src.Scanline(y), len);
}

} // namespace

TThumbBuilder::TThumbBuilder() : ThumbIO(std::make_unique<TImageIO>())
{
    // A decoder that can (JPEG 2000) decodes only the resolution levels the thumbnail needs.
    ThumbIO->Params.PreviewSize = kMaxSide;
}

TThumbBuildResult TThumbBuilder::BuildThumbnail(TThumbData& r)
{
    TThumbBuildResult result;
    TIEBitmap& first = *ThumbIO->IEBitmap();
    try {
        first.FreeImage();
        // The reader sets the image size only at the pixel data; a file without it must not report
        // the size of the file read before.
        ThumbIO->Params.Width = ThumbIO->Params.OriginalWidth = 0;
        ThumbIO->Params.Height = ThumbIO->Params.OriginalHeight = 0;
        ThumbIO->LoadFromFileDICOM(r.Name); // raises when the file cannot be opened
        result.Facts = ThumbIO->ReadFacts(r.Name);
        if (ThumbIO->Aborting) {
            result.Placeholder = true;
            result.Reason = "the image could not be decoded";
        } else if (ThumbIO->Status == TReadStatus::UnsupportedLayout) {
            // A layout or compression the reader does not decode: whatever the buffer holds is not
            // this file's picture.
            result.Placeholder = true;
            result.Reason = ReadStatusMessage(ThumbIO->Status, result.Facts);
        } else {
            r.IWidth = static_cast<uint16_t>(ThumbIO->Params.Width);
            r.IHeight = static_cast<uint16_t>(ThumbIO->Params.Height);
            r.FrameCount = ThumbIO->Params.ImageCount;
            first.SetPixelFormat(TIEPixelFormat::ie24RGB);

            // The size the reader reports, fitted; never below one pixel a side.
            const TFitSize fit = FitInBox(ThumbIO->Params.Width, ThumbIO->Params.Height, kMaxSide, kMaxSide);
            const int tw = std::max(1, fit.Width);
            const int th = std::max(1, fit.Height);
            TIEBitmap second;
            second.Allocate(tw, th, TIEPixelFormat::ie24RGB); // black until something is drawn

            if (first.HasAlphaChannel())
                AlphaOverWhite(first);
            // A picture the reader left empty (a layout it neither decodes nor flags) stays black.
            result.NoImage = first.IsEmpty();
            if (!first.IsEmpty()) {
                if (first.Width() <= tw && first.Height() <= th)
                    CopyTopLeft(first, second);
                else
                    ResampleLanczos3(first, second);
            }
            first.Assign(second);
            r.ThumbWidth.store(static_cast<uint16_t>(tw), std::memory_order_relaxed);
            r.ThumbHeight.store(static_cast<uint16_t>(th), std::memory_order_relaxed);

            auto stream = std::make_unique<TMemoryStream>();
            ThumbIO->SaveToStreamJpeg(*stream);
            stream->Data().shrink_to_fit(); // thousands of these stay in memory
            r.Image = std::move(stream);
        }
    } catch (const std::exception& e) {
        result.Placeholder = true;
        result.Reason = e.what();
        result.Error = std::current_exception();
    } catch (...) {
        result.Placeholder = true;
        result.Reason = "unknown failure";
        result.Error = std::current_exception();
    }
    if (result.Placeholder)
        StorePlaceholder(r);
    first.FreeImage();
    ThumbIO->Params.ResetInfo(); // the tag list of the last file is not kept
    r.GotThumb.store(true, std::memory_order_release);
    return result;
}

void TThumbBuilder::StorePlaceholder(TThumbData& r)
{
    r.Image.reset();
    r.IWidth = 0;
    r.IHeight = 0;
    r.ThumbWidth.store(kPlaceholderSide, std::memory_order_relaxed);
    r.ThumbHeight.store(kPlaceholderSide, std::memory_order_relaxed);
    try {
        TIEBitmap& b = *ThumbIO->IEBitmap();
        b.Allocate(kPlaceholderSide, kPlaceholderSide, TIEPixelFormat::ie24RGB);
        FillRed(b);
        auto stream = std::make_unique<TMemoryStream>();
        ThumbIO->SaveToStreamJpeg(*stream);
        r.Image = std::move(stream);
    } catch (...) {
        // Not even the placeholder could be made (out of memory): the record is finished without
        // a picture, and its cell shows the empty frame.
        r.Image.reset();
    }
}

} // namespace calyxa

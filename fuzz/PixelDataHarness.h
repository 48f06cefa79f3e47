// The pixel data decoders as the parser calls them: a read filled from a small header (what the
// data set would have said) and the pixel data value behind it, read through the parser's buffered
// reader, decoded by the given transfer syntax.
#pragma once

#include "FuzzSupport.h"
#include "PixelData.h"
#include "TImageRead.h"
#include "TIEBufferedReadStream.h"
#include "TMemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace calyxa::fuzz {

// The attributes a data set would have given the decoder, taken from the header.
inline void SetImageAttributes(TImageRead& ctx, const PixelDataHeader& h, const char* transferSyntax)
{
    ctx.Source.TransferSyntax = transferSyntax;
    ctx.Image.Columns = h.Width;
    ctx.Image.Rows = h.Height;
    ctx.Image.SamplesPerPixel = h.SamplesPerPixel;
    ctx.Image.BitsStored = ctx.Image.BitsAllocated = h.BitsStored;
    ctx.Image.NumberOfFrames = h.FrameCount;
    ctx.Image.PixelRepresentation = (h.Flags & PixelDataHeader::kSigned) ? 1 : 0;
    ctx.Image.PlanarConfiguration = (h.Flags & PixelDataHeader::kPlanar) ? 1 : 0;
    if (h.Flags & PixelDataHeader::kMonochrome1)
        ctx.Image.PhotometricInterpretation = "MONOCHROME1 ";
    if (h.Flags & PixelDataHeader::kWindow) {
        const TVOIWindow w{static_cast<double>(static_cast<int16_t>(h.WindowCenter)),
                           static_cast<double>(h.WindowWidth)};
        if (IsUsableWindow(w))
            ctx.Output.Grey.Windows.push_back(TFileWindow{w, {}});
    }
}

// previewSize: the decode for a thumbnail of that size (0: the full image).
inline void RunPixelData(const uint8_t* data, size_t size, const char* transferSyntax, int previewSize = 0)
{
    LowerAllocationLimit();
    if (size < PixelDataHeader::kSize)
        return;
    const PixelDataHeader h = PixelDataHeader::Read(data);
    // Images above 512 x 512 pixels only cost the fuzzer time (their refusal by the allocation
    // limit is tested in the unit tests); below it every path of a decoder is reached.
    if (size_t{h.Width} * h.Height > kMaxFuzzPixels)
        return;
    TMemoryStream source(std::span<const uint8_t>(data + PixelDataHeader::kSize, size - PixelDataHeader::kSize));
    TIEBufferedReadStream reader(source);
    TIOParamsVals params;
    params.ImageIndex = h.ImageIndex;
    params.PreviewSize = previewSize;
    TIEBitmap bitmap;
    TImageRead ctx;
    ctx.Output.IOParams = &params;
    ctx.Output.Bitmap = &bitmap;
    ctx.Source.Stream = &reader;
    ctx.Source.StreamSize = source.Size();
    SetImageAttributes(ctx, h, transferSyntax);
    if (Outcome([&] { ReadPixelData(ctx); }))
        CheckStatus(IsAborting(ctx.Status), ctx.Status);
    TouchImage(bitmap);
}

} // namespace calyxa::fuzz

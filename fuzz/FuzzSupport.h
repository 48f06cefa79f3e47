// Shared pieces of the libFuzzer harnesses: the defined outcomes, the memory ceiling, and the
// small input headers that tell a decoder harness what the data set around the data says.
#pragma once

#include "ByteOrder.h"
#include "Errors.h"
#include "TIEBitmap.h"
#include "TIEDICOMTags.h"
#include "TReadStatus.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <vector>

namespace calyxa::fuzz {

// Image buffers (and everything held to their limit) of at most 64 MiB: the fuzzer should not
// spend its time filling huge images that a tiny input declares.
constexpr size_t kAllocationLimit = size_t(64) << 20;

// The decoder targets skip inputs that declare more pixels than this.
constexpr size_t kMaxFuzzPixels = size_t(1) << 18;

inline void LowerAllocationLimit()
{
    static const bool done = [] {
        TIEBitmap::SetAllocationLimit(kAllocationLimit);
        return true;
    }();
    (void)done;
}

// Runs one input. The image layer's own errors (out of memory, stream errors) and a refused
// allocation are defined outcomes; anything else escapes and is a finding. True when the run
// returned without an exception.
template <typename F>
bool Outcome(F&& run)
{
    try {
        run();
        return true;
    } catch (const EIEError&) {
    } catch (const std::bad_alloc&) {
    }
    return false;
}

// A read that returned: Aborting is set exactly for the statuses of a failed read.
inline void CheckStatus(bool aborting, TReadStatus status)
{
    const bool failed = status == TReadStatus::CutShort || status == TReadStatus::Corrupt
        || status == TReadStatus::CannotOpen;
    if (aborting != failed || status == TReadStatus::TooLarge)
        __builtin_trap();
}

// The tag list's invariant: an entry with data holds DataLen + 1 bytes ending in a zero byte (the
// read of the last byte is checked by AddressSanitizer); an entry without data has no block.
inline void CheckTags(const TIEDICOMTags& tags)
{
    for (int i = 0; i < tags.Count(); ++i) {
        const PIEDICOMTag t = tags.GetTag(i);
        if (t->DataLen > 0 ? (!t->Data || t->Data[static_cast<size_t>(t->DataLen)] != 0) : t->Data != nullptr)
            __builtin_trap();
    }
}

// Reads every byte of the image so that a buffer smaller than its rows say is caught.
inline void TouchImage(const TIEBitmap& bitmap)
{
    if (bitmap.DataSize() > 0 && bitmap.Scanline(0) == nullptr)
        __builtin_trap();
    unsigned sum = 0;
    for (int y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* row = bitmap.Scanline(y);
        for (size_t x = 0; x < bitmap.RowLen(); ++x)
            sum += row[x];
    }
    volatile unsigned sink = sum;
    (void)sink;
}

// Little-endian writes of a harness header (reads use LoadLE16).
inline void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// The header of the pixel data harnesses (fuzz_rle, fuzz_jpeg): the attributes the parser would
// have read from the data set, followed by the pixel data value itself (for encapsulated data,
// from the item tag of the basic offset table on).
struct PixelDataHeader {
    static constexpr size_t kSize = 13;
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint8_t SamplesPerPixel = 1;
    uint8_t BitsStored = 8;
    uint8_t FrameCount = 1;
    int8_t ImageIndex = 0;
    uint8_t Flags = 0; // bit 0: signed samples, bit 1: MONOCHROME1, bit 2: a window, bit 3: planar
    uint16_t WindowCenter = 0;
    uint16_t WindowWidth = 0;

    static constexpr uint8_t kSigned = 1, kMonochrome1 = 2, kWindow = 4, kPlanar = 8;

    static PixelDataHeader Read(const uint8_t* p)
    {
        PixelDataHeader h;
        h.Width = LoadLE16(p);
        h.Height = LoadLE16(p + 2);
        h.SamplesPerPixel = p[4];
        h.BitsStored = p[5];
        h.FrameCount = p[6];
        h.ImageIndex = static_cast<int8_t>(p[7]);
        h.Flags = p[8];
        h.WindowCenter = LoadLE16(p + 9);
        h.WindowWidth = LoadLE16(p + 11);
        return h;
    }

    void Write(std::vector<uint8_t>& out) const
    {
        Put16(out, Width);
        Put16(out, Height);
        out.push_back(SamplesPerPixel);
        out.push_back(BitsStored);
        out.push_back(FrameCount);
        out.push_back(static_cast<uint8_t>(ImageIndex));
        out.push_back(Flags);
        Put16(out, WindowCenter);
        Put16(out, WindowWidth);
    }
};

// The header of fuzz_lossless: which output buffers to give, and the frame shape they are sized
// for (width x height x components samples each, exactly, so that any write past them is seen).
struct LosslessHeader {
    static constexpr size_t kSize = 6;
    uint8_t Mode = 0; // see the bits below
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint8_t Components = 1;

    static constexpr uint8_t kOut8 = 1, kOut16 = 2, kExpected = 4, kStreamApi = 8, kShortCount = 16;

    static LosslessHeader Read(const uint8_t* p)
    {
        return LosslessHeader{p[0], LoadLE16(p + 1), LoadLE16(p + 3), p[5]};
    }

    void Write(std::vector<uint8_t>& out) const
    {
        out.push_back(Mode);
        Put16(out, Width);
        Put16(out, Height);
        out.push_back(Components);
    }
};

} // namespace calyxa::fuzz

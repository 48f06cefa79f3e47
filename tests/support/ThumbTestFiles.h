// DICOM files for the thumbnail tests, made byte by byte in a scratch folder.
#pragma once

#include "DataSetBuilder.h"
#include "ScanTree.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace calyxa::test {

inline constexpr const char* kExplicitLE = "1.2.840.10008.1.2.1";
inline constexpr const char* kBaselineJPEG = "1.2.840.10008.1.2.4.50";

// An 8-bit grey image (MONOCHROME2, native), pixel (x, y) = value(x, y).
inline std::string GreyImage(int w, int h, const std::function<uint8_t(int x, int y)>& value)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = value(x, y);
    DataSetBuilder b;
    b.Meta(kExplicitLE).Text(0x0028, 0x0004, "CS", "MONOCHROME2").Image(h, w, 8).Pixels8(pixels);
    return std::string(b.Bytes().begin(), b.Bytes().end());
}

// A grey ramp across the image: 0 at the left edge to 255 at the right, plus a little of the row.
inline std::string RampImage(int w, int h)
{
    return GreyImage(w, h,
                     [w](int x, int y) { return static_cast<uint8_t>((x * 255 / std::max(1, w - 1) + y) & 0xFF); });
}

// A baseline JPEG file whose only fragment is garbage: the reader sets its abort flag.
inline std::string CorruptJPEGImage(int w, int h)
{
    DataSetBuilder b;
    b.Meta(kBaselineJPEG).Text(0x0028, 0x0004, "CS", "RGB").Image(h, w, 8, 3);
    b.U16(0x7FE0).U16(0x0010).Raw("OB").U16(0).U32(0xFFFFFFFF);
    b.U16(0xFFFE).U16(0xE000).U32(0); // empty offset table
    std::string garbage = "\xFF\xD8\xFF\xC0\x00\x02\x12\x34";
    garbage += std::string(64, 'Z');
    b.U16(0xFFFE).U16(0xE000).U32(static_cast<uint32_t>(garbage.size())).Raw(garbage);
    b.U16(0xFFFE).U16(0xE0DD).U32(0);
    return std::string(b.Bytes().begin(), b.Bytes().end());
}

// A native grey image whose samples are packed 12 bits each (Bits Allocated 12), a layout the
// reader does not decode: its bytes are there, but no picture may be made of them.
inline std::string Packed12BitImage(int w, int h)
{
    DataSetBuilder b;
    b.Meta(kExplicitLE).Text(0x0028, 0x0004, "CS", "MONOCHROME2").Image(h, w, 12).US(0x0028, 0x0100, 12);
    b.Pixels8(std::vector<uint8_t>((static_cast<size_t>(w) * static_cast<size_t>(h) * 3 + 1) / 2, 0x5A));
    return std::string(b.Bytes().begin(), b.Bytes().end());
}

// A DICOM file with image attributes but no pixel data.
inline std::string ImageWithoutPixels(int w, int h)
{
    DataSetBuilder b;
    b.Meta(kExplicitLE).Text(0x0028, 0x0004, "CS", "MONOCHROME2").Image(h, w, 8);
    return std::string(b.Bytes().begin(), b.Bytes().end());
}

} // namespace calyxa::test

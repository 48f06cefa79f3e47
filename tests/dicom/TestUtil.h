// Shared helpers of the reader tests.
#pragma once

#include "TIEBitmap.h"
#include "TImageIO.h"
#include "TMemoryStream.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace calyxa {

// Test messages name a status by its reason.
inline void PrintTo(TReadStatus status, std::ostream* os) { *os << ReadStatusText(status); }

} // namespace calyxa

namespace calyxa::test {

inline std::string TestFile(const std::string& relative) { return std::string(CALYXA_TESTDATA) + "/dicom/" + relative; }

// FNV-1a over the image rows (what a buffer holds, whatever its storage).
inline uint64_t BufferHash(const TIEBitmap& bmp)
{
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < bmp.Height(); ++y) {
        const uint8_t* row = bmp.Scanline(y);
        for (size_t i = 0; i < bmp.RowLen(); ++i) {
            h ^= row[i];
            h *= 1099511628211ull;
        }
    }
    return h;
}

inline std::vector<uint8_t> Pixels(const TIEBitmap& bmp)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < bmp.Height(); ++y)
        out.insert(out.end(), bmp.Scanline(y), bmp.Scanline(y) + bmp.RowLen());
    return out;
}

inline std::vector<uint16_t> Samples16(const TIEBitmap& bmp)
{
    std::vector<uint16_t> out;
    for (int y = 0; y < bmp.Height(); ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(bmp.Scanline(y));
        out.insert(out.end(), row, row + bmp.Width());
    }
    return out;
}

inline void LoadBytes(TImageIO& io, const std::vector<uint8_t>& bytes)
{
    TMemoryStream stream(bytes);
    io.LoadFromStreamDICOM(stream);
}

} // namespace calyxa::test

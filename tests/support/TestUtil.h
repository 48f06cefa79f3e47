// Shared helpers of the reader tests.
#pragma once

#include "TIEBitmap.h"
#include "TImageIO.h"
#include "TMemoryStream.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace calyxa {

// Test messages name a status by its reason.
inline void PrintTo(TReadStatus status, std::ostream* os) { *os << ReadStatusText(status); }

} // namespace calyxa

namespace calyxa::test {

// The path of a file of the test data (tests/data/dicom unless CALYXA_TESTDATA says otherwise).
inline std::string TestFile(const std::string& relative) { return std::string(CALYXA_TESTDATA) + "/dicom/" + relative; }

// Whether a file can be read, naming it when it cannot. A test asserts it for every file of the test
// data it reads, so that missing data fails the test with the file's name instead of crashing it.
inline ::testing::AssertionResult Readable(const std::string& path)
{
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec) && std::ifstream(path, std::ios::binary).is_open())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "test file missing or unreadable: " << path;
}

// A test name made of a label: every character other than a letter or digit becomes '_'.
inline std::string NameOf(std::string label)
{
    for (char& ch : label)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return label;
}

// The name of a file without its folder and extension, as a test name.
inline std::string StemOf(const std::string& path) { return NameOf(std::filesystem::path(path).stem().string()); }

// The bytes of a file; none when it cannot be read.
inline std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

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

// Builders of encapsulated pixel data values and a read that decodes them from memory.
#pragma once

#include "PixelData.h"
#include "TImageRead.h"
#include "TIEBufferedReadStream.h"
#include "TMemoryStream.h"
#include "TestUtil.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace calyxa::testing {

inline const std::string kRLESyntax = "1.2.840.10008.1.2.5";
inline const std::string kBaselineSyntax = "1.2.840.10008.1.2.4.50";

inline void PutU16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

inline void PutU32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

inline void PutItem(std::vector<uint8_t>& v, const std::vector<uint8_t>& data)
{
    PutU16(v, 0xFFFE);
    PutU16(v, 0xE000);
    PutU32(v, static_cast<uint32_t>(data.size()));
    v.insert(v.end(), data.begin(), data.end());
}

// A pixel data value: the basic offset table item (empty without a table), the fragments and
// the sequence delimiter. With table "auto", the offsets of the fragments are computed.
struct EncapsulatedValue {
    std::vector<std::vector<uint8_t>> fragments;
    std::optional<std::vector<uint32_t>> table; // nullopt: an empty table
    bool autoTable = false;

    std::vector<uint8_t> Build() const
    {
        std::vector<uint32_t> offsets;
        if (autoTable) {
            uint32_t at = 0;
            for (const auto& f : fragments) {
                offsets.push_back(at);
                at += 8 + static_cast<uint32_t>(f.size());
            }
        } else if (table) {
            offsets = *table;
        }
        std::vector<uint8_t> tableBytes;
        for (uint32_t o : offsets)
            PutU32(tableBytes, o);
        std::vector<uint8_t> v;
        PutItem(v, tableBytes);
        for (const auto& f : fragments)
            PutItem(v, f);
        PutU16(v, 0xFFFE);
        PutU16(v, 0xE0DD);
        PutU32(v, 0);
        return v;
    }
};

// An RLE fragment: the 64-byte header and the segments, offsets counted from the header.
inline std::vector<uint8_t> RLEFragment(const std::vector<std::vector<uint8_t>>& segments,
                                        const std::vector<std::optional<uint32_t>>& offsetOverride = {})
{
    std::vector<uint8_t> v;
    PutU32(v, static_cast<uint32_t>(segments.size()));
    uint32_t at = 64;
    for (size_t i = 0; i < 15; ++i) {
        uint32_t off = 0;
        if (i < segments.size()) {
            off = at;
            at += static_cast<uint32_t>(segments[i].size());
        }
        if (i < offsetOverride.size() && offsetOverride[i])
            off = *offsetOverride[i];
        PutU32(v, off);
    }
    for (const auto& s : segments)
        v.insert(v.end(), s.begin(), s.end());
    return v;
}

// PackBits: runs of three or more equal bytes as repeats, everything else as literals.
inline std::vector<uint8_t> PackBits(const std::vector<uint8_t>& in)
{
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < in.size()) {
        size_t run = 1;
        while (i + run < in.size() && run < 128 && in[i + run] == in[i])
            ++run;
        if (run >= 3) {
            out.push_back(static_cast<uint8_t>(static_cast<int8_t>(1 - static_cast<int>(run))));
            out.push_back(in[i]);
            i += run;
            continue;
        }
        size_t lit = 0;
        while (i + lit < in.size() && lit < 128) {
            if (i + lit + 2 < in.size() && in[i + lit] == in[i + lit + 1] && in[i + lit] == in[i + lit + 2])
                break;
            ++lit;
        }
        out.push_back(static_cast<uint8_t>(lit - 1));
        out.insert(out.end(), in.begin() + static_cast<ptrdiff_t>(i), in.begin() + static_cast<ptrdiff_t>(i + lit));
        i += lit;
    }
    return out;
}

// A read over a value in memory, standing after the first item tag as the parser leaves it.
struct EncapsulatedDecode {
    TMemoryStream memory;
    std::unique_ptr<TIEBufferedReadStream> reader;
    TIOParamsVals params;
    TIEBitmap bitmap;
    bool aborting = false;
    TImageRead ctx;

    EncapsulatedDecode(const std::string& syntax, int width, int height, int samples, int bitsStored)
    {
        ctx.Output.IOParams = &params;
        ctx.Output.Bitmap = &bitmap;
        ctx.Source.TransferSyntax = syntax;
        ctx.Image.Columns = width;
        ctx.Image.Rows = height;
        ctx.Image.SamplesPerPixel = samples;
        ctx.Image.BitsAllocated = bitsStored <= 8 ? 8 : 16;
        ctx.Image.BitsStored = bitsStored;
    }

    // Decodes the value (which begins with the first item tag).
    void Run(const std::vector<uint8_t>& value)
    {
        memory.Data() = value;
        memory.SetPosition(4);
        reader = std::make_unique<TIEBufferedReadStream>(memory);
        ctx.Source.Stream = reader.get();
        ctx.Source.StreamSize = static_cast<int64_t>(value.size());
        ReadEncapsulatedPixelData(ctx);
        aborting = aborting || IsAborting(ctx.Status);
    }

    std::vector<uint8_t> Bytes() const
    {
        return std::vector<uint8_t>(bitmap.Memory(), bitmap.Memory() + bitmap.DataSize());
    }
};

struct Raster {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> pixels; // rows from the top; colour as red, green, blue
};

// libjpeg-turbo's own full decode (djpeg, accurate integer DCT) as reference.
inline Raster Djpeg(const std::vector<uint8_t>& jpeg)
{
    static int serial = 0;
    const std::string base = ::testing::TempDir() + "calyxa_baseline_" + std::to_string(::getpid()) + "_"
        + std::to_string(serial++);
    {
        std::ofstream f(base + ".jpg", std::ios::binary);
        f.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    }
    const std::string cmd = "djpeg -dct int -pnm -outfile '" + base + ".pnm' '" + base + ".jpg'";
    Raster r;
    if (std::system(cmd.c_str()) != 0)
        return r;
    std::ifstream f(base + ".pnm", std::ios::binary);
    std::string magic;
    int maxval = 0;
    f >> magic >> r.width >> r.height >> maxval;
    f.get();
    r.channels = magic == "P6" ? 3 : 1;
    r.pixels.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    std::remove((base + ".jpg").c_str());
    std::remove((base + ".pnm").c_str());
    return r;
}

// The image buffer as djpeg writes it: colour turned back into red, green, blue.
inline std::vector<uint8_t> AsRGB(const TIEBitmap& b)
{
    std::vector<uint8_t> v(b.Memory(), b.Memory() + b.DataSize());
    if (b.PixelFormat() == TIEPixelFormat::ie24RGB)
        for (size_t i = 0; i + 2 < v.size(); i += 3)
            std::swap(v[i], v[i + 2]);
    return v;
}

} // namespace calyxa::testing

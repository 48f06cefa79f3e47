// Test helpers: what a JPEG file holds, read straight from its markers and through libjpeg (not
// through the image layer), and small synthetic pictures.
#pragma once

#include "TIEBitmap.h"

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace calyxa::test {

// The markers of a JPEG file up to its first scan, with the bytes of each APPn segment.
struct Marker {
    uint8_t Code = 0;
    std::vector<uint8_t> Payload; // the segment without its length field
};

inline std::vector<Marker> MarkersUpToScan(const std::vector<uint8_t>& f)
{
    std::vector<Marker> out;
    if (f.size() < 2 || f[0] != 0xFF || f[1] != 0xD8)
        return out;
    out.push_back({0xD8, {}});
    size_t p = 2;
    while (p + 4 <= f.size() && f[p] == 0xFF) {
        const uint8_t code = f[p + 1];
        const size_t len = static_cast<size_t>(f[p + 2]) << 8 | f[p + 3];
        if (len < 2 || p + 2 + len > f.size())
            break;
        out.push_back({code,
                       std::vector<uint8_t>(f.begin() + static_cast<std::ptrdiff_t>(p + 4),
                                            f.begin() + static_cast<std::ptrdiff_t>(p + 2 + len))});
        if (code == 0xDA)
            break;
        p += 2 + len;
    }
    return out;
}

// What libjpeg's decoder reports of a file, and its pixels as red, green, blue.
struct JpegFacts {
    bool Ok = false;
    int Width = 0, Height = 0, Components = 0;
    int ColorSpace = 0; // J_COLOR_SPACE of the file
    std::array<int, 3> HSamp{}, VSamp{}, QuantTable{};
    std::array<std::array<uint16_t, 64>, 2> Quant{}; // natural order
    bool Progressive = false;
    bool SawJFIF = false;
    int DensityUnit = -1, XDensity = 0, YDensity = 0;
    std::vector<uint8_t> Rgb; // Width x Height x 3, red first
};

namespace detail {

struct ErrorJump {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

inline void Jump(j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorJump*>(c->err)->jump, 1); }

// Holds only trivially destructible objects between setjmp and the libjpeg calls.
inline bool Decode(jpeg_decompress_struct& d, const std::vector<uint8_t>& bytes, JpegFacts& f, uint8_t* rgb,
                   ErrorJump& err)
{
    if (setjmp(err.jump))
        return false;
    jpeg_mem_src(&d, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d, TRUE);
    f.Width = static_cast<int>(d.image_width);
    f.Height = static_cast<int>(d.image_height);
    f.Components = d.num_components;
    f.ColorSpace = d.jpeg_color_space;
    for (int c = 0; c < d.num_components && c < 3; ++c) {
        f.HSamp[static_cast<size_t>(c)] = d.comp_info[c].h_samp_factor;
        f.VSamp[static_cast<size_t>(c)] = d.comp_info[c].v_samp_factor;
        f.QuantTable[static_cast<size_t>(c)] = d.comp_info[c].quant_tbl_no;
    }
    for (int t = 0; t < 2; ++t)
        if (d.quant_tbl_ptrs[t])
            for (int k = 0; k < 64; ++k)
                f.Quant[static_cast<size_t>(t)][static_cast<size_t>(k)] = d.quant_tbl_ptrs[t]->quantval[k];
    f.Progressive = d.progressive_mode != 0;
    f.SawJFIF = d.saw_JFIF_marker != 0;
    f.DensityUnit = d.density_unit;
    f.XDensity = d.X_density;
    f.YDensity = d.Y_density;
    if (!rgb)
        return true;
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = rgb + static_cast<size_t>(d.output_scanline) * d.output_width * 3;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    return true;
}

} // namespace detail

// Reads the header facts and, unless headerOnly, the pixels.
inline JpegFacts ReadJpeg(const std::vector<uint8_t>& bytes, bool headerOnly = false)
{
    JpegFacts f;
    jpeg_decompress_struct d{};
    detail::ErrorJump err{};
    d.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = detail::Jump;
    jpeg_create_decompress(&d);
    // First the size, to size the pixel buffer; then the whole read.
    f.Ok = detail::Decode(d, bytes, f, nullptr, err);
    jpeg_destroy_decompress(&d);
    if (!f.Ok || headerOnly)
        return f;
    f.Rgb.assign(static_cast<size_t>(f.Width) * static_cast<size_t>(f.Height) * 3, 0);
    jpeg_decompress_struct d2{};
    d2.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = detail::Jump;
    jpeg_create_decompress(&d2);
    f.Ok = detail::Decode(d2, bytes, f, f.Rgb.data(), err);
    jpeg_destroy_decompress(&d2);
    return f;
}

// libjpeg's own quantisation tables for a quality, limited to baseline values: luminance, chrominance.
inline std::array<std::array<uint16_t, 64>, 2> LibjpegQuantTables(int quality)
{
    std::array<std::array<uint16_t, 64>, 2> out{};
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    c.in_color_space = JCS_RGB;
    c.input_components = 3;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 64; ++k)
            out[static_cast<size_t>(t)][static_cast<size_t>(k)] = c.quant_tbl_ptrs[t]->quantval[k];
    jpeg_destroy_compress(&c);
    return out;
}

// A smooth colour picture in ie24RGB (blue, green, red in memory).
inline void MakeGradient(TIEBitmap& b, int w, int h)
{
    b.Allocate(w, h, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < h; ++y) {
        uint8_t* p = b.Scanline(y);
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = static_cast<uint8_t>(x * 255 / (w > 1 ? w - 1 : 1)); // blue
            p[1] = static_cast<uint8_t>(y * 255 / (h > 1 ? h - 1 : 1)); // green
            p[2] = static_cast<uint8_t>(255 - (x + y) * 127 / (w + h)); // red
        }
    }
}

} // namespace calyxa::test

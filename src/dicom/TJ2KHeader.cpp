/*
 * Reads the size, sample format and tile count from the start of a JPEG 2000 codestream, bare or
 * inside a JP2 file, without decoding pixels. ReadJ2KHeader locates the codestream and checks its
 * SIZ segment before filling in the sizes. CutShort means the data end too early, Corrupt that the
 * bytes present break a rule. JP2, Uniform and Subsampled are only ever switched away from their
 * defaults, so h should be a fresh one for each call.
 */
#include "TJ2KHeader.h"

#include <cstring>

namespace calyxa {

namespace {

uint16_t BE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t BE32(const uint8_t* p)
{
    // Each byte is widened first, as shifting a promoted int by 24 could reach its sign bit.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

constexpr uint8_t kJP2Signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};

// The codestream inside a JP2 file: the contents of its first 'jp2c' box. Empty span (and
// `cut`) when the file ends first.
std::span<const uint8_t> FindJP2Codestream(std::span<const uint8_t> data, bool& cut)
{
    size_t at = 0;
    cut = false;
    // A box starts with a 32-bit big-endian length, which counts the header too, and a 4-character
    // type.
    while (at + 8 <= data.size()) {
        uint64_t length = BE32(data.data() + at);
        const bool isCodestream = std::memcmp(data.data() + at + 4, "jp2c", 4) == 0;
        size_t head = 8;
        // Length 1 says that the real length follows the type as 64 bits, making the header 16
        // bytes.
        if (length == 1) {
            if (at + 16 > data.size())
                break;
            length = (uint64_t(BE32(data.data() + at + 8)) << 32) | BE32(data.data() + at + 12);
            head = 16;
        } else if (length == 0) {
            length = data.size() - at; // the box runs to the end of the file
        }
        // Such a length would stall the walk or point inside the header. cut stays false, so the
        // caller reports Corrupt.
        if (length < head)
            return {};
        if (isCodestream) {
            // A codestream box longer than the data is clamped, so the header of a truncated file
            // can still be read.
            const size_t end = length > data.size() - at ? data.size() : at + static_cast<size_t>(length);
            return data.subspan(at + head, end - at - head);
        }
        if (length > data.size() - at)
            break;
        at += static_cast<size_t>(length);
    }
    cut = true;
    return {};
}

} // namespace

TReadStatus ReadJ2KHeader(std::span<const uint8_t> data, TJ2KHeader& h)
{
    std::span<const uint8_t> cs = data;
    if (data.size() >= sizeof kJP2Signature && std::memcmp(data.data(), kJP2Signature, sizeof kJP2Signature) == 0) {
        h.JP2 = true;
        bool cut = false;
        cs = FindJP2Codestream(data, cut);
        if (cs.empty())
            return cut ? TReadStatus::CutShort : TReadStatus::Corrupt;
    } else if (data.size() < 4) {
        return TReadStatus::CutShort;
    }
    if (cs.size() < 4)
        return TReadStatus::CutShort;
    // The start marker SOC must be followed directly by SIZ.
    if (BE16(cs.data()) != 0xFF4F || BE16(cs.data() + 2) != 0xFF51)
        return TReadStatus::Corrupt;
    const uint8_t* p = cs.data() + 4;
    const size_t left = cs.size() - 4;
    if (left < 38)
        return TReadStatus::CutShort;
    const unsigned lsiz = BE16(p);
    const uint32_t xsiz = BE32(p + 4), ysiz = BE32(p + 8), xosiz = BE32(p + 12), yosiz = BE32(p + 16);
    const uint32_t xtsiz = BE32(p + 20), ytsiz = BE32(p + 24), xtosiz = BE32(p + 28), ytosiz = BE32(p + 32);
    const unsigned csiz = BE16(p + 36);
    // The segment has 38 fixed bytes and 3 for each component, so 3 components need a length of
    // 47.
    if (csiz == 0 || csiz > 16384 || lsiz != 38 + 3 * csiz)
        return TReadStatus::Corrupt;
    if (left < lsiz)
        return TReadStatus::CutShort;
    // The image area must not be empty, and the first tile must start at or before the image's
    // origin and reach past it. The sums are made in 64 bits so that they cannot wrap.
    if (xsiz <= xosiz || ysiz <= yosiz || xtsiz == 0 || ytsiz == 0 || xtosiz > xosiz || ytosiz > yosiz
        || uint64_t(xtosiz) + xtsiz <= xosiz || uint64_t(ytosiz) + ytsiz <= yosiz)
        return TReadStatus::Corrupt;
    h.Width = int64_t(xsiz) - xosiz;
    h.Height = int64_t(ysiz) - yosiz;
    h.Components = static_cast<int>(csiz);
    // Rounds up in each direction: a width of 1000 from origin 0 with tiles of 256 gives 1255 /
    // 256 = 4 columns.
    h.Tiles = ((int64_t(xsiz) - xtosiz + xtsiz - 1) / xtsiz) * ((int64_t(ysiz) - ytosiz + ytsiz - 1) / ytsiz);
    for (unsigned c = 0; c < csiz; ++c) {
        // The top bit is the sign and the low 7 bits are the precision less 1: 0x8B means signed
        // 12-bit samples.
        const uint8_t ssiz = p[38 + 3 * c];
        const uint8_t dx = p[39 + 3 * c];
        const uint8_t dy = p[40 + 3 * c];
        if (dx == 0 || dy == 0 || (ssiz & 0x7F) > 37)
            return TReadStatus::Corrupt;
        const int precision = (ssiz & 0x7F) + 1;
        const bool isSigned = (ssiz & 0x80) != 0;
        if (c == 0) {
            h.Precision = precision;
            h.Signed = isSigned;
        } else if (precision != h.Precision || isSigned != h.Signed) {
            h.Uniform = false;
        }
        if (dx != 1 || dy != 1)
            h.Subsampled = true;
    }
    return TReadStatus::Done;
}

} // namespace calyxa

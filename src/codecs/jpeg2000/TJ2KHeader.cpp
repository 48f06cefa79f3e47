/*
 * Finds the SIZ segment, either at the start of a bare codestream or inside a JP2 file's boxes,
 * and turns its big-endian fields into a TJ2KHeader. CheckJ2KFrame runs ReadJ2KHeader first, then
 * tests layout, tile count, memory and description in that order, so the first failed test decides
 * the outcome. EndsWithEOC is independent of both and looks only at the last bytes.
 */
#include "TJ2KHeader.h"

#include "ByteOrder.h"
#include "Errors.h"
#include "TDecodedFrame.h"

#include <cstring>

namespace calyxa {

namespace {

constexpr uint8_t kJP2Signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};

// The codestream inside a JP2 file: the contents of its first 'jp2c' box. Empty span (and
// `cut`) when the file ends first.
std::span<const uint8_t> FindJP2Codestream(std::span<const uint8_t> data, bool& cut)
{
    size_t at = 0;
    cut = false;
    while (at + 8 <= data.size()) {
        uint64_t length = LoadBE32(data.data() + at);
        const bool isCodestream = std::memcmp(data.data() + at + 4, "jp2c", 4) == 0;
        size_t head = 8;
        if (length == 1) {
            if (at + 16 > data.size())
                break;
            length = (uint64_t(LoadBE32(data.data() + at + 8)) << 32) | LoadBE32(data.data() + at + 12);
            head = 16;
        } else if (length == 0) {
            length = data.size() - at; // the box runs to the end of the file
        }
        // A box's length includes its own header. A smaller value would make the subtraction below
        // wrap or, at 0, keep the loop on the same box; cut stays false, so the caller reports
        // Corrupt.
        if (length < head)
            return {};
        if (isCodestream) {
            // A codestream box that claims more than the file holds is clipped to the file's end,
            // so the header of a truncated stream can still be read.
            const size_t end = length > data.size() - at ? data.size() : at + static_cast<size_t>(length);
            return data.subspan(at + head, end - at - head);
        }
        // Compared with the bytes left rather than by adding to at, since a 64-bit length could
        // overflow the sum.
        if (length > data.size() - at)
            break;
        at += static_cast<size_t>(length);
    }
    cut = true;
    return {};
}

} // namespace

// JP2, Uniform and Subsampled are only moved away from their defaults here, so h must arrive
// freshly constructed.
TCodecStatus ReadJ2KHeader(std::span<const uint8_t> data, TJ2KHeader& h)
{
    std::span<const uint8_t> cs = data;
    if (data.size() >= sizeof kJP2Signature && std::memcmp(data.data(), kJP2Signature, sizeof kJP2Signature) == 0) {
        h.JP2 = true;
        bool cut = false;
        cs = FindJP2Codestream(data, cut);
        if (cs.empty())
            return cut ? TCodecStatus::CutShort : TCodecStatus::Corrupt;
    } else if (data.size() < 4) {
        return TCodecStatus::CutShort;
    }
    if (cs.size() < 4)
        return TCodecStatus::CutShort;
    if (LoadBE16(cs.data()) != 0xFF4F || LoadBE16(cs.data() + 2) != 0xFF51)
        return TCodecStatus::Corrupt;
    const uint8_t* p = cs.data() + 4;
    const size_t left = cs.size() - 4;
    if (left < 38)
        return TCodecStatus::CutShort;
    const unsigned lsiz = LoadBE16(p);
    const uint32_t xsiz = LoadBE32(p + 4), ysiz = LoadBE32(p + 8), xosiz = LoadBE32(p + 12), yosiz = LoadBE32(p + 16);
    const uint32_t xtsiz = LoadBE32(p + 20), ytsiz = LoadBE32(p + 24), xtosiz = LoadBE32(p + 28),
                   ytosiz = LoadBE32(p + 32);
    const unsigned csiz = LoadBE16(p + 36);
    // The segment length counts itself: 38 fixed bytes and 3 per component, so three components
    // need exactly 47.
    if (csiz == 0 || csiz > 16384 || lsiz != 38 + 3 * csiz)
        return TCodecStatus::Corrupt;
    // Keeps the component loop in bounds: its last read is p[lsiz - 1].
    if (left < lsiz)
        return TCodecStatus::CutShort;
    // The first tile must cover the image's origin; the sums are widened to 64 bits because two
    // 32-bit fields can overflow.
    if (xsiz <= xosiz || ysiz <= yosiz || xtsiz == 0 || ytsiz == 0 || xtosiz > xosiz || ytosiz > yosiz
        || uint64_t(xtosiz) + xtsiz <= xosiz || uint64_t(ytosiz) + ytsiz <= yosiz)
        return TCodecStatus::Corrupt;
    h.Width = int64_t(xsiz) - xosiz;
    h.Height = int64_t(ysiz) - yosiz;
    h.Components = static_cast<int>(csiz);
    // Rounds up in each direction: 1000 columns from offset 0 in tiles of 256 give 1255 / 256 = 4.
    h.Tiles = ((int64_t(xsiz) - xtosiz + xtsiz - 1) / xtsiz) * ((int64_t(ysiz) - ytosiz + ytsiz - 1) / ytsiz);
    for (unsigned c = 0; c < csiz; ++c) {
        const uint8_t ssiz = p[38 + 3 * c];
        const uint8_t dx = p[39 + 3 * c];
        const uint8_t dy = p[40 + 3 * c];
        // The low seven bits hold the depth less one and the top bit the sign: 0x8B is 12 bits,
        // signed.
        if (dx == 0 || dy == 0 || (ssiz & 0x7F) > 37)
            return TCodecStatus::Corrupt;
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
    return TCodecStatus::Done;
}

TCodecStatus CheckJ2KFrame(const TFrameDescription& description, std::span<const uint8_t> frame,
                           const TJ2KFrameRules& rules, TJ2KHeader& header)
{
    const TCodecStatus read = ReadJ2KHeader(frame, header);
    if (read != TCodecStatus::Done)
        return read;
    // Tested before the memory limit, so an unsupported layout gets its status even when its size
    // would throw.
    if ((header.JP2 && !rules.AcceptsJP2) || (header.Components != 1 && header.Components != 3) || header.Precision > 16
        || !header.Uniform || header.Subsampled)
        return TCodecStatus::UnsupportedLayout;
    if (header.Tiles > 65535)
        return TCodecStatus::Corrupt;
    // Everything the library allocates grows with the declared size: refused here, before it has
    // seen a byte. Rows and columns are 16-bit numbers in a data set.
    if (header.Width > 65535 || header.Height > 65535
        || !FitsAllocationLimit(header.Width, header.Height, header.Components, rules.LibraryBytesPerSample))
        throw EOutOfMemory();
    if (!description.Matches(header.Width, header.Height, header.Components))
        return TCodecStatus::Corrupt;
    return TCodecStatus::Done;
}

bool EndsWithEOC(std::span<const uint8_t> d)
{
    const size_t n = d.size();
    // The trailing byte's value is not examined in the second form.
    return (n >= 2 && d[n - 2] == 0xFF && d[n - 1] == 0xD9) || (n >= 3 && d[n - 3] == 0xFF && d[n - 2] == 0xD9);
}

} // namespace calyxa

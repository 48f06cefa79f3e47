/*
 * Turns palette index pixels into 24-bit colour through three 8-bit tables, one each for red,
 * green and blue. Load fills fTable and fFirst, which the header's Lookup reads for each pixel
 * that ToColour converts, so Load has to return true first: the clamp in Entry needs a table with
 * at least one entry. Table data comes as packed bytes, as one word an entry, or as segments that
 * ExpandSegmented unrolls into words. Whichever it is, the table ends up holding one byte an
 * entry.
 */
#include "TPaletteColour.h"

#include "ByteOrder.h"

#include <algorithm>

namespace calyxa {

namespace {

// One more than a 16-bit descriptor word can hold, which is why a count of 0 stands for it.
constexpr size_t kMaxEntries = 65536;

// The value of the element as 16-bit words in the data set's byte order.
bool Words(const TIEDICOMTags& tags, uint16_t element, bool littleEndian, std::vector<uint16_t>& out)
{
    const int i = tags.IndexOf(0x0028, element);
    const TIEDICOMTag* tag = tags.GetTag(i);
    if (!tag || !tag->Data || tag->DataLen < 2)
        return false;
    // An odd last byte is dropped: 7 bytes give 3 words.
    const size_t n = static_cast<size_t>(tag->DataLen) / 2;
    out.resize(n);
    const uint8_t* d = tag->Data.get();
    for (size_t k = 0; k < n; ++k) {
        const uint16_t w = LoadLE16(d + 2 * k);
        out[k] = littleEndian ? w : Swap16(w);
    }
    return true;
}

// The raw bytes of the element (8-bit table data).
const TIEDICOMTag* Raw(const TIEDICOMTags& tags, uint16_t element)
{
    const TIEDICOMTag* tag = tags.GetTag(tags.IndexOf(0x0028, element));
    return tag && tag->Data && tag->DataLen > 0 ? tag : nullptr;
}

} // namespace

// Nested segments append to the same `out`, so the entry cap and the starting value of a linear
// segment carry across them. Malformed data ends the expansion but keeps the entries made so far,
// and the caller has to check for an empty result.
std::vector<uint16_t> TPaletteColour::ExpandSegmented(const std::vector<uint16_t>& words, size_t maxEntries)
{
    std::vector<uint16_t> out;
    // One pass over the segments from `at` to `end`; indirect segments (not nested) re-enter it.
    auto expand = [&](size_t at, size_t end, int depth, auto& self) -> void {
        size_t segments = 0;
        while (at + 1 < end && out.size() < maxEntries && segments++ < words.size()) {
            const uint16_t op = words[at];
            const size_t len = words[at + 1];
            if (op == 0) { // discrete: len values
                // The whole segment must lie before `end`: with len 3 it takes 5 words, the
                // opcode, the length and three values.
                if (at + 2 + len > end)
                    return;
                for (size_t k = 0; k < len && out.size() < maxEntries; ++k)
                    out.push_back(words[at + 2 + k]);
                at += 2 + len;
            } else if (op == 1) { // linear: len values ending at y1, from the last value out
                // The segment stores only its end value, so it needs an earlier entry to start
                // from and cannot come first.
                if (at + 2 >= end || out.empty())
                    return;
                const double y0 = out.back();
                const double y1 = words[at + 2];
                // From 10 to 20 with len 4 this adds 13, 15, 18 and 20: the start is not repeated
                // and the last value is exactly y1. With len 0 the loop does not run, so nothing
                // is divided by zero.
                for (size_t k = 1; k <= len && out.size() < maxEntries; ++k)
                    out.push_back(static_cast<uint16_t>(
                        y0 + (y1 - y0) * static_cast<double>(k) / static_cast<double>(len) + 0.5));
                at += 3;
            } else if (op == 2 && depth == 0) { // indirect: len segments at a word offset
                if (at + 3 >= end)
                    return;
                // The low word comes first: words 2 and 1 give 65538. The offset counts words from
                // the start of the whole table data, not from this segment.
                const size_t offset = words[at + 2] | (static_cast<size_t>(words[at + 3]) << 16);
                if (offset >= words.size())
                    return;
                // Only the segments it names: expand them one at a time from the offset.
                size_t p = offset;
                for (size_t s = 0; s < len && p + 1 < words.size() && out.size() < maxEntries; ++s) {
                    const uint16_t sop = words[p];
                    const size_t slen = words[p + 1];
                    // Size 0 marks anything but a discrete or linear segment. It ends the copying
                    // here, so an indirect segment cannot lead to another one and the recursion
                    // stays one level deep.
                    const size_t size = sop == 0 ? 2 + slen : sop == 1 ? 3 : 0;
                    if (size == 0 || p + size > words.size())
                        break;
                    // The end p + size confines the call to this one segment. A linear segment
                    // reached this way starts from the last entry in `out`, not from the value
                    // that precedes it at its own place.
                    self(p, p + size, depth + 1, self);
                    p += size;
                }
                at += 4;
            } else {
                // An unknown opcode has no known length to step over, so nothing after it can be
                // read.
                return;
            }
        }
    };
    expand(0, words.size(), 0, expand);
    return out;
}

void TPaletteColour::ToColour(TIEBitmap& indices) const
{
    const TIEPixelFormat format = indices.PixelFormat();
    if (format != TIEPixelFormat::ie8g && format != TIEPixelFormat::ie16g)
        return;
    // The colours need their own buffer, since a pixel grows from one or two bytes to three and
    // writing in place would overrun indices not yet read.
    TIEBitmap colour;
    colour.Allocate(indices.Width(), indices.Height(), TIEPixelFormat::ie24RGB);
    for (int y = 0; y < indices.Height(); ++y) {
        const uint8_t* in = indices.Scanline(y);
        uint8_t* out = colour.Scanline(y);
        for (int x = 0; x < indices.Width(); ++x, out += 3) {
            const int64_t index = format == TIEPixelFormat::ie8g ? in[x] : reinterpret_cast<const uint16_t*>(in)[x];
            // Red goes to byte 2 and blue to byte 0, the order in which TSampleFrame also writes
            // ie24RGB pixels.
            Lookup(index, out[2], out[1], out[0]);
        }
    }
    indices.Assign(colour);
}

bool TPaletteColour::Load(const TIEDICOMTags& tags, bool littleEndian, bool signedIndices)
{
    // Red, green and blue sit at consecutive element numbers, so c is simply added to the base.
    // When a later table fails, the earlier ones have already been replaced, and the object must
    // not be used for lookups.
    for (int c = 0; c < 3; ++c) {
        const auto offset = static_cast<uint16_t>(c);
        std::vector<uint16_t> descriptor;
        if (!Words(tags, static_cast<uint16_t>(0x1101 + offset), littleEndian, descriptor) || descriptor.size() < 3)
            return false;
        const size_t count = descriptor[0] == 0 ? kMaxEntries : descriptor[0];
        // The word 0xFFF6 is -10 with signed indices and 65526 otherwise.
        fFirst[static_cast<size_t>(c)] = signedIndices ? static_cast<int16_t>(descriptor[1]) : descriptor[1];
        const int bits = descriptor[2];
        std::vector<uint8_t>& table = fTable[static_cast<size_t>(c)];
        table.clear();

        std::vector<uint16_t> words;
        if (const TIEDICOMTag* plain = Raw(tags, static_cast<uint16_t>(0x1201 + offset))) {
            const auto bytes = static_cast<size_t>(plain->DataLen);
            // The length tells the two 8-bit layouts apart: 256 entries in 256 bytes are packed,
            // while in 512 bytes they take a word each.
            if (bits == 8 && bytes < 2 * count) {
                // 8-bit entries packed one a byte.
                table.assign(plain->Data.get(), plain->Data.get() + std::min(bytes, count));
                if (table.empty())
                    return false;
                continue;
            }
            // The result can be ignored: on failure `words` stays empty, and the check below
            // returns false.
            Words(tags, static_cast<uint16_t>(0x1201 + offset), littleEndian, words);
            // Words beyond the declared count are dropped. A table shorter than its count is kept
            // as it is, and Entry repeats its last entry for higher indices.
            words.resize(std::min(words.size(), count));
        } else {
            std::vector<uint16_t> segmented;
            if (!Words(tags, static_cast<uint16_t>(0x1221 + offset), littleEndian, segmented))
                return false;
            words = ExpandSegmented(segmented, count);
        }
        if (words.empty())
            return false;
        table.resize(words.size());
        for (size_t k = 0; k < words.size(); ++k) {
            // For 8-bit entries, a word above 255 is taken to carry its value in the high byte, so
            // 0xAB00 and 0x00AB both give 0xAB.
            const uint16_t w = words[k];
            // 16-bit entries keep their high byte; 8-bit entries stored one a word keep their value.
            table[k] = static_cast<uint8_t>(bits == 8 ? (w > 255 ? w >> 8 : w) : w >> 8);
        }
    }
    return true;
}

} // namespace calyxa

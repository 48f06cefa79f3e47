#include "LosslessJPEG.h"

#include "ByteOrder.h"
#include "JPEGUnstuffing.h"
#include "TJPEGBitReader.h"
#include "TJPEGHuffmanCode.h"
#include "TScratchBlock.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

namespace calyxa {

namespace {

constexpr int kTableCount = 4; // Huffman tables kept; components beyond the fourth share nothing
constexpr int kMaxCodes = 17;  // symbols 0..16 (difference sizes), so at most 17 codes a table

// One Huffman table of a DHT segment, and the symbol that ends a lookup that finds no code.
struct HuffmanTable {
    TJPEGHuffmanCode Code;
    uint8_t FallbackSymbol = 0; // the symbol of the table's last code
};

// What the sample loop looks up: for each value of the next 8 bits, the code length (1..8) and the
// symbol packed as length | symbol << 5; 0 when the code is longer than 8 bits.
// Besides, for each value of the next kComboBits bits, the whole difference when its code and the
// bits that follow it fit in them: bits consumed | difference << 8; 0 when they do not fit.
constexpr unsigned kComboBits = 12;
struct DecodeTable {
    std::array<uint16_t, 256> Fast{};
    std::array<uint32_t, 1u << kComboBits> Combo{};
    const HuffmanTable* Table = nullptr;
};

// Bounded reads of the header: bytes past the end of the data read as 0.
struct HeaderReader {
    const uint8_t* Data;
    size_t Size;
    uint32_t Byte(size_t pos) const { return pos < Size ? Data[pos] : 0u; }
    uint32_t Word(size_t pos) const { return Byte(pos) << 8 | Byte(pos + 1); }
};

// Reads one table at pos; false when it has more than 17 codes or a symbol above 16.
bool ReadHuffmanTable(const HeaderReader& in, size_t& pos, HuffmanTable& t)
{
    t = HuffmanTable{};
    ++pos; // table class and destination: tables are numbered by their order instead
    uint8_t counts[16];
    int total = 0;
    for (int l = 0; l < 16; ++l) {
        counts[l] = static_cast<uint8_t>(in.Byte(pos++));
        total += counts[l];
    }
    if (total > kMaxCodes)
        return false;
    uint8_t symbols[kMaxCodes];
    for (int i = 0; i < total; ++i) {
        const uint32_t symbol = in.Byte(pos++);
        if (symbol > 16)
            return false;
        symbols[i] = static_cast<uint8_t>(symbol);
    }
    t.Code.Assign(counts, symbols);
    if (total > 0)
        t.FallbackSymbol = symbols[total - 1];
    return true;
}

DecodeTable MakeDecodeTable(const HuffmanTable& t)
{
    DecodeTable d;
    d.Table = &t;
    // An over-full table can generate a code that does not fit its length: it is left out.
    t.Code.ForEachShortCode(8, [&](uint32_t first, uint32_t count, unsigned length, uint8_t symbol) {
        std::fill_n(d.Fast.begin() + first, count, static_cast<uint16_t>(length | uint32_t{symbol} << 5));
    });
    for (uint32_t bits = 0; bits < d.Combo.size(); ++bits) {
        const uint32_t f = d.Fast[bits >> (kComboBits - 8)];
        const uint32_t length = f & 31, symbol = f >> 5, s = symbol & 15;
        if (f == 0 || length + s > kComboBits)
            continue;
        const auto v = static_cast<int32_t>((bits >> (kComboBits - length - s)) & ((1u << s) - 1));
        int32_t diff = v < ((1 << s) >> 1) ? v - (1 << s) + 1 : v;
        if (symbol == 16)
            diff += 32768;
        d.Combo[bits] = (length + s) | static_cast<uint32_t>(diff) << 8;
    }
    return d;
}

// A code that the first-byte lookup does not resolve: after its first 8 bits, the code of the
// shortest length that matches, else (no code at all) the fallback symbol at the table's longest
// length (at least 9). peek holds the next 16 bits. Returns length | symbol << 5.
[[gnu::noinline]] uint32_t SlowDecode(const HuffmanTable& t, uint32_t peek)
{
    const uint32_t e = t.Code.FindLong(peek, 9);
    if (e != 0)
        return (e >> 8) | (e & 0xFF) << 5;
    return static_cast<uint32_t>(std::max(9, t.Code.LongestLength())) | uint32_t{t.FallbackSymbol} << 5;
}

using BitReader = TJPEGBitReader;

// Decodes one difference; the reader must hold at least 32 valid bits (a code of at most 16 bits
// and at most 15 bits of value).
inline int32_t DecodeDifference(uint64_t& acc, unsigned& count, const DecodeTable& table)
{
    uint32_t e = table.Fast[acc >> 56];
    if (e == 0) [[unlikely]]
        e = SlowDecode(*table.Table, static_cast<uint32_t>(acc >> 48));
    const unsigned length = e & 31;
    const uint32_t symbol = e >> 5;
    acc <<= length;
    const unsigned s = symbol & 15; // bits that follow: none for symbols 0 and 16
    const auto v = static_cast<int32_t>((acc >> 1) >> (63 - s));
    acc <<= s;
    count -= length + s;
    return JPEGExtend(v, s) + static_cast<int32_t>((symbol & 16) << 11); // symbol 16: 32768
}

// T.81 Table H.1; any other selection value predicts by Ra.
template <int Predictor>
inline int32_t Predict(int32_t ra, int32_t rb, int32_t rc)
{
    if constexpr (Predictor == 2)
        return rb;
    else if constexpr (Predictor == 3)
        return rc;
    else if constexpr (Predictor == 4)
        return ra + rb - rc;
    else if constexpr (Predictor == 5)
        return ra + ((rb - rc) >> 1);
    else if constexpr (Predictor == 6)
        return rb + ((ra - rc) >> 1);
    else if constexpr (Predictor == 7)
        return (ra + rb) >> 1;
    else
        return ra;
}

// The samples of an image as pixels of NC interleaved samples each (NC = 1: every sample of a row
// in one sequence with one table; NC = 3: three components with a table each), W pixels a row.
template <typename T, int NC>
struct Image {
    T* Out;
    size_t W;
    const DecodeTable* Tables[NC];
    int32_t Initial;
};

// The first line of a restart interval (or of the image): pixels [first, end) of one row. The
// first pixel is predicted by the initial prediction, the others by Ra.
template <typename T, int NC>
void DecodeFirstLine(const Image<T, NC>& img, BitReader& br, size_t first, size_t end)
{
    T* p = img.Out + first * NC;
    int32_t prev[NC];
    for (int k = 0; k < NC; ++k)
        prev[k] = img.Initial;
    for (size_t i = first; i < end; ++i) {
        for (int k = 0; k < NC; ++k) {
            br.Refill();
            const T v = static_cast<T>(prev[k] + DecodeDifference(br.Acc, br.Count, *img.Tables[k]));
            *p++ = v;
            prev[k] = v;
        }
    }
}

// Pixels [first, end) of a row that is not the first line of its restart interval; first is the
// start of the row. The first pixel is predicted by Rb, the others by the selected predictor.
template <typename T, int NC, int Predictor>
void DecodeRow(const Image<T, NC>& img, BitReader& br, size_t first, size_t end)
{
    const size_t stride = img.W * NC;
    T* p = img.Out + first * NC;
    const T* above = p - stride;
    T* const stop = img.Out + end * NC;
    const uint8_t* const data = br.Data;
    const size_t end8 = br.End;
    size_t pos = br.Pos;
    uint64_t acc = br.Acc;
    unsigned count = br.Count;

    auto refill = [&] {
        if (pos + 8 <= end8) [[likely]] {
            acc |= LoadBE64(data + pos) >> count;
            pos += (63 - count) >> 3;
            count |= 56;
        } else {
            br.Pos = pos;
            br.Acc = acc;
            br.Count = count;
            br.SlowRefill();
            pos = br.Pos;
            acc = br.Acc;
            count = br.Count;
        }
    };

    int32_t ra[NC], rc[NC];
    for (int k = 0; k < NC; ++k) {
        refill();
        const int32_t rb = above[k];
        const T v = static_cast<T>(rb + DecodeDifference(acc, count, *img.Tables[k]));
        p[k] = v;
        ra[k] = v;
        rc[k] = rb;
    }
    p += NC;
    above += NC;
    refill();
    // The lookup index of the next difference is taken before the refill: at least 25 bits are
    // valid after any difference, so the refill cannot change the top bits, and the lookup need not
    // wait for its load.
    uint32_t next = static_cast<uint32_t>(acc >> (64 - kComboBits));
    while (p < stop) {
        for (int k = 0; k < NC; ++k) {
            const int32_t rb = above[k];
            const int32_t pred = Predict<Predictor>(ra[k], rb, rc[k]);
            const uint32_t e = img.Tables[k]->Combo[next];
            int32_t diff;
            if (e != 0) [[likely]] {
                acc <<= (e & 31);
                count -= (e & 31);
                diff = static_cast<int32_t>(e) >> 8;
            } else {
                diff = DecodeDifference(acc, count, *img.Tables[k]);
            }
            next = static_cast<uint32_t>(acc >> (64 - kComboBits));
            refill();
            const T v = static_cast<T>(pred + diff);
            p[k] = v;
            ra[k] = v;
            rc[k] = rb;
        }
        p += NC;
        above += NC;
    }
    br.Pos = pos;
    br.Acc = acc;
    br.Count = count;
}

// Skips to the next restart marker: the first one that stood at or after the byte before the
// current one; decoding goes on where it stood. Without one, only zeros remain.
void SkipToRestartMarker(BitReader& br, const std::vector<size_t>& restarts, size_t& next)
{
    const size_t current = br.CurrentByte();
    const size_t from = current > 0 ? current - 1 : 0;
    while (next < restarts.size() && restarts[next] < from)
        ++next;
    if (next < restarts.size())
        br.Restart(restarts[next++]);
    else
        br.Restart(br.End);
}

// Decodes the whole image of M = W * rows pixels. Restart intervals count pixels; each begins with
// the initial prediction and its first line is predicted by Ra (T.81 H.1.2.1); the other rows start
// with Rb and go on with the selected predictor.
template <typename T, int NC, int Predictor>
void DecodeImage(const Image<T, NC>& img, BitReader& br, size_t rows, size_t interval,
                 const std::vector<size_t>& restarts)
{
    const size_t total = img.W * rows;
    size_t nextRestart = 0;
    size_t i = 0;
    while (i < total) {
        if (i > 0)
            SkipToRestartMarker(br, restarts, nextRestart);
        const size_t end = interval != 0 ? std::min(total, i + interval) : total;
        const size_t lineEnd = std::min(end, (i / img.W + 1) * img.W);
        DecodeFirstLine(img, br, i, lineEnd);
        i = lineEnd;
        while (i < end) {
            const size_t pieceEnd = std::min(end, i + img.W);
            DecodeRow<T, NC, Predictor>(img, br, i, pieceEnd);
            i = pieceEnd;
        }
    }
}

// A function of its own: inlined into DecodeScan, the sample loops lose registers to its
// surroundings (about one instruction a sample more, callgrind).
template <typename T, int NC>
[[gnu::noinline]] void DecodeWithPredictor(int predictor, const Image<T, NC>& img, BitReader& br, size_t rows,
                                           size_t interval, const std::vector<size_t>& restarts)
{
    switch (predictor) {
    case 2: DecodeImage<T, NC, 2>(img, br, rows, interval, restarts); break;
    case 3: DecodeImage<T, NC, 3>(img, br, rows, interval, restarts); break;
    case 4: DecodeImage<T, NC, 4>(img, br, rows, interval, restarts); break;
    case 5: DecodeImage<T, NC, 5>(img, br, rows, interval, restarts); break;
    case 6: DecodeImage<T, NC, 6>(img, br, rows, interval, restarts); break;
    case 7: DecodeImage<T, NC, 7>(img, br, rows, interval, restarts); break;
    default: DecodeImage<T, NC, 1>(img, br, rows, interval, restarts); break;
    }
}

bool IsFrameMarker(uint32_t m)
{
    return (m >= 0xC0 && m <= 0xC3) || (m >= 0xC5 && m <= 0xCB) || (m >= 0xCD && m <= 0xCF);
}

// What the markers before the scan say: the frame (SOF), the Huffman tables (the last DHT), the
// restart interval (DRI), the predictor and point transform (the first SOS), and where the
// entropy-coded data begins.
struct FrameHeader {
    TCodecStatus Status = TCodecStatus::Done; // Done when the header was read through its SOS
    bool Lossless = false;
    uint32_t P = 0, Y = 0, X = 0, Nf = 0, Ri = 0, Ss = 0, Pt = 0;
    std::array<HuffmanTable, kTableCount> Tables;
    int TableCount = 0;
    size_t ScanStart = 0;
};

// Reads the markers up to and including the first SOS. Status CutShort when the data ends first,
// Corrupt for a malformed segment or table.
FrameHeader ParseFrameHeader(const uint8_t* data, size_t size)
{
    FrameHeader h;
    const HeaderReader in{data, size};
    bool sawScan = false;
    size_t pos = 2; // start of image, taken as read
    while (pos < size) {
        if (data[pos] != 0xFF) {
            h.Status = TCodecStatus::Corrupt;
            return h;
        }
        if (pos + 1 >= size)
            break; // the data ends inside a marker
        const uint32_t m = data[pos + 1];
        if (m == 0xFF) { // a fill byte: the second FF may begin the marker
            pos += 1;
            continue;
        }
        pos += 2;
        if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD7))
            continue;
        if (pos + 2 > size) {
            h.Status = TCodecStatus::CutShort;
            return h;
        }
        const size_t length = in.Word(pos);
        if (length < 2 || length > size - pos) {
            h.Status = length < 2 ? TCodecStatus::Corrupt : TCodecStatus::CutShort;
            return h;
        }
        const size_t segmentEnd = pos + length;
        pos += 2;
        if (IsFrameMarker(m)) {
            h.P = in.Byte(pos);
            h.Y = in.Word(pos + 1);
            h.X = in.Word(pos + 3);
            h.Nf = in.Byte(pos + 5);
            if (m == 0xC3)
                h.Lossless = true;
        } else if (m == 0xC4) {
            int t = 0;
            HuffmanTable spare;
            do {
                if (!ReadHuffmanTable(in, pos, t < kTableCount ? h.Tables[t] : spare)) {
                    h.Status = TCodecStatus::Corrupt;
                    return h;
                }
                ++t;
            } while (pos <= segmentEnd && segmentEnd - pos >= 18);
            h.TableCount = t;
        } else if (m == 0xDD) {
            h.Ri = in.Word(pos);
        } else if (m == 0xDA) {
            const uint32_t ns = in.Byte(pos);
            const size_t q = pos + 1 + 2 * size_t{ns};
            h.Ss = in.Byte(q);
            h.Pt = in.Byte(q + 2) & 0x0F;
            sawScan = true;
        }
        pos = segmentEnd;
        if (m == 0xDA)
            break;
    }
    h.ScanStart = pos;
    // A frame that is not lossless is refused before the header's end matters.
    if (h.Lossless && !sawScan)
        h.Status = TCodecStatus::CutShort; // the header ran to the end of the data
    return h;
}

// Whether the frame can be decoded into the buffers given: Done, or why not.
TCodecStatus CheckFrame(const FrameHeader& h, size_t samples, std::span<uint16_t> out16, std::span<uint8_t> out8,
                        const TLosslessFrameShape* expected)
{
    if (!h.Lossless)
        return TCodecStatus::UnsupportedLayout;
    if (h.Nf > 0 && h.TableCount == 0)
        return TCodecStatus::Corrupt;
    if (h.P < 2 || h.P > 16 || h.Pt >= h.P)
        return TCodecStatus::Corrupt;
    if (expected
        && (expected->Width != static_cast<int>(h.X) || expected->Height != static_cast<int>(h.Y)
            || expected->Components != static_cast<int>(h.Nf)))
        return TCodecStatus::Corrupt;
    if (samples > 0 && (h.P == 8 ? out8.size() < samples : out16.size() < samples))
        return TCodecStatus::Corrupt;
    return TCodecStatus::Done;
}

// Decodes the scan that starts at data + h.ScanStart into the buffer of the frame's precision.
void DecodeScan(FrameHeader& h, const uint8_t* data, size_t size, std::span<uint16_t> out16, std::span<uint8_t> out8)
{
    // Fewer tables than components: every component uses the first.
    if (h.TableCount < static_cast<int>(h.Nf))
        for (int t = 1; t < kTableCount; ++t)
            h.Tables[t] = h.Tables[0];

    // The entropy-coded data without its stuffing, in a buffer of its own (large scans on huge
    // pages); every byte the bit reader reads is written first.
    std::vector<size_t> restarts;
    size_t from = h.ScanStart;
    const TScratchBlock scan(size - h.ScanStart);
    const size_t dataLength = UnstuffScan(data, size, from, scan.get(), restarts, TScanEnd::AtEndOfImage);
    BitReader br;
    br.Start(scan.get(), 0, dataLength);

    const auto initial = static_cast<int32_t>(1u << (h.P - h.Pt - 1));
    const int predictor = static_cast<int>(h.Ss);
    if (h.P == 8 && h.Nf == 3) {
        const DecodeTable d[3] = {MakeDecodeTable(h.Tables[0]), MakeDecodeTable(h.Tables[1]),
                                  MakeDecodeTable(h.Tables[2])};
        const Image<uint8_t, 3> img{out8.data(), h.X, {&d[0], &d[1], &d[2]}, initial};
        DecodeWithPredictor(predictor, img, br, h.Y, h.Ri, restarts);
    } else {
        const DecodeTable d = MakeDecodeTable(h.Tables[0]);
        const size_t w = size_t{h.X} * h.Nf;
        if (h.P == 8)
            DecodeWithPredictor(predictor, Image<uint8_t, 1>{out8.data(), w, {&d}, initial}, br, h.Y, h.Ri, restarts);
        else
            DecodeWithPredictor(predictor, Image<uint16_t, 1>{out16.data(), w, {&d}, initial}, br, h.Y, h.Ri, restarts);
    }
}

TCodecStatus Decode(const uint8_t* data, size_t size, std::span<uint16_t> out16, std::span<uint8_t> out8,
                    const TLosslessFrameShape* expected)
{
    if (size < 32)
        return TCodecStatus::CutShort;
    FrameHeader h = ParseFrameHeader(data, size);
    if (h.Status != TCodecStatus::Done)
        return h.Status;
    const size_t samples = size_t{h.X} * h.Y * h.Nf;
    if (const TCodecStatus fit = CheckFrame(h, samples, out16, out8, expected); fit != TCodecStatus::Done)
        return fit;
    if (samples > 0)
        DecodeScan(h, data, size, out16, out8);
    return TCodecStatus::Done;
}

} // namespace

TCodecStatus DecodeLosslessJPEG(TStream& stream, std::span<uint16_t> out16, std::span<uint8_t> out8, int64_t count,
                                const TLosslessFrameShape* expected)
{
    if (count < 32)
        return TCodecStatus::CutShort;
    // Never more than the stream holds, whatever count says.
    const int64_t available = stream.Size() - stream.Position();
    const int64_t wanted = std::max<int64_t>(std::min(count, available), 0);
    // Large fragments land on huge pages (TScratchBlock); only the bytes read are used.
    const TScratchBlock data(static_cast<size_t>(wanted));
    const int64_t got = wanted > 0 ? std::max<int64_t>(stream.Read(data.get(), wanted), 0) : 0;
    return Decode(data.get(), static_cast<size_t>(got), out16, out8, expected);
}

TCodecStatus DecodeLosslessJPEGBuffer(std::span<const uint8_t> data, std::span<uint16_t> out16, std::span<uint8_t> out8,
                                      const TLosslessFrameShape* expected)
{
    return Decode(data.data(), data.size(), out16, out8, expected);
}

} // namespace calyxa

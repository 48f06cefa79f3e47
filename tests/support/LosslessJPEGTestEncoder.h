// A small lossless JPEG writer for the decoder's tests: SOI, optional APP0/COM, SOF3, DHT, optional
// DRI, SOS, Huffman-coded differences with byte stuffing and restart markers, EOI. It predicts the way
// T.81 H.1.2.1 describes: the initial prediction at the start of the image and of every restart
// interval, Ra for the rest of the first line of an interval, Rb at the start of other rows and the
// selected predictor elsewhere.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <random>
#include <vector>

namespace calyxa::testjpeg {

using Bytes = std::vector<uint8_t>;

// A Huffman table as a DHT segment holds it.
struct HuffmanSpec {
    std::array<uint8_t, 16> Counts{}; // codes of length 1..16
    Bytes Symbols;
};

// Lengths 2, 3, 3, 3, 3, 3, 4, 5, ... 14 (like the standard DC tables, extended to all 17
// difference sizes) given to the symbols in the order of `ranking`, most frequent first.
inline HuffmanSpec RankedTable(const std::vector<int>& ranking)
{
    static constexpr int kLengths[17] = {2, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    HuffmanSpec table;
    for (size_t i = 0; i < ranking.size(); ++i)
        ++table.Counts[kLengths[i] - 1];
    for (int symbol : ranking)
        table.Symbols.push_back(static_cast<uint8_t>(symbol));
    return table;
}

inline std::vector<int> AllSymbols()
{
    std::vector<int> r(17);
    std::iota(r.begin(), r.end(), 0);
    return r;
}

struct CodeBook {
    std::array<uint32_t, 17> Code{};
    std::array<int, 17> Length{};
};

inline CodeBook MakeCodeBook(const HuffmanSpec& table)
{
    CodeBook book;
    uint32_t code = 0;
    size_t k = 0;
    for (int l = 1; l <= 16; ++l) {
        for (int c = 0; c < table.Counts[l - 1]; ++c, ++k) {
            book.Code[table.Symbols[k]] = code++;
            book.Length[table.Symbols[k]] = l;
        }
        code <<= 1;
    }
    return book;
}

inline void Put16(Bytes& out, int v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// A marker segment: FF, marker, length, payload.
inline void Segment(Bytes& out, uint8_t marker, const Bytes& payload)
{
    out.push_back(0xFF);
    out.push_back(marker);
    Put16(out, static_cast<int>(payload.size()) + 2);
    out.insert(out.end(), payload.begin(), payload.end());
}

inline Bytes SofPayload(int precision, int height, int width, int components)
{
    Bytes p{static_cast<uint8_t>(precision)};
    Put16(p, height);
    Put16(p, width);
    p.push_back(static_cast<uint8_t>(components));
    for (int c = 0; c < components; ++c) {
        p.push_back(static_cast<uint8_t>(c + 1));
        p.push_back(0x11);
        p.push_back(0);
    }
    return p;
}

inline Bytes DhtPayload(const std::vector<HuffmanSpec>& tables)
{
    Bytes p;
    for (size_t t = 0; t < tables.size(); ++t) {
        p.push_back(static_cast<uint8_t>(t));
        p.insert(p.end(), tables[t].Counts.begin(), tables[t].Counts.end());
        p.insert(p.end(), tables[t].Symbols.begin(), tables[t].Symbols.end());
    }
    return p;
}

inline Bytes SosPayload(int components, int predictor, int pointTransform, int tablesUsed = 1)
{
    Bytes p{static_cast<uint8_t>(components)};
    for (int c = 0; c < components; ++c) {
        p.push_back(static_cast<uint8_t>(c + 1));
        p.push_back(static_cast<uint8_t>((tablesUsed > 1 ? c : 0) << 4));
    }
    p.push_back(static_cast<uint8_t>(predictor));
    p.push_back(0);
    p.push_back(static_cast<uint8_t>(pointTransform));
    return p;
}

inline Bytes DriPayload(int interval)
{
    Bytes p;
    Put16(p, interval);
    return p;
}

// MSB-first bits with FF 00 stuffing; Flush pads the last byte with 1-bits.
class BitWriter {
public:
    explicit BitWriter(Bytes& out) : fOut(out) { }
    void Put(uint32_t bits, int length)
    {
        for (int i = length - 1; i >= 0; --i) {
            fAcc = static_cast<uint8_t>(fAcc << 1 | ((bits >> i) & 1));
            if (++fCount == 8)
                Emit();
        }
    }
    void Flush()
    {
        while (fCount != 0)
            Put(1, 1);
    }
    int StuffedBytes() const { return fStuffed; }

private:
    void Emit()
    {
        fOut.push_back(fAcc);
        if (fAcc == 0xFF) {
            fOut.push_back(0x00);
            ++fStuffed;
        }
        fAcc = 0;
        fCount = 0;
    }
    Bytes& fOut;
    uint8_t fAcc = 0;
    int fCount = 0;
    int fStuffed = 0;
};

enum class TableLayout {
    One,          // one DHT segment with one table for every component
    PerComponent, // one DHT segment with a table for each component, each different
    DecoyThenOne, // a DHT segment with a table that does not fit, then one with the table used
};

struct EncodeOptions {
    int Precision = 16;
    int Components = 1;
    int Predictor = 1;
    int PointTransform = 0; // lowers the initial prediction only
    int RestartInterval = 0;
    TableLayout Tables = TableLayout::One;
    bool AppSegments = true; // APP0 and COM before the frame, as other encoders write them
};

struct Encoded {
    Bytes Data;
    int StuffedBytes = 0;
    int RestartMarkers = 0;
};

inline int32_t Predict(int predictor, int32_t ra, int32_t rb, int32_t rc)
{
    switch (predictor) {
    case 2: return rb;
    case 3: return rc;
    case 4: return ra + rb - rc;
    case 5: return ra + ((rb - rc) >> 1);
    case 6: return rb + ((ra - rc) >> 1);
    case 7: return (ra + rb) >> 1;
    default: return ra;
    }
}

// One coded difference: its component, its size category (the Huffman symbol) and its extra bits.
struct CodedDifference {
    int Component;
    int Symbol;
    uint32_t Bits;
};

// The differences of a scan in coding order, and where each restart interval after the first begins.
struct CodedScan {
    std::vector<CodedDifference> Differences;
    std::vector<size_t> IntervalStarts; // index into Differences
};

// The difference's size category and extra bits (T.81 H.1.2.2, with the 16-bit special case of
// 32768, symbol 16 with no extra bits).
inline CodedDifference CodeDifference(int component, int32_t sample, int32_t pred, int32_t modulus)
{
    int32_t d = ((sample - pred) % modulus + modulus) % modulus;
    CodedDifference c{component, 0, 0};
    if (modulus == 65536 && d == 32768) {
        c.Symbol = 16;
    } else {
        if (d > modulus / 2)
            d -= modulus;
        int size = 0;
        while ((std::abs(d) >> size) != 0)
            ++size;
        c.Symbol = size;
        c.Bits = uint32_t(d >= 0 ? d : d + (1 << size) - 1);
    }
    return c;
}

// Predicts every sample as T.81 H.1.2.1 says and codes its difference; nc components interleaved,
// w units a row.
inline CodedScan CodeScan(const std::vector<uint16_t>& samples, size_t w, int nc, int height, const EncodeOptions& o)
{
    const size_t total = w * height;
    const int32_t modulus = o.Precision == 8 ? 256 : 65536;
    const int32_t initial = 1 << (o.Precision - o.PointTransform - 1);
    const size_t interval = size_t(o.RestartInterval);
    CodedScan scan;
    scan.Differences.reserve(total * nc);
    auto at = [&](size_t unit, int k) { return int32_t(samples[unit * nc + k]); };
    for (size_t i = 0; i < total; ++i) {
        const size_t start = interval ? i / interval * interval : 0;
        if (i == start && i > 0)
            scan.IntervalStarts.push_back(scan.Differences.size());
        const size_t row = i / w, col = i % w;
        for (int k = 0; k < nc; ++k) {
            int32_t pred;
            if (i == start)
                pred = initial;
            else if (row == start / w)
                pred = at(i - 1, k);
            else if (col == 0)
                pred = at(i - w, k);
            else
                pred = Predict(o.Predictor, at(i - 1, k), at(i - w, k), at(i - w - 1, k));
            scan.Differences.push_back(CodeDifference(k, at(i, k), pred, modulus));
        }
    }
    return scan;
}

// The symbols ranked by their frequency among the differences of the component (all for -1).
inline std::vector<int> RankSymbols(const std::vector<CodedDifference>& coded, int component)
{
    std::array<int, 17> freq{};
    for (const CodedDifference& c : coded)
        if (component < 0 || c.Component == component)
            ++freq[c.Symbol];
    std::vector<int> r = AllSymbols();
    std::stable_sort(r.begin(), r.end(), [&](int a, int b) { return freq[a] > freq[b]; });
    return r;
}

// The tables the scan uses: symbols ranked by their frequency (per component for PerComponent,
// where the second and third rankings are also turned around so that no two tables agree).
inline std::vector<HuffmanSpec> ScanTables(const std::vector<CodedDifference>& coded, const EncodeOptions& o,
                                           bool colour)
{
    std::vector<HuffmanSpec> used;
    if (o.Tables == TableLayout::PerComponent) {
        for (int k = 0; k < o.Components; ++k) {
            std::vector<int> r = RankSymbols(coded, colour ? k : -1);
            if (k == 1)
                std::reverse(r.begin() + 2, r.end());
            if (k == 2)
                std::rotate(r.begin(), r.begin() + 3, r.end());
            used.push_back(RankedTable(r));
        }
    } else {
        used.push_back(RankedTable(RankSymbols(coded, -1)));
    }
    return used;
}

// SOI and the marker segments up to SOS.
inline void WriteHeaders(Bytes& out, int width, int height, const EncodeOptions& o,
                         const std::vector<CodedDifference>& coded, const std::vector<HuffmanSpec>& used)
{
    out = {0xFF, 0xD8};
    if (o.AppSegments) {
        Segment(out, 0xE0, Bytes{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
        Segment(out, 0xFE, Bytes{'t', 'e', 's', 't'});
    }
    Segment(out, 0xC3, SofPayload(o.Precision, height, width, o.Components));
    if (o.Tables == TableLayout::DecoyThenOne) {
        std::vector<int> decoy = RankSymbols(coded, -1);
        std::reverse(decoy.begin(), decoy.end());
        Segment(out, 0xC4, DhtPayload({RankedTable(decoy)}));
    }
    Segment(out, 0xC4, DhtPayload(used));
    if (o.RestartInterval)
        Segment(out, 0xDD, DriPayload(o.RestartInterval));
    Segment(out, 0xDA, SosPayload(o.Components, o.Predictor, o.PointTransform, int(used.size())));
}

// The entropy-coded segments with a restart marker between intervals, then EOI.
inline void WriteScan(Encoded& e, const CodedScan& scan, const std::vector<HuffmanSpec>& used)
{
    std::vector<CodeBook> books;
    for (const HuffmanSpec& s : used)
        books.push_back(MakeCodeBook(s));
    Bytes& out = e.Data;
    BitWriter bits(out);
    size_t next = 0;
    for (size_t j = 0; j < scan.Differences.size(); ++j) {
        if (next < scan.IntervalStarts.size() && scan.IntervalStarts[next] == j) {
            bits.Flush();
            out.push_back(0xFF);
            out.push_back(static_cast<uint8_t>(0xD0 + (e.RestartMarkers & 7)));
            ++e.RestartMarkers;
            ++next;
        }
        const CodeBook& book = books[books.size() > 1 ? size_t(scan.Differences[j].Component) : 0];
        const CodedDifference& c = scan.Differences[j];
        bits.Put(book.Code[c.Symbol], book.Length[c.Symbol]);
        if (c.Symbol > 0 && c.Symbol < 16)
            bits.Put(c.Bits, c.Symbol);
    }
    bits.Flush();
    out.push_back(0xFF);
    out.push_back(0xD9);
    e.StuffedBytes = bits.StuffedBytes();
}

// samples: width * height * components values, row by row, components interleaved. An 8-bit image
// with three components is coded as three components with one table each (or one shared); any other
// image codes every row as one sequence of width * components samples.
inline Encoded Encode(const std::vector<uint16_t>& samples, int width, int height, const EncodeOptions& o)
{
    const bool colour = o.Precision == 8 && o.Components == 3;
    const int nc = colour ? 3 : 1;
    const size_t w = colour ? size_t(width) : size_t(width) * o.Components; // units (pixels) a row
    const CodedScan scan = CodeScan(samples, w, nc, height, o);
    const std::vector<HuffmanSpec> used = ScanTables(scan.Differences, o, colour);
    Encoded e;
    WriteHeaders(e.Data, width, height, o, scan.Differences, used);
    WriteScan(e, scan, used);
    return e;
}

// A test picture: smooth ramps with noise, sharp edges and, above 8 bits, a few jumps of exactly
// half the range (difference 32768, symbol 16) and values at both ends of the range.
inline std::vector<uint16_t> MakeImage(int width, int height, int components, int precision, uint32_t rngStart)
{
    std::mt19937 rng(rngStart);
    const int maxValue = (1 << precision) - 1;
    std::vector<uint16_t> s(size_t(width) * height * components);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                int v = (x * 37 + y * 11 + c * 50) * (maxValue / 255 + 1) / 8;
                v += int(rng() % 9) - 4;
                if ((x / 7 + y / 5) % 4 == 0)
                    v += maxValue / 3;
                if (rng() % 7 == 0)
                    v = int(rng() % (maxValue + 1u));
                s[(size_t(y) * width + x) * components + c] = uint16_t(std::clamp(v, 0, maxValue) & maxValue);
            }
    if (precision == 16 && s.size() > 8) {
        s[3] = uint16_t(s[2] ^ 0x8000);
        s[s.size() / 2] = uint16_t(s[s.size() / 2 - 1] + 32768);
        s[s.size() - 2] = 0xFFFF;
        s[s.size() - 1] = 0;
    }
    return s;
}

} // namespace calyxa::testjpeg

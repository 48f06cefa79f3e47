/*
 * Checks the lossless JPEG decoder from three sides: images from a test encoder that must come
 * back sample for sample, small streams built by hand whose results are worked out in the
 * comments, and DICOM files compared with uncompressed twins. Most tests go through DecodeBytes,
 * which hands the decoder either an 8-bit or a 16-bit buffer and widens the result so that one
 * comparison serves both. Buffers are filled with a known value before the call, and that value
 * shows afterwards what was written and what was left alone. The tables of cases drive
 * parameterized tests, so a new case is mostly a new row.
 */
#include "LosslessJPEG.h"
#include "LosslessJPEGTestEncoder.h"
#include "TMemoryStream.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

using namespace calyxa;
using namespace calyxa::testjpeg;

namespace {

// Decoded samples of either width, as 16-bit values.
struct Decoded {
    // Starts as a failure, so a result that no decode has filled in cannot pass for a success.
    TCodecStatus Status = TCodecStatus::Corrupt;
    std::vector<uint16_t> Samples;
};

// The outcomes that are not a failure: decoded, or not a lossless frame (nothing written).
bool Succeeded(TCodecStatus s) { return s == TCodecStatus::Done || s == TCodecStatus::UnsupportedLayout; }

// Decodes through the stream entry point into a buffer of exactly the image's size, filled with
// `fill` beforehand.
Decoded DecodeBytes(const Bytes& data, int precision, size_t samples, uint16_t fill = 0xABCD,
                    const TLosslessFrameShape* expected = nullptr)
{
    TMemoryStream stream(data);
    Decoded d;
    // Exactly 8 picks the byte buffer; every other precision, also 2 or 7, gets the 16-bit one.
    // The buffer not in use is passed as an empty span.
    if (precision == 8) {
        // The fill is cut to its low byte here: 0xABCD becomes 0xCD and 0xFFFF becomes 0xFF, so
        // two fills meant to differ must differ in that byte.
        std::vector<uint8_t> out(samples, static_cast<uint8_t>(fill));
        d.Status = DecodeLosslessJPEG(stream, {}, out, stream.Size(), expected);
        d.Samples.assign(out.begin(), out.end());
    } else {
        d.Samples.assign(samples, fill);
        d.Status = DecodeLosslessJPEG(stream, d.Samples, {}, stream.Size(), expected);
    }
    return d;
}

// ---------------------------------------------------------------------------------------------
// Round trips through the test encoder.

struct RoundTrip {
    const char* Name;
    int Precision;
    int Components;
    int Predictor;
    TableLayout Tables = TableLayout::One;
    int RestartRows = 0;  // restart interval: this many rows (of pixels in colour, of samples otherwise)
    int RestartExtra = 0; // ... plus this many units
    int PointTransform = 0;
    int Width = 37;
    int Height = 23;
};

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// Name must keep to that in every row.
std::string CaseName(const testing::TestParamInfo<RoundTrip>& info) { return info.param.Name; }

class LosslessJPEGRoundTrip : public testing::TestWithParam<RoundTrip> { };

TEST_P(LosslessJPEGRoundTrip, DecodesTheEncodersInput)
{
    const RoundTrip& c = GetParam();
    const std::vector<uint16_t> image = MakeImage(c.Width, c.Height, c.Components, c.Precision, 1234);
    const bool colour = c.Precision == 8 && c.Components == 3;
    // The restart interval counts units: a whole pixel for 8-bit colour, a single sample
    // otherwise. At width 37 a colour row is 37 units, but a 16-bit row of three components is
    // 111, because those are coded as one sequence.
    const int unitsPerRow = colour ? c.Width : c.Width * c.Components;
    EncodeOptions o;
    o.Precision = c.Precision;
    o.Components = c.Components;
    o.Predictor = c.Predictor;
    o.Tables = c.Tables;
    o.PointTransform = c.PointTransform;
    // Two rows and 5 extra units at width 37 give 2 * 37 + 5 = 79. With both fields 0 the interval
    // is 0, which means no restarts.
    o.RestartInterval = c.RestartRows * unitsPerRow + c.RestartExtra;
    const Encoded e = Encode(image, c.Width, c.Height, o);
    if (o.RestartInterval > 0) {
        const int units = unitsPerRow * c.Height;
        // One marker stands between two intervals and none after the last, hence rounding up and
        // taking one off. For 37 x 23 samples and an interval of 79: 851 units make 11 intervals
        // and so 10 markers. Without this check a case could pass although the encoder put in no
        // restarts at all.
        EXPECT_EQ(e.RestartMarkers, (units + o.RestartInterval - 1) / o.RestartInterval - 1);
    }

    const Decoded d = DecodeBytes(e.Data, c.Precision, image.size());
    ASSERT_EQ(d.Status, TCodecStatus::Done);
    // The assertion stops at the first wrong sample. A wrong prediction usually spreads to the
    // samples after it, so the first one is the useful one.
    for (size_t i = 0; i < image.size(); ++i)
        ASSERT_EQ(d.Samples[i], image[i]) << "first difference at sample " << i;
}

// Fields left out at the end of a row take the defaults of RoundTrip. The columns after the table
// layout are restart rows, extra units, point transform and width, so "0, 20, 0, 40" is an
// interval of 20 samples in rows of 40.
constexpr RoundTrip kRoundTrips[] = {
    {"P16_Predictor1", 16, 1, 1},
    {"P16_Predictor2", 16, 1, 2},
    {"P16_Predictor3", 16, 1, 3},
    {"P16_Predictor4", 16, 1, 4},
    {"P16_Predictor5", 16, 1, 5},
    {"P16_Predictor6", 16, 1, 6},
    {"P16_Predictor7", 16, 1, 7},
    {"P16_SecondDHTSegmentWins", 16, 1, 4, TableLayout::DecoyThenOne},
    {"P16_ThreeComponentsAsOneSequence", 16, 3, 5},
    {"P12_Predictor6_PointTransform3", 12, 1, 6, TableLayout::One, 0, 0, 3},
    {"P8_Predictor1", 8, 1, 1},
    {"P8_Predictor4", 8, 1, 4},
    {"P8_Predictor7", 8, 1, 7},
    {"P8_Colour_ThreeTables_Predictor1", 8, 3, 1, TableLayout::PerComponent},
    {"P8_Colour_ThreeTables_Predictor2", 8, 3, 2, TableLayout::PerComponent},
    {"P8_Colour_ThreeTables_Predictor3", 8, 3, 3, TableLayout::PerComponent},
    {"P8_Colour_ThreeTables_Predictor4", 8, 3, 4, TableLayout::PerComponent},
    {"P8_Colour_ThreeTables_Predictor5", 8, 3, 5, TableLayout::PerComponent},
    {"P8_Colour_ThreeTables_Predictor6", 8, 3, 6, TableLayout::PerComponent},
    {"P8_Colour_ThreeTables_Predictor7", 8, 3, 7, TableLayout::PerComponent},
    {"P8_Colour_OneTable_Predictor7", 8, 3, 7, TableLayout::One},
    {"P8_Colour_SecondDHTSegmentWins", 8, 3, 1, TableLayout::DecoyThenOne},
    // Restart intervals: whole rows, a row and a bit, and shorter than a row.
    {"P16_Restart2Rows_Predictor1", 16, 1, 1, TableLayout::One, 2},
    {"P16_Restart2Rows_Predictor7", 16, 1, 7, TableLayout::One, 2},
    {"P16_Restart1Row_Predictor2", 16, 1, 2, TableLayout::One, 1},
    {"P16_Restart2RowsAnd5_Predictor6", 16, 1, 6, TableLayout::One, 2, 5},
    {"P16_RestartRowPlus1_Predictor4", 16, 1, 4, TableLayout::One, 1, 1},
    {"P16_RestartHalfRow_Predictor5", 16, 1, 5, TableLayout::One, 0, 20, 0, 40},
    {"P16_Restart7Samples_Predictor4", 16, 1, 4, TableLayout::One, 0, 7},
    {"P8_Restart1Sample_Predictor1", 8, 1, 1, TableLayout::One, 0, 1},
    {"P8_Colour_Restart2Rows_Predictor1", 8, 3, 1, TableLayout::PerComponent, 2},
    {"P8_Colour_Restart3Rows_Predictor5", 8, 3, 5, TableLayout::One, 3},
    {"P8_Colour_RestartRowAnd7_Predictor7", 8, 3, 7, TableLayout::PerComponent, 1, 7},
    {"P8_Colour_Restart4Pixels_Predictor6", 8, 3, 6, TableLayout::PerComponent, 0, 4},
};

INSTANTIATE_TEST_SUITE_P(Cases, LosslessJPEGRoundTrip, testing::ValuesIn(kRoundTrips), CaseName);

// ---------------------------------------------------------------------------------------------
// Hand-made streams.

// SOI, SOF3, DHT with the given table, SOS, the given entropy-coded bytes and EOI.
Bytes SmallStream(int precision, int width, int height, int components, const HuffmanSpec& table, int predictor,
                  int pointTransform, const Bytes& scan, int restartInterval = 0)
{
    Bytes out{0xFF, 0xD8};
    // SofPayload takes the height before the width, the order of the frame header, while this
    // function takes the width first.
    Segment(out, 0xC3, SofPayload(precision, height, width, components));
    Segment(out, 0xC4, DhtPayload({table}));
    // The interval has to be announced before the scan it applies to, so this segment comes ahead
    // of the scan header.
    if (restartInterval)
        Segment(out, 0xDD, DriPayload(restartInterval));
    Segment(out, 0xDA, SosPayload(components, predictor, pointTransform));
    // The scan bytes go in as they are: the caller has to stuff an FF with 00 and place the
    // restart markers itself.
    out.insert(out.end(), scan.begin(), scan.end());
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

// Symbol 0 has the code 0, symbol `second` the code 1.
HuffmanSpec TwoSymbolTable(uint8_t second)
{
    HuffmanSpec t;
    // Counts[0] is the number of codes of one bit. With both of them taken, no bit pattern is
    // without a symbol, so any scan bits can be read with this table.
    t.Counts[0] = 2;
    t.Symbols = {0, second};
    return t;
}

struct FirstSample {
    int Precision;
    int PointTransform;
    bool Symbol16First; // the first difference is symbol 16, all others 0
    uint16_t Expected;  // every sample of the image
};

class LosslessJPEGFirstSample : public testing::TestWithParam<FirstSample> { };

TEST_P(LosslessJPEGFirstSample, InitialPredictionAndSymbol16)
{
    const FirstSample& c = GetParam();
    // One bit per sample: 16 bits are enough for the 12 samples. 0x80 starts with a 1, the code of
    // symbol 16, which is followed by no extra bits; the zeros after it are differences of 0.
    const Bytes scan{uint8_t(c.Symbol16First ? 0x80 : 0x00), 0x00};
    const Bytes data = SmallStream(c.Precision, 4, 3, 1, TwoSymbolTable(16), 1, c.PointTransform, scan);
    const Decoded d = DecodeBytes(data, c.Precision, 12);
    ASSERT_EQ(d.Status, TCodecStatus::Done);
    for (uint16_t s : d.Samples)
        EXPECT_EQ(s, c.Expected);
}

// The first prediction is 2 to the power (precision - point transform - 1), and the differences of
// 0 carry it through the image. Precision 12 with transform 3 gives 2^8 = 256, which shows that
// the decoder does not scale the samples back up. With symbol 16 at precision 12 the sum 2048 +
// 32768 = 34816 is kept whole, not cut to 12 bits.
INSTANTIATE_TEST_SUITE_P(Cases, LosslessJPEGFirstSample,
                         testing::Values(FirstSample{12, 0, false, 2048}, FirstSample{8, 0, false, 128},
                                         FirstSample{16, 0, false, 32768}, FirstSample{12, 3, false, 256},
                                         FirstSample{16, 15, false, 1}, FirstSample{2, 0, false, 2},
                                         FirstSample{7, 6, false, 1},
                                         // symbol 16: 32768 flips the top bit of a 16-bit sample and
                                         // changes nothing modulo 256
                                         FirstSample{16, 0, true, 0}, FirstSample{12, 0, true, 2048 + 32768},
                                         FirstSample{8, 0, true, 128}),
                         [](const testing::TestParamInfo<FirstSample>& i) {
                             // The suffix is needed for unique names: precision 12 without a
                             // transform occurs both with and without symbol 16.
                             return "precision" + std::to_string(i.param.Precision) + "_pt"
                                 + std::to_string(i.param.PointTransform) + (i.param.Symbol16First ? "_symbol16" : "");
                         });

// A stuffed FF followed by a data byte D7 at the end of an interval looks like a restart marker
// once the stuffing is gone; the decoder must skip to the real marker after it.
TEST(LosslessJPEG, StuffedFFBeforeD7IsNotARestartMarker)
{
    // Symbol 0 is coded 0, symbol 8 is coded 1 and followed by 8 bits. Row 0: 0, 0, 1+10000111,
    // 1+11111101, 0 and three pad bits: 0x30 0xFF 0xD7. Row 1: 1+00010000, 0, 0, 0, 0: 0x88 0x07.
    const Bytes scan{0x30, 0xFF, 0x00, 0xD7, 0xFF, 0xD0, 0x88, 0x07};
    // The interval of 5 is one row of the image, so the marker FF D0 stands between the two rows.
    const Bytes data = SmallStream(8, 5, 2, 1, TwoSymbolTable(8), 1, 0, scan, 5);
    const Decoded d = DecodeBytes(data, 8, 10);
    ASSERT_EQ(d.Status, TCodecStatus::Done);
    // Row 0: 10000111 is +135 and 128 + 135 = 263, which is 7 modulo 256; 11111101 is +253 and 7 +
    // 253 = 260, which is 4. Row 1: 00010000 begins with a 0 and so is negative, 16 - 255 = -239;
    // 128 - 239 = -111, which is 145 modulo 256.
    EXPECT_EQ(d.Samples, (std::vector<uint16_t>{128, 128, 7, 4, 4, 145, 145, 145, 145, 145}));
}

// Fill bytes (any number of FF) may stand before a marker.
TEST(LosslessJPEG, FillBytesBeforeMarkers)
{
    const std::vector<uint16_t> image = MakeImage(9, 7, 1, 16, 5);
    const Encoded e = Encode(image, 9, 7, {});
    for (int fills = 1; fills <= 3; ++fills) {
        // A fresh copy for each count, so the fill bytes do not add up from round to round.
        Bytes data = e.Data;
        data.insert(data.begin() + 2, size_t(fills), 0xFF); // before the first segment after SOI
        const Decoded d = DecodeBytes(data, 16, image.size());
        ASSERT_EQ(d.Status, TCodecStatus::Done) << fills;
        EXPECT_EQ(d.Samples, image) << fills;
    }
}

// ---------------------------------------------------------------------------------------------
// Headers that fail, and frames that do not fit the buffer.

struct HeaderCase {
    const char* Name;
    TCodecStatus Expected;
    // A plain function pointer, so a lambda used here must not capture anything; Good16 can be
    // named directly.
    Bytes (*Make)();
    int Precision = 16;          // which buffer to give: 8 or 16 bit
    size_t Samples = 12;         // its size
    TLosslessFrameShape Shape{}; // expected frame, when Components != 0
};

HuffmanSpec GoodTable() { return TwoSymbolTable(16); }
// The two zero bytes hold 16 codes of symbol 0, more than the 12 samples need, so the stream
// decodes and each sample is 32768. Several cases below damage this stream in one place.
Bytes Good16() { return SmallStream(16, 4, 3, 1, GoodTable(), 1, 0, {0, 0}); }

Bytes WithSegments(const std::vector<std::pair<uint8_t, Bytes>>& segments)
{
    Bytes out{0xFF, 0xD8};
    for (const auto& [marker, payload] : segments)
        Segment(out, marker, payload);
    // Four zero bytes stand in for the scan, followed by the end-of-image marker. They are added
    // whatever the segments are, so a stream that must end earlier cannot be made here.
    out.insert(out.end(), {0, 0, 0, 0, 0xFF, 0xD9});
    return out;
}

const HeaderCase kHeaderCases[] = {
    {"Baseline", TCodecStatus::UnsupportedLayout,
     [] {
         // Another frame type is not damage: the decoder reports a layout it does not handle and
         // leaves the buffer alone, so the caller can try something else.
         return WithSegments(
             {{0xC0, SofPayload(8, 3, 4, 1)}, {0xC4, DhtPayload({GoodTable()})}, {0xDA, SosPayload(1, 0, 0)}});
     }},
    {"EighteenCodes", TCodecStatus::Corrupt,
     [] {
         HuffmanSpec t;
         // Eighteen codes of 5 bits fit the 32 there are, and symbol 1 is valid, so only the
         // number of codes is wrong: differences have just the 17 categories 0 to 16.
         t.Counts[4] = 18;
         t.Symbols.assign(18, 1);
         return WithSegments({{0xC3, SofPayload(16, 3, 4, 1)}, {0xC4, DhtPayload({t})}, {0xDA, SosPayload(1, 1, 0)}});
     }},
    {"SymbolAbove16", TCodecStatus::Corrupt,
     [] {
         HuffmanSpec t = GoodTable();
         t.Symbols[1] = 17;
         return WithSegments({{0xC3, SofPayload(16, 3, 4, 1)}, {0xC4, DhtPayload({t})}, {0xDA, SosPayload(1, 1, 0)}});
     }},
    {"SecondTableBad", TCodecStatus::Corrupt,
     [] {
         HuffmanSpec t = GoodTable();
         // The first table in the segment is good, so the case fails only if the tables after it
         // are checked too.
         t.Symbols[0] = 200;
         return WithSegments(
             {{0xC3, SofPayload(16, 3, 4, 1)}, {0xC4, DhtPayload({GoodTable(), t})}, {0xDA, SosPayload(1, 1, 0)}});
     }},
    {"NoDHT", TCodecStatus::Corrupt,
     [] {
         // The comment segment adds length: without its 12 bytes the stream would be 31 bytes,
         // under the 32 the decoder asks for, and the result would be CutShort for the wrong
         // reason.
         return WithSegments({{0xFE, Bytes(8, 'x')}, {0xC3, SofPayload(16, 3, 4, 1)}, {0xDA, SosPayload(1, 1, 0)}});
     }},
    {"NoScan", TCodecStatus::CutShort,
     [] {
         Bytes b{0xFF, 0xD8};
         Segment(b, 0xC3, SofPayload(16, 3, 4, 1));
         Segment(b, 0xC4, DhtPayload({GoodTable()}));
         return b; // the data ends after the tables
     }},
    {"SegmentPastEnd", TCodecStatus::CutShort,
     [] {
         Bytes b = Good16();
         // A comment segment that claims 0x7FF0 = 32752 bytes, far more than follow. A length that
         // runs past the data counts as cut short, an impossible length, as in the next case, as
         // corrupt.
         b.insert(b.begin() + 2, {0xFF, 0xFE, 0x7F, 0xF0});
         return b;
     }},
    {"SegmentLengthBelow2", TCodecStatus::Corrupt,
     [] {
         Bytes b = Good16();
         // A segment's length includes its own two bytes, so 1 cannot be right.
         b.insert(b.begin() + 2, {0xFF, 0xFE, 0x00, 0x01});
         return b;
     }},
    {"NoFFWhereAMarkerBegins", TCodecStatus::Corrupt,
     [] {
         Bytes b = Good16();
         b.insert(b.begin() + 2, 0x12);
         return b;
     }},
    {"Precision17", TCodecStatus::Corrupt,
     [] {
         return SmallStream(17, 4, 3, 1, GoodTable(), 1, 0, {0, 0});
     }},
    {"Precision1", TCodecStatus::Corrupt,
     [] {
         return SmallStream(1, 4, 3, 1, GoodTable(), 1, 0, {0, 0});
     }},
    {"PointTransformEqualsPrecision", TCodecStatus::Corrupt,
     [] {
         // The transform must stay below the precision: 12 - 12 - 1 would make the exponent of the
         // first prediction negative. The largest that works, 15 at precision 16, is among the
         // first-sample cases.
         return SmallStream(12, 4, 3, 1, GoodTable(), 1, 12, {0, 0});
     }},
    {"FrameLargerThanBuffer", TCodecStatus::Corrupt, Good16, 16, 11},
    {"Precision8WithOnly16BitBuffer", TCodecStatus::Corrupt,
     [] {
         // The frame is a good one; what fails is that an 8-bit frame may not go into the 16-bit
         // buffer, the only one given.
         return SmallStream(8, 4, 3, 1, GoodTable(), 1, 0, {0, 0});
     },
     16},
    {"Precision16WithOnly8BitBuffer", TCodecStatus::Corrupt, Good16, 8},
    {"WidthNotExpected", TCodecStatus::Corrupt, Good16, 16, 12, {3, 4, 1}},
    {"HeightNotExpected", TCodecStatus::Corrupt, Good16, 16, 12, {4, 4, 1}},
    {"ComponentsNotExpected", TCodecStatus::Corrupt, Good16, 16, 12, {4, 3, 3}},
    {"AsExpected", TCodecStatus::Done, Good16, 16, 12, {4, 3, 1}},
};

class LosslessJPEGHeader : public testing::TestWithParam<HeaderCase> { };

TEST_P(LosslessJPEGHeader, ResultAndNothingWrittenOnFailure)
{
    const HeaderCase& c = GetParam();
    const Bytes data = c.Make();
    // Shorter data would be refused as CutShort before its header is looked at, and the case would
    // test nothing of its own.
    ASSERT_GE(data.size(), 32u);
    const TLosslessFrameShape* shape = c.Shape.Components ? &c.Shape : nullptr;
    // The buffer the case does not give stays empty; the one it gives is guarded on both sides.
    std::vector<uint16_t> buf16(c.Samples + 16, 0xABCD);
    std::vector<uint8_t> buf8(c.Samples + 16, 0xAB);
    // Of the 16 extra elements, 8 lie before the span and 8 after it, so a write just outside the
    // image shows up on either side.
    std::span<uint16_t> out16 = c.Precision == 16 ? std::span(buf16).subspan(8, c.Samples) : std::span<uint16_t>{};
    std::span<uint8_t> out8 = c.Precision == 8 ? std::span(buf8).subspan(8, c.Samples) : std::span<uint8_t>{};
    TMemoryStream stream(data);
    EXPECT_EQ(DecodeLosslessJPEG(stream, out16, out8, stream.Size(), shape), c.Expected);
    // The stream must stand at the end of the given count after a failure too, so what the caller
    // reads next does not depend on where decoding stopped.
    EXPECT_EQ(stream.Position(), stream.Size());
    // The one case that decodes is recognised by its name; renaming it, or adding a second case
    // that decodes, means changing this line.
    const bool decoded = std::string(c.Name) == "AsExpected";
    for (size_t i = 0; i < buf16.size(); ++i)
        if (!decoded || i < 8 || i >= 8 + c.Samples) {
            ASSERT_EQ(buf16[i], 0xABCD) << i;
        }
    // The one case that decodes is 16-bit, so the byte buffer must be untouched in every case.
    for (uint8_t b : buf8)
        ASSERT_EQ(b, 0xAB);
}

INSTANTIATE_TEST_SUITE_P(Cases, LosslessJPEGHeader, testing::ValuesIn(kHeaderCases),
                         [](const testing::TestParamInfo<HeaderCase>& i) { return std::string(i.param.Name); });

TEST(LosslessJPEG, FewerThan32BytesReadNothing)
{
    const Bytes data = Good16();
    TMemoryStream stream(data);
    std::vector<uint16_t> out(12, 7);
    // 31 is one below the minimum. The stream itself is longer, so it is the count that decides,
    // and nothing is read or written.
    EXPECT_EQ(DecodeLosslessJPEG(stream, out, {}, 31), TCodecStatus::CutShort);
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(out, std::vector<uint16_t>(12, 7));
    std::vector<uint8_t> copy(data.begin(), data.begin() + 31);
    EXPECT_EQ(DecodeLosslessJPEGBuffer(copy, out, {}), TCodecStatus::CutShort);
    // A count of 32 or more reads exactly that many bytes.
    TMemoryStream longer(data);
    // The scan is complete without the end-of-image marker, so the image decodes and its absence
    // is no error.
    const auto count = static_cast<int64_t>(data.size() - 2); // all but the end-of-image marker
    EXPECT_EQ(DecodeLosslessJPEG(longer, out, {}, count), TCodecStatus::Done);
    EXPECT_EQ(longer.Position(), count);
}

// ---------------------------------------------------------------------------------------------
// Cut and damaged streams: never outside the buffers (the sanitizer build checks), always the same
// result for the same bytes, and every sample written whenever the call succeeds.

TEST(LosslessJPEG, CutStreamsStayInBoundsAndAreDeterministic)
{
    struct Source {
        int Precision, Components, Interval;
        TableLayout Tables;
    };
    // Rows are 13 units wide, so intervals of 20 samples and 9 pixels put restarts in the middle
    // of rows.
    for (const Source& s : {Source{16, 1, 20, TableLayout::One}, Source{8, 3, 9, TableLayout::PerComponent}}) {
        const int w = 13, h = 9;
        const std::vector<uint16_t> image = MakeImage(w, h, s.Components, s.Precision, 77);
        EncodeOptions o;
        o.Precision = s.Precision;
        o.Components = s.Components;
        o.Predictor = 6;
        o.RestartInterval = s.Interval;
        o.Tables = s.Tables;
        const Bytes full = Encode(image, w, h, o).Data;
        // Runs from an empty stream up to and including the whole one, which must still give the
        // image.
        for (size_t cut = 0; cut <= full.size(); ++cut) {
            const Bytes part(full.begin(), full.begin() + cut);
            // The same bytes are decoded over two different fills. A sample the decoder reports as
            // decoded but did not write would be 0 in one result and all ones in the other, so
            // equal results show that each sample was written.
            const Decoded a = DecodeBytes(part, s.Precision, image.size(), 0x0000);
            const Decoded b = DecodeBytes(part, s.Precision, image.size(), 0xFFFF);
            ASSERT_EQ(a.Status, b.Status) << cut;
            if (Succeeded(a.Status)) {
                ASSERT_EQ(a.Samples, b.Samples) << "cut at " << cut;
            }
            if (cut == full.size()) {
                EXPECT_EQ(a.Samples, image);
            }
        }
    }
}

TEST(LosslessJPEG, DamagedStreamsStayInBounds)
{
    const int w = 16, h = 8;
    const std::vector<uint16_t> image = MakeImage(w, h, 1, 16, 3);
    EncodeOptions o;
    o.Predictor = 7;
    o.RestartInterval = 24;
    const Bytes full = Encode(image, w, h, o).Data;
    // A fixed seed: the generator's sequence is set by the C++ standard, so the round number
    // printed on a failure is enough to get the same damage again.
    std::mt19937 rng(99);
    for (int round = 0; round < 2000; ++round) {
        Bytes damaged = full;
        const int changes = 1 + int(rng() % 4);
        // About one change in four or slightly more writes FF, the byte that begins a marker;
        // purely random bytes would hit it far less often. Two changes may fall on the same place.
        for (int k = 0; k < changes; ++k)
            damaged[rng() % damaged.size()] = static_cast<uint8_t>(rng() % 4 == 0 ? 0xFF : rng());
        // The reader passes the shape it expects, so a damaged frame header cannot shrink the image.
        const TLosslessFrameShape shape{w, h, 1};
        const Decoded a = DecodeBytes(damaged, 16, image.size(), 0x0000, &shape);
        const Decoded b = DecodeBytes(damaged, 16, image.size(), 0xFFFF, &shape);
        ASSERT_EQ(a.Status, b.Status) << round;
        // A frame marker damaged into a non-lossless one succeeds with nothing written.
        const bool untouched = a.Samples == std::vector<uint16_t>(image.size(), 0x0000)
            && b.Samples == std::vector<uint16_t>(image.size(), 0xFFFF);
        if (a.Status == TCodecStatus::UnsupportedLayout) {
            ASSERT_TRUE(untouched) << round;
        }
        if (Succeeded(a.Status) && !untouched) {
            ASSERT_EQ(a.Samples, b.Samples) << round;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Files encoded by DCMTK, against their uncompressed twins.

Bytes ReadFile(const std::string& path)
{
    // A file that cannot be opened gives an empty result and no error, so the test checks that the
    // files are readable first.
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The top byte is made unsigned before the shift, since 0xE0 << 24 does not fit an int. The bytes
// FE FF 00 E0 give 0xE000FFFE. The caller must make sure that four bytes are there.
uint32_t Le32(const Bytes& b, size_t p) { return b[p] | b[p + 1] << 8 | b[p + 2] << 16 | uint32_t(b[p + 3]) << 24; }

// Offset of the value of the pixel data element (7FE0,0010) of an explicit VR little endian file.
size_t PixelDataValue(const Bytes& f)
{
    static const uint8_t kTag[] = {0xE0, 0x7F, 0x10, 0x00, 'O'};
    // Twelve bytes come before the value: tag 4, type 2, reserved 2 and length 4, so the length is
    // at the returned offset minus 4. The loop bound keeps these reads inside the file. The first
    // match is taken, and 0 can mean "not found" because a real offset is at least 12.
    for (size_t p = 0; p + 12 <= f.size(); ++p)
        if (std::memcmp(&f[p], kTag, 5) == 0 && (f[p + 5] == 'B' || f[p + 5] == 'W'))
            return p + 12;
    return 0;
}

struct FileCase {
    const char* Lossless;
    const char* Native;
    int Width, Height, Components, Precision;
};

class LosslessJPEGFiles : public testing::TestWithParam<FileCase> { };

TEST_P(LosslessJPEGFiles, DecodeToTheNativeSamples)
{
    const FileCase& c = GetParam();
    ASSERT_TRUE(test::Readable(test::TestFile(c.Lossless)));
    ASSERT_TRUE(test::Readable(test::TestFile(c.Native)));
    const Bytes jpeg = ReadFile(test::TestFile(c.Lossless));
    const Bytes native = ReadFile(test::TestFile(c.Native));
    // The first factor is widened so that the whole product is computed as size_t.
    const size_t n = size_t(c.Width) * c.Height * c.Components;
    const size_t bytes = c.Precision == 8 ? n : 2 * n;
    const size_t nat = PixelDataValue(native);
    ASSERT_NE(nat, 0u);
    // Holds because the sizes in the table are even; DICOM pads a value of odd length by one byte.
    ASSERT_EQ(Le32(native, nat - 4), bytes);
    ASSERT_LE(nat + bytes, native.size());

    // Encapsulated: undefined length, an item with the offset table, then the fragment's item.
    size_t p = PixelDataValue(jpeg);
    ASSERT_NE(p, 0u);
    ASSERT_EQ(Le32(jpeg, p - 4), 0xFFFFFFFFu);
    ASSERT_LE(p + 8, jpeg.size());
    ASSERT_EQ(Le32(jpeg, p), 0xE000FFFEu);
    // Skips the first item, its 8 bytes of tag and length and then the offset table, which may be
    // empty.
    p += 8 + Le32(jpeg, p + 4);
    ASSERT_LE(p + 8, jpeg.size());
    ASSERT_EQ(Le32(jpeg, p), 0xE000FFFEu);
    p += 8;

    // As the reader calls it: from the fragment to the end of the file.
    TMemoryStream stream(jpeg);
    stream.SetPosition(int64_t(p));
    const TLosslessFrameShape shape{c.Width, c.Height, c.Components};
    if (c.Precision == 8) {
        std::vector<uint8_t> out(n);
        // The count reaches past the fragment to whatever ends the file, so the decoder has to
        // find the end of the image itself and still leave the stream at the end of the count.
        ASSERT_EQ(DecodeLosslessJPEG(stream, {}, out, stream.Size() - int64_t(p), &shape), TCodecStatus::Done);
        EXPECT_EQ(0, std::memcmp(out.data(), &native[nat], bytes));
    } else {
        std::vector<uint16_t> out(n);
        ASSERT_EQ(DecodeLosslessJPEG(stream, out, {}, stream.Size() - int64_t(p), &shape), TCodecStatus::Done);
        std::vector<uint16_t> expected(n);
        // The samples are put together byte by byte, low byte first, so the comparison does not
        // depend on the byte order of the machine.
        for (size_t i = 0; i < n; ++i)
            expected[i] = uint16_t(native[nat + 2 * i] | native[nat + 2 * i + 1] << 8);
        EXPECT_EQ(out, expected);
    }
    EXPECT_EQ(stream.Position(), stream.Size());
}

INSTANTIATE_TEST_SUITE_P(
    Dcmtk, LosslessJPEGFiles,
    testing::Values(FileCase{"generated/CT_small_lossless_sv1.dcm", "real/CT_small.dcm", 128, 128, 1, 16},
                    FileCase{"generated/CT_small_lossless_sv2.dcm", "real/CT_small.dcm", 128, 128, 1, 16},
                    FileCase{"generated/CT_small_lossless_sv3.dcm", "real/CT_small.dcm", 128, 128, 1, 16},
                    FileCase{"generated/CT_small_lossless_sv4.dcm", "real/CT_small.dcm", 128, 128, 1, 16},
                    FileCase{"generated/CT_small_lossless_sv5.dcm", "real/CT_small.dcm", 128, 128, 1, 16},
                    FileCase{"generated/CT_small_lossless_sv6.dcm", "real/CT_small.dcm", 128, 128, 1, 16},
                    FileCase{"generated/CT_small_lossless_sv7.dcm", "real/CT_small.dcm", 128, 128, 1, 16},
                    FileCase{"generated/MR_small_lossless_sv1.dcm", "real/MR_small.dcm", 64, 64, 1, 16},
                    FileCase{"generated/SC_rgb_lossless_sv1.dcm", "generated/SC_rgb_native.dcm", 100, 100, 3, 8},
                    FileCase{"generated/SC_rgb_lossless_sv7.dcm", "generated/SC_rgb_native.dcm", 100, 100, 3, 8}),
    [](const testing::TestParamInfo<FileCase>& i) {
        std::string s = i.param.Lossless;
        // Takes off the folder and the extension, whose slash and dot GoogleTest does not accept:
        // "generated/CT_small_lossless_sv1.dcm" becomes "CT_small_lossless_sv1".
        s = s.substr(s.find('/') + 1);
        s = s.substr(0, s.find('.'));
        return s;
    });

} // namespace

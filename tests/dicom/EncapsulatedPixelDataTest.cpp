/*
 * Builds DICOM RLE values in memory, decodes them and compares the bitmap bytes, the read status
 * and the abort flag with hand-computed results. A typical test packs planes with PackBits, puts
 * them behind an RLE header with RLEFragment, wraps that as an encapsulated value and passes it to
 * an EncapsulatedDecode, whose ctx and params must be set before Run. The first half covers how
 * segments become pixels, the second how a frame is found from the offset table, the frame count
 * and the image index. Grey output is stretched between its minimum and maximum, so grey test data
 * usually holds both extremes to come out unchanged.
 */
#include "EncapsulatedTestSupport.h"

#include "Errors.h"
#include "PixelData.h"
#include "TIEBitmap.h"
#include "TMemoryStream.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace calyxa;
using namespace calyxa::testing;

namespace {

// Wraps one fragment and leaves the offset table at its default, for tests where locating the
// frame is not the point.
std::vector<uint8_t> Single(const std::vector<uint8_t>& fragment)
{
    EncapsulatedValue v;
    v.fragments = {fragment};
    return v.Build();
}

// i counts samples, not bytes, and assumes rows follow each other without padding. memcpy reads
// the two bytes in host order without needing an aligned pointer.
uint16_t Sample16(const TIEBitmap& b, size_t i)
{
    uint16_t v;
    std::memcpy(&v, b.Memory() + 2 * i, 2);
    return v;
}

} // namespace

// ---- RLE images ----

TEST(EncapsulatedRLE, Grey8BitFromAnEmptyOffsetTable)
{
    const std::vector<uint8_t> pixels = {0, 255, 10, 10, 10, 10, 200, 201, 202, 3, 3, 3};
    // The signed results truncate: 0 gives 56 * 255 / 66 = 216.4, stored as 216, and -1 gives 55 *
    // 255 / 66 = 212.5, stored as 212. The same bytes serve both cases, so only the sign
    // interpretation differs.
    const struct {
        int pixelRepresentation;
        std::vector<uint8_t> expected;
    } cases[] = {
        // Unsigned: 0 and 255 are in the image, so the min/max stretch keeps every value.
        {0, pixels},
        // Signed: 0 -1 10 10 10 10 -56 -55 -54 3 3 3, stretched from -56 to 10 by 255 / 66.
        {1, {216, 212, 255, 255, 255, 255, 0, 3, 7, 227, 227, 227}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixelRepresentation);
        EncapsulatedDecode d(kRLESyntax, 4, 3, 1, 8);
        d.ctx.Image.PixelRepresentation = c.pixelRepresentation;
        d.Run(Single(RLEFragment({PackBits(pixels)})));
        EXPECT_FALSE(d.aborting);
        EXPECT_EQ(d.ctx.Status, TReadStatus::Done);
        // The format and size checks are fatal because the byte comparison means nothing on a
        // bitmap of another layout.
        ASSERT_EQ(d.bitmap.PixelFormat(), TIEPixelFormat::ie8g);
        ASSERT_EQ(d.bitmap.Width(), 4);
        ASSERT_EQ(d.bitmap.Height(), 3);
        EXPECT_EQ(d.Bytes(), c.expected);
    }
}

TEST(EncapsulatedRLE, Grey16BitTakesHighBytesFromSegment1AndLowBytesFromSegment2)
{
    // 0x0000 and 0xFFFF span the full range, so the stretch changes nothing. 0x1234 splits into
    // 0x12 and 0x34 and would return as 0x3412 if the two segments were swapped; 0x00FF and 0xFF00
    // would trade places.
    const std::vector<uint16_t> samples = {0x0000, 0xFFFF, 0x1234, 0xABCD, 0x00FF, 0xFF00};
    std::vector<uint8_t> high, low;
    for (uint16_t s : samples) {
        high.push_back(static_cast<uint8_t>(s >> 8));
        low.push_back(static_cast<uint8_t>(s));
    }
    EncapsulatedDecode d(kRLESyntax, 3, 2, 1, 16);
    d.Run(Single(RLEFragment({PackBits(high), PackBits(low)})));
    EXPECT_FALSE(d.aborting);
    ASSERT_EQ(d.bitmap.PixelFormat(), TIEPixelFormat::ie16g);
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(Sample16(d.bitmap, i), samples[i]) << i;
}

TEST(EncapsulatedRLE, ColourSegmentsAreRedGreenBlue)
{
    // Pixels: red, green, blue, white. Stored blue, green, red.
    EncapsulatedDecode d(kRLESyntax, 2, 2, 3, 8);
    // The arguments are planes, not pixels: the first segment holds the red of all four pixels.
    // Pixel 0 takes 255, 0, 0 from the three planes and is expected as the bytes 0, 0, 255.
    d.Run(Single(RLEFragment({PackBits({255, 0, 0, 255}), PackBits({0, 255, 0, 255}), PackBits({0, 0, 255, 255})})));
    EXPECT_FALSE(d.aborting);
    ASSERT_EQ(d.bitmap.PixelFormat(), TIEPixelFormat::ie24RGB);
    const std::vector<uint8_t> expected = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
    EXPECT_EQ(d.Bytes(), expected);
}

TEST(EncapsulatedRLE, PureRedImage)
{
    const int w = 5, h = 3;
    EncapsulatedDecode d(kRLESyntax, w, h, 3, 8);
    d.Run(Single(RLEFragment({PackBits(std::vector<uint8_t>(w * h, 255)), PackBits(std::vector<uint8_t>(w * h, 0)),
                              PackBits(std::vector<uint8_t>(w * h, 0))})));
    EXPECT_FALSE(d.aborting);
    const std::vector<uint8_t> bytes = d.Bytes();
    // 5 * 3 * 3 = 45 bytes, so Bytes() has no row padding: a row is 15 bytes, which 4-byte
    // alignment would make 16. The check is fatal because the loop below reads in steps of three.
    ASSERT_EQ(bytes.size(), size_t(w * h * 3));
    for (size_t i = 0; i < bytes.size(); i += 3) {
        EXPECT_EQ(bytes[i + 2], 255);
        EXPECT_EQ(bytes[i + 1], 0);
        EXPECT_EQ(bytes[i], 0);
    }
}

TEST(EncapsulatedRLE, SegmentOffsetsPastTheFragmentOrStreamLeaveThePlaneZero)
{
    // Green's offset points past its fragment (into the next item), blue's past the stream.
    const std::vector<uint8_t> red = PackBits({255, 255, 0, 255});
    EncapsulatedValue v;
    // 64 is the RLE header and 8 the tag and length of the next item, so green's offset lands on
    // 0x01, 77, 77. Followed, it would unpack as a literal of two bytes and put 77 into green; the
    // expected zeros show that a segment may not reach outside its own fragment. Red keeps its
    // true offset and must still decode.
    v.fragments = {RLEFragment({red}, {std::nullopt, 64 + static_cast<uint32_t>(red.size()) + 8, 0xFFFFFFF0u}),
                   {0x01, 77, 77}};
    EncapsulatedDecode d(kRLESyntax, 2, 2, 3, 8);
    d.Run(v.Build());
    EXPECT_FALSE(d.aborting);
    const std::vector<uint8_t> expected = {0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 255};
    EXPECT_EQ(d.Bytes(), expected);
}

TEST(EncapsulatedRLE, RunsPastThePlaneOfATinyImageStayInTheBuffer)
{
    // Each segment ends with a run of 128 bytes where the plane has room for one or two.
    {
        // 0x00 copies one literal byte; 0x81 is 129, a run of 257 - 129 = 128 bytes. Only one byte
        // of the plane is left, so 127 must be dropped.
        EncapsulatedDecode d(kRLESyntax, 2, 1, 1, 8);
        d.Run(Single(RLEFragment({{0x00, 0, 0x81, 255}})));
        EXPECT_EQ(d.Bytes(), (std::vector<uint8_t>{0, 255}));
    }
    {
        // 12 bits stored still takes two segments and two bytes a sample. The high plane becomes
        // 0x00, 0xFF and the low plane 0x00, 0x00, giving 0x0000 and 0xFF00; the stretch then
        // lifts the larger to 0xFFFF.
        EncapsulatedDecode d(kRLESyntax, 1, 2, 1, 12);
        d.Run(Single(RLEFragment({{0x00, 0x00, 0x81, 0xFF}, {0x81, 0x00}})));
        ASSERT_EQ(d.bitmap.DataSize(), 4u);
        EXPECT_EQ(Sample16(d.bitmap, 0), 0);
        EXPECT_EQ(Sample16(d.bitmap, 1), 0xFFFF);
    }
    {
        // With one pixel, a run that spilled over would have no later pixel to land in, only
        // memory behind the 3-byte buffer.
        EncapsulatedDecode d(kRLESyntax, 1, 1, 3, 8);
        d.Run(Single(RLEFragment({{0x81, 255}, {0x81, 0}, {0x81, 0}})));
        EXPECT_EQ(d.Bytes(), (std::vector<uint8_t>{0, 0, 255}));
    }
}

TEST(EncapsulatedRLE, ControlByteMinus128InAnImage)
{
    EncapsulatedDecode d(kRLESyntax, 4, 1, 1, 8);
    // 0x80 is skipped and takes no data byte with it. What remains is 0x01, a literal of two (0,
    // 255), and 0xFF, a run of 257 - 255 = 2 nines; treating 0x80 as a run of 129 would swallow
    // the next control byte.
    d.Run(Single(RLEFragment({{0x80, 0x01, 0, 255, 0x80, 0x80, 0xFF, 9}})));
    EXPECT_EQ(d.Bytes(), (std::vector<uint8_t>{0, 255, 9, 9}));
}

TEST(EncapsulatedRLE, TruncatedSegmentLeavesTheRestOfThePlaneZero)
{
    // Eight differing bytes pack into one literal: control byte 7, then the data. Dropping three
    // bytes leaves the control byte promising eight with five present, and those five must
    // survive.
    std::vector<uint8_t> fragment = RLEFragment({PackBits({0, 255, 7, 8, 9, 10, 11, 12})});
    fragment.resize(fragment.size() - 3);
    std::vector<uint8_t> value;
    // The item tag (FFFE,E000) with length 0 is an empty offset table; the fragment's own item
    // follows it.
    PutU16(value, 0xFFFE);
    PutU16(value, 0xE000);
    PutU32(value, 0);
    PutItem(value, fragment); // the stream ends with the fragment
    EncapsulatedDecode d(kRLESyntax, 8, 1, 1, 8);
    d.Run(value);
    EXPECT_FALSE(d.aborting);
    EXPECT_EQ(d.Bytes(), (std::vector<uint8_t>{0, 255, 7, 8, 9, 0, 0, 0}));
}

struct UnsupportedCase {
    int samples;
    int bitsStored;
};

class EncapsulatedRLEUnsupported : public ::testing::TestWithParam<UnsupportedCase> { };

// An unsupported layout is reported through the status alone, without aborting, unlike the
// locating failures further down.
TEST_P(EncapsulatedRLEUnsupported, LeavesTheBufferAndAbortingAlone)
{
    EncapsulatedDecode d(kRLESyntax, 2, 1, GetParam().samples, GetParam().bitsStored);
    // The old bitmap is 3 x 3 while the image is 2 x 1, so a width still at 3 shows that nothing
    // was reallocated, and the 99 that nothing was written.
    d.bitmap.Allocate(3, 3, TIEPixelFormat::ie8g);
    d.bitmap.Memory()[4] = 99;
    d.Run(Single(RLEFragment({{0x01, 1, 2}})));
    EXPECT_FALSE(d.aborting);
    EXPECT_EQ(d.ctx.Status, TReadStatus::UnsupportedLayout);
    EXPECT_EQ(d.bitmap.Width(), 3);
    EXPECT_EQ(d.bitmap.Memory()[4], 99);
}

INSTANTIATE_TEST_SUITE_P(Combinations, EncapsulatedRLEUnsupported,
                         ::testing::Values(UnsupportedCase{1, 32}, UnsupportedCase{3, 32}, UnsupportedCase{2, 8},
                                           UnsupportedCase{4, 8}, UnsupportedCase{0, 8}),
                         [](const ::testing::TestParamInfo<UnsupportedCase>& p) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them unique; {1, 32} becomes 1_samples_32_bits.
                             return std::to_string(p.param.samples) + "_samples_" + std::to_string(p.param.bitsStored)
                                 + "_bits";
                         });

TEST(EncapsulatedRLE, EmptyImageDecodesNothing)
{
    // Columns or Rows of 0, in each of the three layouts: an empty buffer, no failure.
    for (const auto& [w, h, spp, bits] : std::vector<std::array<int, 4>>{{0, 3, 1, 8}, {3, 0, 1, 16}, {0, 0, 3, 8}}) {
        EncapsulatedDecode d(kRLESyntax, w, h, spp, bits);
        // Three segments are supplied so that even the colour layout has its full set; the zero
        // size alone decides the outcome.
        d.Run(Single(RLEFragment({{0x81, 1}, {0x81, 2}, {0x81, 3}})));
        EXPECT_FALSE(d.aborting);
        EXPECT_EQ(d.ctx.Status, TReadStatus::NotAnImage);
        EXPECT_TRUE(d.bitmap.IsEmpty());
    }
}

TEST(EncapsulatedRLE, ImageAboveTheAllocationLimitRaisesOutOfMemory)
{
    // 40000 x 40000 bytes is above the 1 GiB a buffer may take.
    EncapsulatedDecode d(kRLESyntax, 40000, 40000, 1, 8);
    // 40000 * 40000 is 1.6e9 bytes, against a limit of 1073741824.
    EXPECT_THROW(d.Run(Single(RLEFragment({{0x81, 1}}))), EOutOfMemory);
    // 30000 * 30000 is 9e8 samples, which would fit at one byte each. At two bytes they need
    // 1.8e9, so the limit has to be applied to bytes, not pixels.
    EncapsulatedDecode d16(kRLESyntax, 30000, 30000, 1, 16);
    EXPECT_THROW(d16.Run(Single(RLEFragment({{0x81, 1}}))), EOutOfMemory);
}

TEST(EncapsulatedRLE, ValueThatIsNotEncapsulatedDecodesFromItsFirstByte)
{
    const std::vector<uint8_t> pixels = {0, 255, 1, 2};
    // The stream starts directly with the RLE header, whose first field is the segment count, so
    // there is no item tag to find. The context is filled by hand here; it keeps pointers to these
    // locals, which must outlive the decode call.
    TMemoryStream memory(RLEFragment({PackBits(pixels)}));
    TIEBufferedReadStream reader(memory);
    TIOParamsVals params;
    TIEBitmap bitmap;
    TImageRead ctx;
    ctx.Output.IOParams = &params;
    ctx.Output.Bitmap = &bitmap;
    ctx.Source.Stream = &reader;
    ctx.Source.TransferSyntax = kRLESyntax;
    ctx.Image.Columns = 2;
    ctx.Image.Rows = 2;
    ctx.Image.BitsStored = 8;
    DecodeFrameByTransferSyntax(ctx);
    EXPECT_FALSE(IsAborting(ctx.Status));
    EXPECT_EQ(std::vector<uint8_t>(bitmap.Memory(), bitmap.Memory() + 4), pixels);
}

// ---- Locating the frame ----

namespace {

// Frame k of three: a 4 x 1 grey RLE image whose third pixel is 10 (k + 1).
std::vector<std::vector<uint8_t>> ThreeFrames()
{
    std::vector<std::vector<uint8_t>> frames;
    for (int k = 0; k < 3; ++k)
        frames.push_back(RLEFragment({PackBits({0, 255, static_cast<uint8_t>(10 * (k + 1)), 5})}));
    return frames;
}

// Inverts the marking of ThreeFrames: a third pixel of 30 gives 30 / 10 - 1 = 2. Valid only after
// a successful decode of one of those frames.
int ShownFrame(const EncapsulatedDecode& d) { return d.bitmap.Memory()[2] / 10 - 1; }

} // namespace

// frameCount becomes NumberOfFrames and may contradict the three fragments really present.
// expectedIndex is separate from expectedFrame because the decoder writes the index it settled on
// back to the parameters.
struct LocateCase {
    const char* name;
    bool table;                  // an offset table with the true offsets
    std::vector<uint32_t> extra; // entries added after the true ones
    int frameCount;
    int imageIndex;
    int expectedFrame;
    int expectedIndex;
};

class EncapsulatedLocate : public ::testing::TestWithParam<LocateCase> { };

TEST_P(EncapsulatedLocate, SelectsTheFrameThroughTheOffsetTable)
{
    const LocateCase& c = GetParam();
    EncapsulatedValue v;
    v.fragments = ThreeFrames();
    if (c.table) {
        std::vector<uint32_t> offsets;
        uint32_t at = 0;
        for (const auto& f : v.fragments) {
            offsets.push_back(at);
            // Offsets count from the first fragment's item tag, and each item adds 8 bytes of tag
            // and length. Five packed bytes after a 64-byte header make 69, so the table is 0, 77,
            // 154.
            at += 8 + static_cast<uint32_t>(f.size());
        }
        offsets.insert(offsets.end(), c.extra.begin(), c.extra.end());
        v.table = offsets;
    }
    EncapsulatedDecode d(kRLESyntax, 4, 1, 1, 8);
    d.ctx.Image.NumberOfFrames = c.frameCount;
    d.params.ImageIndex = c.imageIndex;
    d.Run(v.Build());
    EXPECT_FALSE(d.aborting);
    EXPECT_EQ(d.ctx.Status, TReadStatus::Done);
    EXPECT_EQ(ShownFrame(d), c.expectedFrame);
    EXPECT_EQ(d.params.ImageIndex, c.expectedIndex);
}

// The index is clamped to 0 .. frameCount - 1 before the table is consulted: index 4 of 3 becomes
// 2 and never reaches the extra entries. A count of 0 or below behaves as a single frame.
INSTANTIATE_TEST_SUITE_P(
    Frames, EncapsulatedLocate,
    ::testing::Values(LocateCase{"index_2_of_3", true, {}, 3, 2, 2, 2},
                      LocateCase{"index_1_of_3", true, {}, 3, 1, 1, 1},
                      LocateCase{"index_7_clamps_to_2", true, {}, 3, 7, 2, 2},
                      LocateCase{"negative_index_shows_frame_0", true, {}, 3, -4, 0, 0},
                      // Without a table, as many fragments as frames: the frame is the fragment of its number.
                      LocateCase{"no_table_frame_found_by_its_items", false, {}, 3, 2, 2, 2},
                      LocateCase{"no_table_index_7_clamps_to_2", false, {}, 3, 7, 2, 2},
                      LocateCase{"no_table_negative_index_shows_frame_0", false, {}, 3, -1, 0, 0},
                      // Four frames in three fragments, none a codestream: frame 0, and the index says so.
                      LocateCase{"no_table_fragments_do_not_tell_frame_0", false, {}, 4, 2, 0, 0},
                      // Entries beyond FrameCount are never used, whatever they hold.
                      LocateCase{"table_longer_than_frame_count", true, {0xFFFFFF00u, 0x7FFFFFFFu}, 3, 4, 2, 2},
                      LocateCase{"frame_count_below_table", true, {}, 2, 2, 1, 1},
                      LocateCase{"frame_count_0_shows_frame_0", true, {}, 0, 1, 0, 0},
                      LocateCase{"frame_count_negative_shows_frame_0", true, {}, -3, 2, 0, 0}),
    [](const ::testing::TestParamInfo<LocateCase>& p) { return std::string(p.param.name); });

TEST(EncapsulatedLocate, TableShorterThanFrameCountFallsBackToTheNextItem)
{
    EncapsulatedValue v;
    v.fragments = ThreeFrames();
    v.table = std::vector<uint32_t>{0}; // one entry for three frames
    EncapsulatedDecode d(kRLESyntax, 4, 1, 1, 8);
    d.ctx.Image.NumberOfFrames = 3;
    d.params.ImageIndex = 2;
    d.Run(v.Build());
    EXPECT_FALSE(d.aborting);
    EXPECT_EQ(ShownFrame(d), 0);
    // The requested index is within the three declared frames and stays 2, whereas the case of
    // four frames without a table resets it to 0.
    EXPECT_EQ(d.params.ImageIndex, 2);
}

// value is the complete pixel data element value, starting with the offset table's item.
struct BadLocateCase {
    const char* name;
    std::vector<uint8_t> value;
    TReadStatus status; // CutShort: the data ends where the fragment's item tag should stand
};

class EncapsulatedLocateFails : public ::testing::TestWithParam<BadLocateCase> { };

TEST_P(EncapsulatedLocateFails, SetsAbortingAndDecodesNothing)
{
    EncapsulatedDecode d(kRLESyntax, 4, 1, 1, 8);
    // Index 1 of 3 makes the decoder use the second table entry, which is why the bad offsets
    // stand in that place.
    d.ctx.Image.NumberOfFrames = 3;
    d.params.ImageIndex = 1;
    d.bitmap.Allocate(2, 2, TIEPixelFormat::ie8g);
    d.Run(GetParam().value);
    EXPECT_TRUE(d.aborting);
    EXPECT_EQ(d.ctx.Status, GetParam().status);
    EXPECT_EQ(d.bitmap.Width(), 2); // untouched
}

namespace {

std::vector<uint8_t> WithTable(std::vector<uint32_t> table)
{
    EncapsulatedValue v;
    v.fragments = ThreeFrames();
    v.table = std::move(table);
    return v.Build();
}

// tableLength is written as given and never checked against rest, so a case can declare more table
// than there is data.
std::vector<uint8_t> ItemThenGarbage(uint32_t tableLength, std::vector<uint8_t> rest)
{
    std::vector<uint8_t> v;
    PutU16(v, 0xFFFE);
    PutU16(v, 0xE000);
    PutU32(v, tableLength);
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
}

} // namespace

// Offset 13 skips the first item's 8-byte header and lands 5 bytes into its RLE header, where no
// item tag stands: Corrupt. 0x10000000 lies beyond the data, so there is nothing to read:
// CutShort. In the case with table length 4, the first four bytes are the table and the next four
// form a tag other than (FFFE,E000).
INSTANTIATE_TEST_SUITE_P(
    Values, EncapsulatedLocateFails,
    ::testing::Values(
        BadLocateCase{"offset_past_the_end", WithTable({0, 0x10000000u, 40}), TReadStatus::CutShort},
        BadLocateCase{"offset_into_a_fragment", WithTable({0, 13, 40}), TReadStatus::Corrupt},
        BadLocateCase{"no_item_after_empty_table", ItemThenGarbage(0, {0xFE, 0xFF, 0xDD, 0xE0, 0, 0, 0, 0}),
                      TReadStatus::Corrupt},
        BadLocateCase{"no_item_after_table", ItemThenGarbage(4, {0, 0, 0, 0, 0x12, 0x34, 0x00, 0xE0}),
                      TReadStatus::Corrupt},
        // A table length far beyond the data: nothing is allocated for it, and no item follows.
        BadLocateCase{"huge_table_length", ItemThenGarbage(0xFFFFFFF0u, {0, 0, 0, 0, 8, 0, 0, 0}),
                      TReadStatus::CutShort},
        BadLocateCase{"stream_ends_in_the_length", {0xFE, 0xFF, 0x00, 0xE0, 0x00, 0x00}, TReadStatus::CutShort},
        BadLocateCase{"stream_ends_after_the_first_tag", {0xFE, 0xFF, 0x00, 0xE0}, TReadStatus::CutShort}),
    [](const ::testing::TestParamInfo<BadLocateCase>& p) { return std::string(p.param.name); });

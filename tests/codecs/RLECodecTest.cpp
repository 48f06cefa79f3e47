// The RLE codec on its own: the PackBits runs of one segment (PS3.5 G.3.2), and whole frames of a
// header and segments (G.3.1) into byte planes. The reader's side (the planes into the image buffer
// and their mapping) is tested with the reader in tests/dicom.
#include "EncapsulatedTestSupport.h"
#include "RLECodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace calyxa;
using namespace calyxa::testing;

namespace {

std::vector<uint8_t> Bytes(const TDecodedFrame& f) { return {f.Samples.begin(), f.Samples.end()}; }

// Memory lent for any layout, full of bytes no decode writes: whatever of it a decode leaves
// unwritten shows.
class TDirtyMemory final : public TSampleMemory {
public:
    std::span<uint8_t> Lend(const TDecodedFrame& frame) override
    {
        fBytes.assign(frame.ByteCount(), 0xAA);
        return fBytes;
    }

private:
    std::vector<uint8_t> fBytes;
};

struct SegmentCase {
    const char* name;
    std::vector<uint8_t> input;
    size_t outSize;
    int64_t n;
    std::vector<uint8_t> expected; // the whole output buffer afterwards (it starts zeroed)
    int64_t endPosition;           // bytes of input used
};

class DecodeRLESegmentTest : public ::testing::TestWithParam<SegmentCase> { };

TEST_P(DecodeRLESegmentTest, WritesTheRunsWithinTheBuffer)
{
    const SegmentCase& c = GetParam();
    std::vector<uint8_t> out(c.outSize, 0);
    const TRLERuns runs = DecodeRLESegment(c.input, out, c.n);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(static_cast<int64_t>(runs.Used), c.endPosition);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DecodeRLESegmentTest,
    ::testing::Values(SegmentCase{"literal", {2, 'a', 'b', 'c'}, 3, 3, {'a', 'b', 'c'}, 4},
                      SegmentCase{"repeat", {0xFE, 7}, 3, 3, {7, 7, 7}, 2},
                      SegmentCase{"longest_repeat", {0x81, 9}, 128, 128, std::vector<uint8_t>(128, 9), 2},
                      SegmentCase{"minus128_is_no_operation", {0x80, 0x00, 5, 0x80, 0xFF, 6}, 3, 3, {5, 6, 6}, 6},
                      SegmentCase{"stops_once_n_are_out", {1, 'a', 'b', 1, 'c', 'd'}, 4, 2, {'a', 'b', 0, 0}, 3},
                      SegmentCase{"last_run_passes_n", {0, 'a', 0xFD, 'z'}, 6, 2, {'a', 'z', 'z', 'z', 'z', 0}, 4},
                      // A run longer than the buffer is cut at the buffer's end.
                      SegmentCase{"run_past_buffer", {0x81, 9}, 4, 4, {9, 9, 9, 9}, 2},
                      SegmentCase{"literal_past_buffer", {5, 1, 2, 3, 4, 5, 6}, 3, 6, {1, 2, 3}, 7},
                      // A literal cut by the end of the data writes what is there.
                      SegmentCase{"literal_cut_by_end", {5, 'a', 'b'}, 6, 6, {'a', 'b', 0, 0, 0, 0}, 3},
                      SegmentCase{"repeat_without_value", {0xFE}, 3, 3, {0, 0, 0}, 1},
                      SegmentCase{"empty_input", {}, 2, 2, {0, 0}, 0},
                      SegmentCase{"nothing_asked", {2, 'a', 'b', 'c'}, 3, 0, {0, 0, 0}, 0}),
    [](const ::testing::TestParamInfo<SegmentCase>& p) { return std::string(p.param.name); });

TEST(DecodeRLESegment, DecodesRunsLongerThanItsReadBlock)
{
    // Well over one read block of input, runs of every length and kind.
    std::vector<uint8_t> plane(300000);
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = static_cast<uint8_t>((i / 97) % 3 == 0 ? 42 : (i * 7919) >> 3);
    const std::vector<uint8_t> packed = PackBits(plane);
    ASSERT_GT(packed.size(), 200000u);
    std::vector<uint8_t> out(plane.size());
    const TRLERuns runs = DecodeRLESegment(packed, out, static_cast<int64_t>(out.size()));
    EXPECT_EQ(out, plane);
    EXPECT_EQ(runs.Used, packed.size());
}

// A frame of a header and segments: its offsets from the frame's first byte.
std::vector<uint8_t> RLEFrame(const std::vector<std::vector<uint8_t>>& segments)
{
    std::vector<uint8_t> f(64, 0);
    f[0] = static_cast<uint8_t>(segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        const auto at = static_cast<uint32_t>(f.size());
        std::memcpy(&f[4 + 4 * i], &at, 4);
        f.insert(f.end(), segments[i].begin(), segments[i].end());
    }
    return f;
}

TFrameDescription Describe(int rows, int columns, int spp, int allocated, int stored)
{
    TFrameDescription d;
    d.Rows = rows;
    d.Columns = columns;
    d.SamplesPerPixel = spp;
    d.BitsAllocated = allocated;
    d.BitsStored = stored;
    d.PhotometricInterpretation = spp == 1 ? "MONOCHROME2" : "RGB";
    return d;
}

// 16-bit samples: the high and the low byte segment, each a plane of its own, in that order; a
// segment cut short leaves the rest of its plane 0, and a segment the header does not place is 0, in
// memory that held other bytes before.
TEST(RLECodec, DecodesEachByteSegmentIntoItsPlane)
{
    const std::vector<uint8_t> high = {1, 2, 3, 4, 5, 6};
    const std::vector<uint8_t> low = {9, 9, 9, 9, 9, 9};
    TDirtyMemory memory; // the codec fills what it does not decode itself
    TDecodedFrame out;
    out.Lender = &memory;
    ASSERT_EQ(DecodeRLEFrame(RLEFrame({PackBits(high), PackBits(low)}), Describe(2, 3, 1, 16, 12), out),
              TCodecStatus::Done);
    EXPECT_TRUE(out.InLentMemory());
    EXPECT_TRUE(out.BytePlanes);
    EXPECT_EQ(out.Precision, 16);
    std::vector<uint8_t> want = high;
    want.insert(want.end(), low.begin(), low.end());
    EXPECT_EQ(Bytes(out), want);

    // The low segment is missing: its plane is zeros.
    ASSERT_EQ(DecodeRLEFrame(RLEFrame({PackBits(high)}), Describe(2, 3, 1, 16, 12), out), TCodecStatus::Done);
    want = high;
    want.insert(want.end(), 6, 0);
    EXPECT_EQ(Bytes(out), want);

    // Cut after the first literal's third byte: the rest of the frame is zeros.
    std::vector<uint8_t> frame = RLEFrame({PackBits(high), PackBits(low)});
    frame.resize(64 + 4);
    ASSERT_EQ(DecodeRLEFrame(frame, Describe(2, 3, 1, 16, 12), out), TCodecStatus::Done);
    EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Nothing but a few bytes of a header.
    ASSERT_EQ(DecodeRLEFrame(std::vector<uint8_t>{1, 0}, Describe(2, 3, 1, 16, 12), out), TCodecStatus::Done);
    EXPECT_EQ(Bytes(out), std::vector<uint8_t>(12, 0));
}

TEST(RLECodec, LeavesOtherLayoutsUndecoded)
{
    const std::vector<uint8_t> frame = RLEFrame({PackBits({1, 2, 3, 4})});
    const struct {
        const char* name;
        TFrameDescription d;
    } cases[] = {
        {"one bit allocated", Describe(2, 2, 1, 1, 1)},
        {"stored above allocated", Describe(2, 2, 1, 8, 12)},
        {"two samples", Describe(2, 2, 2, 8, 8)},
        {"24 bits allocated", Describe(2, 2, 1, 24, 24)},
    };
    for (const auto& c : cases) {
        TDecodedFrame out;
        EXPECT_EQ(DecodeRLEFrame(frame, c.d, out), TCodecStatus::UnsupportedLayout) << c.name;
    }
}

} // namespace

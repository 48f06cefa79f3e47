// The entropy-coding pieces both JPEG decoders share: the Huffman codes of a DHT table (T.81 Annex
// C) and the byte unstuffing of a scan (T.81 B.1.1.5), on bytes worked by hand.
#include "JPEGUnstuffing.h"
#include "TJPEGHuffmanCode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace calyxa;

namespace {

struct TUnstuffCase {
    const char* Name;
    std::vector<uint8_t> In;
    TScanEnd End;
    std::vector<uint8_t> Out;
    std::vector<size_t> Restarts;
    size_t Stop; // where pos is left: the marker that ended the scan
};

class Unstuffing : public ::testing::TestWithParam<TUnstuffCase> { };

} // namespace

TEST_P(Unstuffing, GivesTheDataTheRestartPlacesAndTheEnd)
{
    const TUnstuffCase& c = GetParam();
    const std::vector<uint8_t>& d = c.In;
    std::vector<uint8_t> out(d.size() + 1, 0xAA); // one byte more: nothing is written past the data
    std::vector<size_t> restarts;
    size_t pos = 0;
    const size_t end = UnstuffScan(d.data(), d.size(), pos, out.data(), restarts, c.End);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<ptrdiff_t>(end)), c.Out);
    EXPECT_EQ(out.back(), 0xAA);
    EXPECT_EQ(restarts, c.Restarts);
    EXPECT_EQ(pos, c.Stop);
}

INSTANTIATE_TEST_SUITE_P(
    JPEGEntropy, Unstuffing,
    ::testing::Values(
        TUnstuffCase{"StuffedFF", {1, 0xFF, 0x00, 2}, TScanEnd::AtMarker, {1, 0xFF, 2}, {}, 4},
        TUnstuffCase{
            "RestartsTakenOut", {1, 0xFF, 0xD0, 2, 3, 0xFF, 0xD7, 4}, TScanEnd::AtMarker, {1, 2, 3, 4}, {1, 3}, 8},
        TUnstuffCase{"EndsAtTheNextSegment", {1, 2, 0xFF, 0xC4, 9}, TScanEnd::AtMarker, {1, 2}, {}, 2},
        TUnstuffCase{"FillBytesGo", {1, 0xFF, 0xFF, 0xD9}, TScanEnd::AtMarker, {1}, {}, 2},
        TUnstuffCase{"LastFFIsNoData", {1, 0xFF}, TScanEnd::AtMarker, {1}, {}, 2},
        TUnstuffCase{
            "LosslessEndsAtEOIOnly", {1, 0xFF, 0xC4, 0xFF, 0xD9, 7}, TScanEnd::AtEndOfImage, {1, 0xFF, 0xC4}, {}, 3},
        TUnstuffCase{
            "LosslessKeepsAStrayFF", {1, 0xFF, 0xFF, 0x00, 0xFF}, TScanEnd::AtEndOfImage, {1, 0xFF, 0xFF, 0xFF}, {}, 5},
        TUnstuffCase{"LosslessRestarts", {5, 0xFF, 0xD3, 6, 0xFF, 0x00}, TScanEnd::AtEndOfImage, {5, 6, 0xFF}, {1}, 6}),
    [](const auto& p) { return std::string(p.param.Name); });

TEST(JPEGEntropy, HuffmanCodesAreGeneratedByLengthAndFoundBeyondTheLookup)
{
    // Two codes of 2 bits (00, 01), one of 3 (100), one of 10 (1010000000), T.81 C.2.
    uint8_t counts[16] = {0, 2, 1, 0, 0, 0, 0, 0, 0, 1};
    const uint8_t symbols[] = {7, 3, 11, 200};
    TJPEGHuffmanCode code;
    code.Assign(counts, symbols);
    EXPECT_FALSE(code.Overflows());
    EXPECT_EQ(code.Size(), 4);
    EXPECT_EQ(code.LongestLength(), 10);
    std::vector<std::vector<uint32_t>> shortCodes;
    code.ForEachShortCode(4, [&](uint32_t first, uint32_t count, unsigned length, uint8_t symbol) {
        shortCodes.push_back({first, count, length, symbol});
    });
    const std::vector<std::vector<uint32_t>> want = {{0, 4, 2, 7}, {4, 4, 2, 3}, {8, 2, 3, 11}};
    EXPECT_EQ(shortCodes, want);
    EXPECT_EQ(code.FindLong(0b1010000000u << 6, 4), 10u << 8 | 200);
    EXPECT_EQ(code.FindLong(0b1100000000u << 6, 4), 0u); // no code begins 11
    EXPECT_EQ(code.FindLong(0b1000000000u << 6, 1), 3u << 8 | 11);

    // Three codes of one bit cannot be: the third overflows and is never found.
    counts[0] = 3;
    counts[1] = counts[2] = counts[9] = 0;
    code.Assign(counts, symbols);
    EXPECT_TRUE(code.Overflows());
    int found = 0;
    code.ForEachShortCode(8, [&](uint32_t, uint32_t, unsigned, uint8_t) { ++found; });
    EXPECT_EQ(found, 2);
}

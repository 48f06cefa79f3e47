// Finding a frame of encapsulated pixel data (PS3.5 A.4): by the basic offset table, each entry
// checked, or by the items when the table is empty; and joining a frame's fragments for a codec.
#include "FrameBytes.h"
#include "TFrameLocation.h"
#include "TMemoryStream.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace calyxa {
namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The bytes after the length of the basic offset table's item: the table's entries, then one item
// per fragment.
std::vector<uint8_t> Items(const std::vector<uint32_t>& table, const std::vector<std::vector<uint8_t>>& fragments)
{
    std::vector<uint8_t> out;
    for (const uint32_t entry : table)
        PutU32(out, entry);
    for (const std::vector<uint8_t>& f : fragments) {
        out.insert(out.end(), {0xFE, 0xFF, 0x00, 0xE0});
        PutU32(out, static_cast<uint32_t>(f.size()));
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

const std::vector<uint8_t> kFragment = {1, 2};               // an item of 10 bytes
const std::vector<uint8_t> kJpeg = {0xFF, 0xD8, 0xFF, 0xE0}; // a fragment that begins a codestream

struct TLocateCase {
    std::string Name;
    std::vector<uint32_t> Table;
    std::vector<std::vector<uint8_t>> Fragments;
    int FrameCount;
    std::optional<int> Wanted;
    TReadStatus Located;
    int64_t After = -1; // where the stream stands when found: after the fragment's item tag
    int64_t End = -1;   // from the items' start; -1 unknown
    std::optional<int> Shown;
};

class FrameLocation : public testing::TestWithParam<TLocateCase> { };

TEST_P(FrameLocation, FindsTheFrameOrSaysWhy)
{
    const TLocateCase& c = GetParam();
    TMemoryStream s(Items(c.Table, c.Fragments));
    const uint32_t tableLength = static_cast<uint32_t>(4 * c.Table.size());
    const TFrameLocation found = TFrameLocation::Find(s, tableLength, c.FrameCount, c.Wanted);
    EXPECT_EQ(found.Located, c.Located);
    EXPECT_EQ(found.Shown, c.Shown);
    EXPECT_EQ(found.End, c.End < 0 ? -1 : tableLength + c.End);
    if (c.Located == TReadStatus::Done) {
        EXPECT_EQ(s.Position(), tableLength + c.After);
    }
}

const std::vector<std::vector<uint8_t>> kTwo = {kFragment, kFragment};

INSTANTIATE_TEST_SUITE_P(
    Table, FrameLocation,
    testing::Values(
        TLocateCase{"FirstOfTwo", {0, 10}, kTwo, 2, 0, TReadStatus::Done, 4, 10, 0},
        TLocateCase{"LastOfTwo", {0, 10}, kTwo, 2, 1, TReadStatus::Done, 14, -1, 1},
        TLocateCase{"IndexPastTheFramesTakesTheLast", {0, 10}, kTwo, 2, 7, TReadStatus::Done, 14, -1, 1},
        TLocateCase{"NegativeIndexTakesTheFirst", {0, 10}, kTwo, 2, -3, TReadStatus::Done, 4, 10, 0},
        TLocateCase{"NoIndexAskedTakesTheFirst", {0, 10}, kTwo, 2, std::nullopt, TReadStatus::Done, 4, 10, {}},
        // Entries out of order give no end; more frames than entries: the item after the table.
        TLocateCase{"EntriesOutOfOrder", {10, 0}, kTwo, 2, 0, TReadStatus::Done, 14, -1, 0},
        TLocateCase{"FrameWithoutEntry", {0}, kTwo, 2, 1, TReadStatus::Done, 4, -1, 1},
        TLocateCase{"EntryPastTheData", {0, 1000}, kTwo, 2, 1, TReadStatus::CutShort, -1, -1, 1},
        TLocateCase{"NoItemAtTheEntry", {0, 3}, kTwo, 2, 1, TReadStatus::Corrupt, -1, -1, 1},
        TLocateCase{"NoItemsAfterTheTable", {0}, {}, 1, 0, TReadStatus::CutShort, -1, -1, 0},
        // An empty table: as many fragments (or codestreams) as frames find the frame; else frame 0.
        TLocateCase{"NoTableOneFragmentAFrame", {}, kTwo, 2, 1, TReadStatus::Done, 14, -1, 1},
        TLocateCase{"NoTableByCodestreams", {}, {kJpeg, kFragment, kJpeg}, 2, 1, TReadStatus::Done, 26, -1, 1},
        TLocateCase{"NoTableNothingTells", {}, {kFragment, kFragment, kFragment}, 2, 1, TReadStatus::Done, 4, -1, 0},
        TLocateCase{"NoTableOneFrame", {}, kTwo, 1, 5, TReadStatus::Done, 4, -1, {}}),
    [](const testing::TestParamInfo<TLocateCase>& p) { return p.param.Name; });

struct TGatherCase {
    std::string Name;
    std::vector<std::vector<uint8_t>> Fragments;
    bool Encapsulated;
    int64_t FrameEnd; // -1 unknown
    bool MultiFrame;
    std::vector<uint8_t> Bytes;
};

class FrameBytes : public testing::TestWithParam<TGatherCase> { };

TEST_P(FrameBytes, JoinsTheFramesFragments)
{
    const TGatherCase& c = GetParam();
    TMemoryStream s(Items({}, c.Fragments));
    s.SetPosition(8); // the first fragment's data
    EXPECT_EQ(
        GatherFrameBytes(s, static_cast<int64_t>(c.Fragments[0].size()), c.Encapsulated, c.FrameEnd, c.MultiFrame),
        c.Bytes);
}

const std::vector<uint8_t> kEnd = {7, 0xFF, 0xD9, 0}; // ends a codestream, padded to even length

INSTANTIATE_TEST_SUITE_P(
    Fragments, FrameBytes,
    testing::Values(
        TGatherCase{
            "EveryFragmentOfOneFrame", {kFragment, kEnd, kFragment}, true, -1, false, {1, 2, 7, 0xFF, 0xD9, 0, 1, 2}},
        TGatherCase{
            "UpToTheEndOfTheCodestream", {kFragment, kEnd, kFragment}, true, -1, true, {1, 2, 7, 0xFF, 0xD9, 0}},
        TGatherCase{"UpToTheEndTheTableGives", {kFragment, kFragment, kFragment}, true, 20, true, {1, 2, 1, 2}},
        TGatherCase{"NotEncapsulated", {kFragment, kFragment}, false, -1, false, {1, 2}}),
    [](const testing::TestParamInfo<TGatherCase>& p) { return p.param.Name; });

TEST(FrameBytesLimits, StopsWhereTheDataEndsOrSomethingElseStands)
{
    std::vector<uint8_t> bytes = Items({}, {kFragment});
    bytes.insert(bytes.end(), {0xFE, 0xFF, 0xDD, 0xE0, 0, 0, 0, 0}); // the sequence delimiter
    TMemoryStream delimited(bytes);
    delimited.SetPosition(8);
    EXPECT_EQ(GatherFrameBytes(delimited, 2, true, -1, false), kFragment);
    EXPECT_EQ(delimited.Position(), 10); // left at the delimiter

    // A length past the data: what there is.
    TMemoryStream cut(Items({}, {kFragment}));
    cut.SetPosition(8);
    EXPECT_EQ(GatherFrameBytes(cut, 1000, true, -1, false), kFragment);
}

} // namespace
} // namespace calyxa

// The frames of an enhanced multi-frame image in reading order by each frame's Plane Position
// (Patient) (PS3.3 C.7.6.16.2.3) and Plane Orientation (Patient) from the frame's own or the shared
// functional groups (C.7.6.16.2.1): the header read from a file, the order, and the gaps and
// duplicate positions of the frames in the series' report, one table.
#include "StudyFiles.h"
#include "TImageHeader.h"
#include "TSliceOrder.h"
#include "TStudyModel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace calyxa {
namespace {

using test::EnhancedFile;
using test::EnhancedFileBytes;
using test::ScanTree;

constexpr const char* kAxial = "1\\0\\0\\0\\1\\0";
constexpr const char* kCoronal = "1\\0\\0\\0\\0\\-1";

struct TFramesCase {
    const char* Name;
    std::vector<std::string> Positions; // one a frame
    std::string Shared;                 // shared orientation
    std::vector<std::string> Own;       // the frames' own orientations
    std::vector<int> Order;             // expected reading order
    TOrderBasis Basis;
    bool Gaps = false;
    bool Duplicates = false;
    size_t Planes = 0; // frame planes kept (0: none)
};

std::vector<std::string> Z(std::initializer_list<double> zs)
{
    std::vector<std::string> out;
    for (const double z : zs) {
        std::string s = "-120.5\\-80\\" + std::to_string(z);
        out.push_back(s);
    }
    return out;
}

class FramePlanes : public testing::TestWithParam<TFramesCase> { };

TEST_P(FramePlanes, OrderAndReport)
{
    const TFramesCase& c = GetParam();
    for (const bool undefined : {false, true}) {
        SCOPED_TRACE(undefined ? "undefined lengths" : "defined lengths");
        ScanTree tree;
        EnhancedFile e;
        e.Positions = c.Positions;
        e.SharedOrientation = c.Shared;
        e.FrameOrientations = c.Own;
        e.UndefinedLengths = undefined;
        const auto file = tree.Write("mf.dcm", EnhancedFileBytes(e));
        const std::optional<TImageHeader> h = TImageHeader::Read(file);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->Image.Frames, static_cast<int>(c.Positions.size()));
        EXPECT_EQ(h->Image.FramePlanes.size(), c.Planes);

        TSliceOrderReport report;
        EXPECT_EQ(TSliceOrder::FrameOrder(h->Image, &report), c.Order);
        EXPECT_EQ(report.Basis, c.Basis);
        EXPECT_EQ(report.Gaps, c.Gaps);
        EXPECT_EQ(report.DuplicatePositions, c.Duplicates);

        // In the series: the image's frame order, and the frames' gaps and duplicates reported as
        // the slices' would be.
        std::vector<TStudyImage> images{h->Image};
        const TSliceOrderReport series = TSliceOrder::Sort(images);
        EXPECT_EQ(images[0].FrameOrder, c.Planes ? c.Order : std::vector<int>{});
        EXPECT_EQ(series.Gaps, c.Gaps);
        EXPECT_EQ(series.DuplicatePositions, c.Duplicates);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FramePlanes,
    testing::Values(
        TFramesCase{"in_order", Z({0, 2.5, 5, 7.5}), kAxial, {}, {0, 1, 2, 3}, TOrderBasis::Position, false, false, 4},
        // Ordered along the normal, the way the frame numbers mostly increase.
        TFramesCase{"shuffled", Z({5, 0, 7.5, 2.5}), kAxial, {}, {1, 3, 0, 2}, TOrderBasis::Position, false, false, 4},
        TFramesCase{"head_first_numbers_rising",
                    Z({7.5, 5, 2.5, 0}),
                    kAxial,
                    {},
                    {0, 1, 2, 3},
                    TOrderBasis::Position,
                    false,
                    false,
                    4},
        // Each frame's own orientation (none shared); the normal of a coronal plane is y.
        TFramesCase{"own_orientation",
                    {"0\\3\\0", "0\\1\\0", "0\\2\\0"},
                    "",
                    {kCoronal, kCoronal, kCoronal},
                    {1, 2, 0},
                    TOrderBasis::Position,
                    false,
                    false,
                    3},
        // The frame's own orientation before the shared one.
        TFramesCase{"own_before_shared",
                    {"0\\3\\0", "0\\1\\0", "0\\2\\0"},
                    kAxial,
                    {kCoronal, kCoronal, kCoronal},
                    {1, 2, 0},
                    TOrderBasis::Position,
                    false,
                    false,
                    3},
        TFramesCase{
            "gap", Z({0, 2.5, 5, 12.5, 15}), kAxial, {}, {0, 1, 2, 3, 4}, TOrderBasis::Position, true, false, 5},
        TFramesCase{"duplicate", Z({0, 2.5, 2.5, 5}), kAxial, {}, {0, 1, 2, 3}, TOrderBasis::Position, false, true, 4},
        // Where a plane is missing or cannot be right, the frames' own order.
        TFramesCase{"no_positions", {"", "", ""}, kAxial, {}, {0, 1, 2}, TOrderBasis::FileName, false, false, 0},
        TFramesCase{"one_missing",
                    {"0\\0\\5", "", "0\\0\\0"},
                    kAxial,
                    {},
                    {0, 1, 2},
                    TOrderBasis::InstanceNumber,
                    false,
                    false,
                    3},
        TFramesCase{"text",
                    {"0\\0\\5", "0\\0\\abc", "0\\0\\0"},
                    kAxial,
                    {},
                    {0, 1, 2},
                    TOrderBasis::InstanceNumber,
                    false,
                    false,
                    3},
        TFramesCase{"nan",
                    {"0\\0\\5", "0\\0\\nan", "0\\0\\0"},
                    kAxial,
                    {},
                    {0, 1, 2},
                    TOrderBasis::InstanceNumber,
                    false,
                    false,
                    3},
        TFramesCase{"two_values",
                    {"0\\5", "0\\0\\1", "0\\0\\0"},
                    kAxial,
                    {},
                    {0, 1, 2},
                    TOrderBasis::InstanceNumber,
                    false,
                    false,
                    3},
        TFramesCase{"no_orientation", Z({5, 0, 2.5}), "", {}, {0, 1, 2}, TOrderBasis::InstanceNumber, false, false, 3},
        TFramesCase{"zero_vectors",
                    Z({5, 0, 2.5}),
                    "0\\0\\0\\0\\0\\0",
                    {},
                    {0, 1, 2},
                    TOrderBasis::InstanceNumber,
                    false,
                    false,
                    3},
        TFramesCase{"orientations_differ",
                    Z({5, 0, 2.5}),
                    "",
                    {kAxial, kCoronal, kAxial},
                    {0, 1, 2},
                    TOrderBasis::InstanceNumber,
                    false,
                    false,
                    3},
        TFramesCase{
            "one_plane_for_all", Z({1, 1, 1}), kAxial, {}, {0, 1, 2}, TOrderBasis::InstanceNumber, false, false, 3}),
    [](const testing::TestParamInfo<TFramesCase>& p) { return std::string(p.param.Name); });

} // namespace
} // namespace calyxa

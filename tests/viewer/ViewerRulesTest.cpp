// The viewer's rules as plain functions: which item "Next" and "Preview" go to, the name a saved
// picture gets, the steps of the saved notice and of the zoom.
#include "ImageSaving.h"
#include "ItemStepping.h"
#include "SavedNotice.h"
#include "ZoomSteps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace calyxa {
namespace {

namespace fs = std::filesystem;

TEST(ItemStepping, NextAndPreviewWrapAround)
{
    struct Case {
        const char* what;
        int current, count;
        int next, prev;
    } const cases[] = {
        {"one item: both show it again", 0, 1, 0, 0},
        {"last to first", 4, 5, 0, 3},
        {"first to last", 0, 5, 1, 4},
        {"middle", 2, 5, 3, 1},
        {"none current (-1): first and last", -1, 5, 0, 4},
        {"far negative", -7, 5, 0, 4},
        {"past the end", 9, 5, 0, 4},
        {"just past the end", 5, 5, 0, 4},
        {"no items: next is 0 (nothing to show), prev -1", -1, 0, 0, -1},
        {"no items, stale index", 3, 0, 0, -1},
        {"two items", 1, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NextItemIndex(c.current, c.count), c.next);
        EXPECT_EQ(PrevItemIndex(c.current, c.count), c.prev);
    }
}

TEST(ItemStepping, IsItemIndex)
{
    EXPECT_TRUE(IsItemIndex(0, 1));
    EXPECT_TRUE(IsItemIndex(4, 5));
    EXPECT_FALSE(IsItemIndex(5, 5));
    EXPECT_FALSE(IsItemIndex(-1, 5));
    EXPECT_FALSE(IsItemIndex(0, 0));
}

TEST(ImageSaving, NameFromTheSourceFile)
{
    struct Case {
        std::string source;
        std::string name;
    } const cases[] = {
        {"/data/study/scan.dcm", "scan.jpg"},
        {"/data/study/scan", "scan.jpg"},                            // no dot: appended
        {"/data/study/1.2.840.113619.2.55", "1.2.840.113619.2.jpg"}, // numbers and dots: last part replaced
        {"/data/study/123", "123.jpg"},
        {"/data/st.udy/noext", "noext.jpg"}, // a dot in a folder does not count
        {"/data/study/scan.", "scan.jpg"},
        {"/data/study/archive.tar.gz", "archive.tar.jpg"},
        {"/data/study/.hidden", ".hidden.jpg"}, // a leading dot is no extension
        {"/data/study/.scan.dcm", ".scan.jpg"},
        {"/data/study/scan.jpg", "scan.jpg"},
        {"relative.dcm", "relative.jpg"},
        {"/data/\xff\xfe.dcm", "\xff\xfe.jpg"}, // bytes, not text
        {"/data/with space.DCM", "with space.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(JpegFileName(c.source, 0), c.name);
    }
}

TEST(ImageSaving, TargetIsTheFolderFollowedByTheName)
{
    EXPECT_EQ(SaveTarget("/out/", "/in/a/scan.dcm"), fs::path("/out/scan.jpg"));
    EXPECT_EQ(SaveTarget("/out/sub/", "/in/1.2.3"), fs::path("/out/sub/1.2.jpg"));
    // The folder is taken as it stands (the window makes it end in its delimiter).
    EXPECT_EQ(SaveTarget(" /x y /", "/in/s"), fs::path(" /x y /s.jpg"));
}

TEST(SavedNotice, SixColoursThenThePanelColourThenIdle)
{
    const uint32_t colours[] = {0x0FFFFF, 0x008AE6, 0x034BE2, 0x0404C6, 0x03038F, 0x020264};
    int32_t index = 1;
    for (const uint32_t c : colours) {
        const TNoticeStep s = NoticeStep(index);
        EXPECT_EQ(s.Kind, TNoticeColor::Color) << index;
        EXPECT_EQ(s.Color, c) << index;
        EXPECT_EQ(s.Next, index + 1);
        index = s.Next;
    }
    const TNoticeStep last = NoticeStep(7);
    EXPECT_EQ(last.Kind, TNoticeColor::PanelColor);
    EXPECT_EQ(last.Next, 0);
    for (const int32_t idle : {0, 8, -1, 100}) {
        const TNoticeStep s = NoticeStep(idle);
        EXPECT_EQ(s.Kind, TNoticeColor::Unchanged) << idle;
        EXPECT_EQ(s.Next, idle);
    }
    // Stored blue in the high byte: 0x0FFFFF is yellow (255, 255, 15), 0x008AE6 orange.
    EXPECT_EQ(ColorOf(0x0FFFFF), QColor(255, 255, 15));
    EXPECT_EQ(ColorOf(0x008AE6), QColor(230, 138, 0));
    EXPECT_EQ(ColorOf(0x034BE2), QColor(226, 75, 3));
}

TEST(ZoomSteps, LadderWithLimits)
{
    EXPECT_EQ(ZoomInStep(100), 150);
    EXPECT_NEAR(ZoomOutStep(100), 66.67, 0.01);
    EXPECT_EQ(ZoomInStep(120), 150); // off the ladder: the next value above or below
    EXPECT_EQ(ZoomOutStep(120), 100);
    EXPECT_EQ(ZoomInStep(33.3333), 50); // close enough counts as on the step
    EXPECT_EQ(ZoomInStep(kMaxZoom), kMaxZoom);
    EXPECT_EQ(ZoomOutStep(kMinZoom), kMinZoom);
    EXPECT_EQ(ZoomInStep(5000), kMaxZoom);
    EXPECT_EQ(ZoomOutStep(0.1), kMinZoom);
    // Every step moves, up to the limits, and in and out retrace each other.
    for (double z = kMinZoom; z < kMaxZoom; z = ZoomInStep(z)) {
        ASSERT_GT(ZoomInStep(z), z);
        EXPECT_NEAR(ZoomOutStep(ZoomInStep(z)), z, 1e-9);
    }
}

} // namespace
} // namespace calyxa

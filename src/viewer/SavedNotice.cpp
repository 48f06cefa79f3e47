/*
 * Works out a colour animation one step at a time; the caller keeps the index and passes Next back
 * in.
 */
#include "SavedNotice.h"

#include "TBGRColor.h"

namespace calyxa {

namespace {

constexpr uint32_t kNoticeColors[6] = {
    0x0FFFFF, // yellow
    0x008AE6, // orange
    0x034BE2,
    0x0404C6, // red
    0x03038F, 0x020264,
};

} // namespace

TNoticeStep NoticeStep(int32_t colorIndex)
{
    // Step 1 takes table entry 0; step 6 hands on 7, the closing step.
    if (colorIndex >= 1 && colorIndex <= 6)
        return {TNoticeColor::Color, kNoticeColors[colorIndex - 1], colorIndex + 1};
    if (colorIndex == 7)
        return {TNoticeColor::PanelColor, 0, 0};
    return {TNoticeColor::Unchanged, 0, colorIndex};
}

QColor ColorOf(uint32_t bgr) { return TBGRColor::To<QColor>(bgr); }

} // namespace calyxa

// The notice "Image has been saved": after a save its text glows through six colours and returns
// to the colour of the panel behind it, one step a tick.
#pragma once

#include <QColor>

#include <cstdint>

namespace calyxa {

enum class TNoticeColor {
    Unchanged,  // idle: the label stays as it is
    Color,      // the label's text takes Color
    PanelColor, // the label's text takes the colour of the panel behind it (the cycle ends)
};

struct TNoticeStep {
    TNoticeColor Kind = TNoticeColor::Unchanged;
    uint32_t Color = 0; // 0x00BBGGRR, for TNoticeColor::Color
    int32_t Next = 0;   // the step index after this tick
};

// What one tick does at step colorIndex: 1 to 6 set a colour and go on, 7 returns to the panel's
// colour and ends at 0, anything else does nothing.
TNoticeStep NoticeStep(int32_t colorIndex);

// A colour value stored blue in the high byte (0x00BBGGRR) as a QColor.
QColor ColorOf(uint32_t bgr);

} // namespace calyxa

// Paints one thumbnail cell: the background by state and focus, the thumbnail from the display
// cache centred above the caption strip, two frames around it, and the file name in the 20-pixel
// caption strip at the bottom. Rectangles are (left, top, right, bottom) with right and bottom
// exclusive; everything is drawn in whole pixels.
#pragma once

#include "TDisplayCache.h"
#include "TThumbColors.h"
#include "TThumbData.h"
#include "TThumbGrid.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRect>
#include <QString>

#include <filesystem>

namespace calyxa {

class TThumbCellPainter {
public:
    // The height of the caption strip at the bottom of a cell.
    static constexpr int kCaptionHeight = 20;

    // Paints cell (the cell's rectangle) of record r (index idx) in state, s being the display
    // size. GotThumb is read first (acquire); only when it is set is the cache asked for the
    // bitmap. textColor is the caption colour of a cell that is not normal (the window text).
    static void PaintCell(QPainter& canvas, const QRect& cell, const TThumbData& r, int64_t idx, TsvItemState state,
                          bool focused, int s, const TThumbColors& colors, TDisplayCache& cache,
                          const QColor& textColor);
    // The background, outline and inner shade of a selected or hot cell; a normal cell has none.
    static void PaintCellBackground(QPainter& canvas, const QRect& cell, TsvItemState state, bool focused,
                                    const TThumbColors& colors);
    // Fills rect with a vertical gradient: colour top on its first row, colour bottom on its last,
    // each channel interpolated linearly in 16-bit steps (v x 256) in between.
    // The badge with the frame count of a multi-frame file, over the thumbnail's top-right corner.
    static void PaintFrameBadge(QPainter& canvas, const QRect& thumb, int frames);
    static void GradientFillV(QPainter& canvas, const QRect& rect, TColor top, TColor bottom);
    // Outlines rect with one-pixel lines in colour.
    static void FrameRect(QPainter& canvas, const QRect& rect, TColor colour);

    // The caption of a cell: the file name part of its path.
    static QString CaptionOf(const std::filesystem::path& name);
    // The caption as drawn in a strip of the given width: cut with an ellipsis at the end when too long.
    static QString CaptionText(const QFont& font, const std::filesystem::path& name, int width);
    static QColor ToQColor(TColor c);
};

} // namespace calyxa

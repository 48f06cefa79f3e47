// The thumbnail list of the main window: turns the window's file list into records and grid
// cells, runs the worker that builds their thumbnails, applies the display size, and holds the
// builder and the display cache. The window owns one and hands its grid handlers to it.
#pragma once

#include "TDisplayCache.h"
#include "TThumbBuilder.h"
#include "TThumbColors.h"
#include "TThumbData.h"
#include "TThumbGrid.h"
#include "TThumbReadyChannel.h"
#include "ThumbThread.h"

#include <QColor>
#include <QPoint>

#include <filesystem>
#include <memory>
#include <vector>

class QObject;
class QPainter;

namespace calyxa {

class TThumbList {
public:
    // view: the grid; items: the window's records (the list stays the window's); window: the
    // receiver of the worker's WM_THUMBREADY.
    TThumbList(TThumbGrid& view, TThumbRecords& items, QObject* window);
    // Stops the worker; the records stay the window's.
    ~TThumbList();
    TThumbList(const TThumbList&) = delete;
    TThumbList& operator=(const TThumbList&) = delete;

    TThumbReadyChannel ReadyChannel;       // carries the worker's WM_THUMBREADY to the window
    TThumbBuilder ThumbBuilder;            // the worker's builder and its image IO object ThumbIO
    TDisplayCache Cache;                   // scaled bitmaps for painting
    std::unique_ptr<ThumbThread> ThumbThr; // the worker; none before the first rebuild
    int CurThumbSize = 0;                  // the display size last applied; 0 before the first rebuild
    int SavedViewIdx = 0;                  // the grid's ViewIdx at the last mouse press

    // Stops the worker, frees the records and the cached bitmaps, makes one record and one cell
    // per file (no file is opened: one file-time query each), applies size s and starts a new
    // worker, also for an empty list.
    void RebuildThumbList(const std::vector<std::filesystem::path>& files, int s);
    // Empties the grid's item list and frees every record with its stored thumbnail. Only while
    // no worker runs (asserted in debug builds).
    void FreeThumbRecords();
    // Cells of s + 20 by s + 40; the row that was at the top at the last mouse press comes back.
    void ApplyThumbSize(int s);
    // Asks the worker to end, waits for it (at most one build) and frees it.
    void StopThumbThread();
    // A mouse press on the grid: remembers the top row, returns the record under the point, or
    // none for a point on no cell.
    const TThumbData* MouseDown(const QPoint& pt);
    // Paints cell idx (the grid's OnCellPaint).
    void CellPaint(QPainter& canvas, const QRect& cell, int64_t idx, TsvItemState state, const TThumbColors& colors,
                   const QColor& textColor);
    // The worker's WM_THUMBREADY: repaint the grid.
    void ThumbReady();

private:
    TThumbGrid& fView;
    TThumbRecords& fItems;
};

} // namespace calyxa

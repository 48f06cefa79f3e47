// The virtual thumbnail grid: one cell per entry of its item list, laid out in rows of equal
// cells and painted by its owner through OnCellPaint. The thumbnail worker sees it only as its
// TThumbViewState (where the view stands, the number of cells).
#pragma once

#include "TThumbViewState.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QPoint>
#include <QRect>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class QVariantAnimation;
class QTimer;

namespace calyxa {

enum class TsvItemState { svNormal = 0, svSelected = 1, svHot = 2, svHotSelected = 3 };

class TThumbGrid : public QAbstractScrollArea, public TThumbViewState {
    Q_OBJECT
public:
    explicit TThumbGrid(QWidget* parent = nullptr);
    ~TThumbGrid() override;

    // One entry per cell, in display order; the value is the index of the cell's record.
    std::vector<int64_t> Items;
    // Values of the selected cells.
    std::vector<int64_t> Selection;
    // Position of the current cell; -1 for none.
    int IdxItem = -1;
    // Cell size in pixels; takes effect at the next CalcView.
    int CellWidth = 100;
    int CellHeight = 80;
    // Space left of the first column and above the first row, and between cells.
    int CellOffset = 10;
    int CellSpace = 10;
    // Spare width is spread between the columns.
    bool CellAutoAdj = true;
    // A click selects the cell under the mouse (Ctrl toggles it, Shift extends to it), and a drag
    // that starts between the cells selects with a rubber band (a click there changes nothing).
    bool CellSelect = true;
    // The cell under the mouse is painted svHot.
    bool HotTracking = true;
    // Colour of the rubber-band selection rectangle (0x00BBGGRR).
    uint32_t ColorSel = 16750899;

    // Called during a paint for each visible cell: painter, cell rectangle, position, item value, state.
    std::function<void(QPainter& canvas, const QRect& cell, int idxA, int64_t idx, TsvItemState state)> OnCellPaint;
    // The hint text of a cell (its file path), or empty for none.
    std::function<QString(int64_t idx)> CellHint;
    // A mouse button pressed or released on the grid (client coordinates). The press arrives after
    // the grid has taken the focus and updated the selection.
    std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pt)> OnMouseDown;
    std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pt)> OnMouseUp;

    // The item value at a position; raises std::out_of_range("List index Error") out of range.
    int64_t ItemAt(int position) const;
    int ItemCount() const override { return static_cast<int>(Items.size()); }

    // Recomputes columns, rows and the scroll range; with clear the scroll position is reset too.
    void CalcView(bool clear);
    // CalcView(false); then for idx >= 0 scrolls so that the row of cell idx is the top row (as far
    // as the scroll range allows) and repaints.
    void SetAtTop(int grp, int idx);
    // Position of the cell under a client point (scroll position counted), or -1 on a gap, outside
    // every cell or past the last one.
    int ItemAtXY(const QPoint& pt, bool hitTest = false) const;
    // Removes all cells and the selection, scrolls to the top, lays out anew, repaints.
    void Clear();
    // Repaints the visible cells.
    void Invalidate();
    bool Focused() const { return hasFocus(); }
    // The rectangle of cell position p in client coordinates.
    QRect CellRect(int p) const;
    // Position of the hot cell (under the mouse); -1 for none.
    int HotItem() const { return fHot; }
    // The rubber band in client coordinates while one is dragged; empty otherwise.
    QRect RubberBand() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    int ColumnPitch() const;
    int ColumnLeft() const;
    int RowPitch() const { return CellHeight + CellSpace; }
    int RowCount() const;
    void UpdateViewIdx();
    TsvItemState StateOf(int position) const;
    void SetHot(int position);
    void SelectByBand();
    QPoint ToContent(const QPoint& client) const;
    void AutoScrollStep();
    void ScrollSmoothlyBy(int dy);
    void StopSmoothScroll();

    int fHot = -1;
    int fAnchor = -1;        // the cell a Shift click extends from
    bool fBanding = false;   // the button went down between the cells and is held
    bool fBandMoved = false; // ... and the mouse has moved: the band is dragged
    QPoint fBandStart;       // its corners in content coordinates (scroll counted)
    QPoint fBandEnd;
    QPoint fLastMouse;              // the last mouse position while banding, client coordinates
    std::vector<int64_t> fBandBase; // the selection before the band (kept with Ctrl)
    QTimer* fAutoScroll = nullptr;  // scrolls while the band is dragged past an edge
    QVariantAnimation* fWheelAnim = nullptr;
    int fWheelTarget = 0; // where the running wheel animation ends
};

} // namespace calyxa

/*
 * Lays out, scrolls and hit-tests a list of equal cells and tracks which are hot or selected,
 * leaving the drawing of each cell to OnCellPaint. CalcView turns the client and cell sizes into
 * columns, rows and a scroll range; CellRect, ItemAtXY and painting build on these, so it has to
 * run after Items or the cell size change. The scroll bar value is the single scroll state: wheel,
 * keys, auto-scroll and SetAtTop set it, and scrollContentsBy then refreshes ViewIdx, the hot cell
 * and a dragged band. Mouse points are client coordinates, the band's corners content coordinates.
 * Selection holds item values, not positions.
 */
#include "TThumbGrid.h"

#include "TBGRColor.h"

#include <QApplication>
#include <QCursor>
#include <QEasingCurve>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPalette>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <stdexcept>

namespace calyxa {

namespace {

// How long a wheel notch takes to scroll, and how often the rubber band scrolls past an edge.
constexpr int kWheelAnimationMs = 110;
// One tick moves the view by at most one row pitch, so 30 ms caps auto-scroll at about 33 rows a
// second.
constexpr int kAutoScrollMs = 30;

// The default ColorSel, 16750899, is hex FF9933, which as 0x00BBGGRR means blue FF, green 99 and
// red 33.
QColor FromColor(uint32_t c) { return TBGRColor::To<QColor>(c); }

bool Contains(const std::vector<int64_t>& list, int64_t v)
{
    return std::find(list.begin(), list.end(), v) != list.end();
}

} // namespace

TThumbGrid::TThumbGrid(QWidget* parent) : QAbstractScrollArea(parent)
{
    // No border, black background behind and between the cells.
    setFrameShape(QFrame::NoFrame);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::Base, Qt::black);
    viewport()->setPalette(pal);
    // paintEvent draws only the cells and the band, so this fill is what clears the gaps between
    // them.
    viewport()->setAutoFillBackground(true);
    // Without tracking, Qt reports moves only while a button is held, and the hot cell would not
    // follow a plain hover.
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus); // a click gives the grid the keyboard focus
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    fAutoScroll = new QTimer(this);
    fAutoScroll->setInterval(kAutoScrollMs);
    connect(fAutoScroll, &QTimer::timeout, this, [this] { AutoScrollStep(); });

    fWheelAnim = new QVariantAnimation(this);
    fWheelAnim->setDuration(kWheelAnimationMs);
    fWheelAnim->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step goes through the scroll bar and so reaches scrollContentsBy like any
    // other scroll.
    connect(fWheelAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { verticalScrollBar()->setValue(v.toInt()); });
}

TThumbGrid::~TThumbGrid() = default;

int64_t TThumbGrid::ItemAt(int position) const
{
    if (position < 0 || static_cast<size_t>(position) >= Items.size())
        throw std::out_of_range("List index Error");
    return Items[static_cast<size_t>(position)];
}

// Distance between the left edges of neighbouring columns. At a client width of 800 with 7 columns
// and default sizes, base is 110, spare is 790 - 770 = 20 and the pitch is 110 + 20 / 7 = 112; the
// last 6 pixels stay unused at the right.
int TThumbGrid::ColumnPitch() const
{
    const int columns = ViewColumns.load(std::memory_order_relaxed);
    const int base = CellWidth + CellSpace;
    if (!CellAutoAdj || columns <= 0)
        return base;
    // Spare width beyond the columns that fit is shared between them.
    const int avail = viewport()->width() - CellOffset;
    // CalcView keeps at least one column even when it does not fit; without the clamp the spare
    // width would then be negative and shrink the pitch.
    const int spare = std::max(0, avail - columns * base);
    return base + spare / columns;
}

int TThumbGrid::ColumnLeft() const
{
    // A client area too narrow for even one cell with its margins centres that one column, so that
    // the cell is cut (if at all) evenly on both sides rather than at its right edge.
    const int w = viewport()->width();
    if (w < CellOffset + CellWidth + CellSpace)
        return std::max(0, (w - CellWidth) / 2);
    return CellOffset;
}

// Rounds up so that a part-filled last row counts: 15 items in 7 columns give (15 + 6) / 7 = 3
// rows, and no items give 0.
int TThumbGrid::RowCount() const
{
    const int columns = std::max(1, ViewColumns.load(std::memory_order_relaxed));
    return (ItemCount() + columns - 1) / columns;
}

// At 800 by 600 with default sizes, 790 / 110 gives 7 columns and 689 / 90 gives 7 rows. 100 items
// then fill 15 rows, so the content is 10 + 15 * 90 = 1360 high and the scroll range is 0 to 760.
void TThumbGrid::CalcView(bool clear)
{
    const int w = std::max(1, viewport()->width());
    const int h = std::max(0, viewport()->height());
    const int base = std::max(1, CellWidth + CellSpace);
    const int columns = std::max(1, (w - CellOffset) / base);
    // Stored before the range is worked out, because RowCount and UpdateViewIdx read the column
    // count from here.
    ViewColumns.store(columns, std::memory_order_relaxed);
    const int pitch = std::max(1, RowPitch());
    ViewRows.store((h + pitch - 1) / pitch, std::memory_order_relaxed);

    const int content = CellOffset + RowCount() * pitch;
    QScrollBar* vs = verticalScrollBar();
    vs->setRange(0, std::max(0, content - h));
    vs->setPageStep(std::max(1, h));
    vs->setSingleStep(std::max(1, pitch / 4));
    if (clear) {
        StopSmoothScroll();
        vs->setValue(0);
    }
    UpdateViewIdx();
    viewport()->update();
}

void TThumbGrid::UpdateViewIdx()
{
    // The topmost row whose cells reach below the top edge of the client area.
    const int pitch = std::max(1, RowPitch());
    // How far the view has scrolled past the bottom of row 0. Negative values need their own case
    // because integer division rounds toward zero: at scroll 89, -1 / 90 + 1 would give row 1
    // while row 0 still shows its last pixel. At scroll 90 the result is row 1.
    const int above = verticalScrollBar()->value() - CellOffset - CellHeight;
    const int row = above < 0 ? 0 : above / pitch + 1;
    ViewIdx.store(row * std::max(1, ViewColumns.load(std::memory_order_relaxed)), std::memory_order_relaxed);
}

void TThumbGrid::SetAtTop(int /*grp*/, int idx)
{
    // The range has to be current first, since setValue clamps to it.
    CalcView(false);
    if (idx < 0)
        return;
    StopSmoothScroll();
    const int columns = std::max(1, ViewColumns.load(std::memory_order_relaxed));
    const int row = idx / columns;
    // Leaves the top margin in view: cell 15 in 7 columns is in row 2, which starts at 190, and
    // the view scrolls to 180.
    verticalScrollBar()->setValue(row * RowPitch());
    UpdateViewIdx();
    viewport()->update();
}

QRect TThumbGrid::CellRect(int p) const
{
    const int columns = std::max(1, ViewColumns.load(std::memory_order_relaxed));
    const int row = p / columns;
    const int col = p % columns;
    const int x = ColumnLeft() + col * ColumnPitch();
    const int y = CellOffset + row * RowPitch() - verticalScrollBar()->value();
    return QRect(x, y, CellWidth, CellHeight);
}

int TThumbGrid::ItemAtXY(const QPoint& pt, bool /*hitTest*/) const
{
    const int columns = std::max(1, ViewColumns.load(std::memory_order_relaxed));
    const int x = pt.x() - ColumnLeft();
    const int y = pt.y() + verticalScrollBar()->value() - CellOffset;
    // Rejected before the division, which would round -5 / 112 to 0 and report the first column.
    if (x < 0 || y < 0)
        return -1;
    const int cp = ColumnPitch();
    const int rp = RowPitch();
    const int col = x / cp;
    const int row = y / rp;
    // With a pitch of 112 and cells 100 wide, x = 205 lies 93 pixels into column 1 and hits, while
    // x = 107 is past the cell of column 0 and misses.
    if (col >= columns || x - col * cp >= CellWidth || y - row * rp >= CellHeight)
        return -1; // in a gap
    const int64_t p = int64_t{row} * columns + col;
    return p < ItemCount() ? static_cast<int>(p) : -1;
}

void TThumbGrid::Clear()
{
    // The items go and the band ends before the scroll bar moves, because setValue runs
    // scrollContentsBy at once, and that must not pick a hot cell or select from the old list.
    Items.clear();
    Selection.clear();
    IdxItem = -1;
    fHot = -1;
    fAnchor = -1;
    fBanding = false;
    fAutoScroll->stop();
    StopSmoothScroll();
    verticalScrollBar()->setValue(0);
    CalcView(true);
}

void TThumbGrid::Invalidate() { viewport()->update(); }

QRect TThumbGrid::RubberBand() const
{
    if (!fBanding || !fBandMoved)
        return {};
    const QPoint scroll(0, verticalScrollBar()->value());
    return QRect(fBandStart - scroll, fBandEnd - scroll).normalized();
}

QPoint TThumbGrid::ToContent(const QPoint& client) const { return client + QPoint(0, verticalScrollBar()->value()); }

// Hot wins over selected, so a selected cell under the mouse is reported as svHot, and
// svHotSelected is not returned. The position must be a valid index, as Items is read unchecked.
TsvItemState TThumbGrid::StateOf(int position) const
{
    if (HotTracking && position == fHot)
        return TsvItemState::svHot;
    if (Contains(Selection, Items[static_cast<size_t>(position)]))
        return TsvItemState::svSelected;
    return TsvItemState::svNormal;
}

void TThumbGrid::paintEvent(QPaintEvent* event)
{
    UpdateViewIdx();
    QPainter p(viewport());
    p.setFont(font());
    const int columns = std::max(1, ViewColumns.load(std::memory_order_relaxed));
    const int first = ViewIdx.load(std::memory_order_relaxed);
    // One row more than ViewRows, because a view that starts inside a row can show part of
    // another: 600 pixels count as 7 rows, but can touch 8. The item count caps the range, which
    // keeps the indexing below valid.
    const int last = std::min(ItemCount(), first + columns * (ViewRows.load(std::memory_order_relaxed) + 1));
    for (int i = first; i < last; ++i) {
        const QRect r = CellRect(i);
        if (!r.intersects(event->rect()))
            continue;
        if (OnCellPaint) {
            // Saving and clipping per cell keeps the callback's pen, font or overdraw from
            // reaching the next cell.
            p.save();
            p.setClipRect(r);
            OnCellPaint(p, r, i, Items[static_cast<size_t>(i)], StateOf(i));
            p.restore();
        }
    }
    if (fBanding && fBandMoved) {
        // The band: a translucent fill with a solid outline in the selection colour.
        const QRect band = RubberBand();
        QColor fill = FromColor(ColorSel);
        fill.setAlpha(70);
        p.fillRect(band, fill);
        p.setPen(FromColor(ColorSel));
        p.setBrush(Qt::NoBrush);
        // An outline drawn with a one-pixel pen extends one pixel beyond the rectangle at the
        // right and bottom, hence the smaller size.
        p.drawRect(band.adjusted(0, 0, -1, -1));
    }
}

void TThumbGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    CalcView(false);
}

void TThumbGrid::scrollContentsBy(int, int)
{
    UpdateViewIdx();
    // The content moved under a resting mouse: the hot cell is the one now under it.
    if (HotTracking && viewport()->underMouse())
        SetHot(ItemAtXY(viewport()->mapFromGlobal(QCursor::pos())));
    // The far corner is derived again from the resting mouse, so the band grows while auto-scroll
    // or the wheel moves the content.
    if (fBanding && fBandMoved) {
        fBandEnd = ToContent(fLastMouse);
        SelectByBand();
    }
    viewport()->update();
}

void TThumbGrid::SetHot(int position)
{
    // Moves within one cell end here, which spares a repaint for each mouse event.
    if (position == fHot)
        return;
    fHot = position;
    viewport()->update();
}

void TThumbGrid::mousePressEvent(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    if (CellSelect && event->button() == Qt::LeftButton) {
        const int p = ItemAtXY(pt);
        const Qt::KeyboardModifiers mods = event->modifiers();
        if (p >= 0) {
            const int64_t v = Items[static_cast<size_t>(p)];
            // Ctrl is tested before Shift, so with both held the cell is toggled. The anchor moves
            // to it even when the click deselects it.
            if (mods & Qt::ControlModifier) {
                const auto it = std::find(Selection.begin(), Selection.end(), v);
                if (it != Selection.end())
                    Selection.erase(it);
                else
                    Selection.push_back(v);
                fAnchor = p;
            } else if ((mods & Qt::ShiftModifier) && fAnchor >= 0 && fAnchor < ItemCount()) {
                // The anchor stays put, so a further Shift click extends from the same cell: with
                // anchor 5, a click on 2 selects 2 to 5. Without a valid anchor, Shift acts as a
                // plain click.
                Selection.clear();
                for (int i = std::min(fAnchor, p); i <= std::max(fAnchor, p); ++i)
                    Selection.push_back(Items[static_cast<size_t>(i)]);
            } else {
                Selection.assign(1, v);
                fAnchor = p;
            }
        } else {
            // Between the cells: a rubber band starts once the mouse moves; it replaces the
            // selection, or adds to it with Ctrl. A click that does not drag changes nothing.
            fBanding = true;
            fBandMoved = false;
            // Content coordinates pin the starting corner to the cells when the view scrolls
            // during the drag.
            fBandStart = fBandEnd = ToContent(pt);
            fLastMouse = pt;
            fBandBase = (mods & Qt::ControlModifier) ? Selection : std::vector<int64_t>{};
        }
        viewport()->update();
    }
    event->accept();
    if (OnMouseDown)
        OnMouseDown(event->button(), event->modifiers(), pt);
}

void TThumbGrid::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    if (HotTracking)
        SetHot(ItemAtXY(pt));
    // The threshold compares the horizontal plus the vertical distance, so a shaky click does not
    // become a band. Once set, the flag holds until the next press between cells.
    if (fBanding && !fBandMoved && (ToContent(pt) - fBandStart).manhattanLength() >= QApplication::startDragDistance())
        fBandMoved = true;
    if (fBanding && fBandMoved) {
        fLastMouse = pt;
        fBandEnd = ToContent(pt);
        SelectByBand();
        // Past the top or bottom edge the grid scrolls on its own while the button is held.
        const bool outside = pt.y() < 0 || pt.y() >= viewport()->height();
        // Starting an active timer restarts its interval, so a steady stream of moves could hold
        // off the tick; hence the check.
        if (outside && !fAutoScroll->isActive())
            fAutoScroll->start();
        else if (!outside)
            fAutoScroll->stop();
        viewport()->update();
    }
    event->accept();
}

void TThumbGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (fBanding && event->button() == Qt::LeftButton) {
        fBanding = false;
        fAutoScroll->stop();
        fBandBase.clear();
        viewport()->update();
    }
    event->accept();
    if (OnMouseUp)
        OnMouseUp(event->button(), event->modifiers(), event->position().toPoint());
}

void TThumbGrid::AutoScrollStep()
{
    if (!fBanding) {
        fAutoScroll->stop();
        return;
    }
    // The farther past the edge, the faster.
    const int y = fLastMouse.y();
    const int h = viewport()->height();
    // Signed distance past the edge: y = -25 gives -25, and y = h gives 1, so the first pixel
    // outside already scrolls. Inside it is 0. The band itself is extended by scrollContentsBy.
    const int dy = y < 0 ? y : (y >= h ? y - h + 1 : 0);
    QScrollBar* vs = verticalScrollBar();
    vs->setValue(vs->value() + std::clamp(dy, -RowPitch(), RowPitch()));
}

void TThumbGrid::SelectByBand()
{
    const QRect band = QRect(fBandStart, fBandEnd).normalized();
    // Rebuilt from the base on each call, so cells the band has left drop out again while those
    // kept with Ctrl remain.
    Selection = fBandBase;
    const int columns = std::max(1, ViewColumns.load(std::memory_order_relaxed));
    const int cp = ColumnPitch();
    const int rp = std::max(1, RowPitch());
    // Only rows the band can touch are visited: with default sizes, a band from y = 200 to 300
    // gives 190 / 90 = 2 and 290 / 90 = 3. An empty grid gives a last row of -1, and the loop does
    // not run.
    const int rowFirst = std::max(0, (band.top() - CellOffset) / rp);
    const int rowLast = std::min(RowCount() - 1, std::max(0, band.bottom() - CellOffset) / rp);
    for (int row = rowFirst; row <= rowLast; ++row) {
        for (int col = 0; col < columns; ++col) {
            const int p = row * columns + col;
            if (p >= ItemCount())
                break;
            const QRect cell(ColumnLeft() + col * cp, CellOffset + row * rp, CellWidth, CellHeight);
            const int64_t v = Items[static_cast<size_t>(p)];
            if (cell.intersects(band) && !Contains(Selection, v))
                Selection.push_back(v);
        }
    }
}

void TThumbGrid::ScrollSmoothlyBy(int dy)
{
    QScrollBar* vs = verticalScrollBar();
    const bool running = fWheelAnim->state() == QAbstractAnimation::Running;
    // A notch during an animation adds to its target, not to the position reached, so quick
    // notches are not lost: target 166 plus 66 becomes 232 even if the view is still at 100.
    const int from = running ? fWheelTarget : vs->value();
    fWheelTarget = std::clamp(from + dy, vs->minimum(), vs->maximum());
    fWheelAnim->stop();
    if (fWheelTarget == vs->value())
        return;
    fWheelAnim->setStartValue(vs->value());
    fWheelAnim->setEndValue(fWheelTarget);
    fWheelAnim->start();
}

void TThumbGrid::StopSmoothScroll()
{
    // Called before direct moves of the view, which the next animation step would otherwise
    // overwrite.
    if (fWheelAnim)
        fWheelAnim->stop();
}

void TThumbGrid::wheelEvent(QWheelEvent* event)
{
    QScrollBar* vs = verticalScrollBar();
    const QPoint pixels = event->pixelDelta();
    if (!pixels.isNull()) {
        // A touchpad reports pixels and its own inertia: follow it directly.
        StopSmoothScroll();
        vs->setValue(vs->value() - pixels.y());
        event->accept();
        return;
    }
    const int eighths = event->angleDelta().y(); // 120 a notch
    if (eighths == 0) {
        event->ignore();
        return;
    }
    const int lines = std::max(1, QApplication::wheelScrollLines());
    // A notch down is -120; with 3 lines and a single step of 90 / 4 = 22 it scrolls 66 pixels
    // down. Multiplying before dividing keeps partial notches: -15 still gives 8 pixels.
    ScrollSmoothlyBy(-eighths * lines * vs->singleStep() / 120);
    event->accept();
}

void TThumbGrid::keyPressEvent(QKeyEvent* event)
{
    // Page Up/Down, Home and End move the view; the arrow keys are left to the window, which
    // steps through the images with them.
    QScrollBar* vs = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_PageDown:
        StopSmoothScroll();
        vs->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_PageUp:
        StopSmoothScroll();
        vs->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_Home:
        StopSmoothScroll();
        vs->setValue(vs->minimum());
        break;
    case Qt::Key_End:
        StopSmoothScroll();
        vs->setValue(vs->maximum());
        break;
    default: event->ignore(); return;
    }
    event->accept();
}

void TThumbGrid::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update(); // selected cells are painted by focus
}

void TThumbGrid::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

bool TThumbGrid::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int p = ItemAtXY(help->pos());
        // A point on no cell or a missing CellHint gives an empty text, which hides a hint still
        // showing from another cell.
        const QString text = p >= 0 && CellHint ? CellHint(Items[static_cast<size_t>(p)]) : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    // No move event arrives once the mouse is outside, so the hot cell is cleared here.
    case QEvent::Leave: SetHot(-1); break;
    default: break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace calyxa

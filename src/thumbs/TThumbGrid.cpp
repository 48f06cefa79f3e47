#include "TThumbGrid.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPalette>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <stdexcept>

namespace calyxa {

TThumbGrid::TThumbGrid(QWidget* parent) : QAbstractScrollArea(parent)
{
    // No border, black background behind and between the cells.
    setFrameShape(QFrame::NoFrame);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::Base, Qt::black);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus); // a click gives the grid the keyboard focus
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

int64_t TThumbGrid::ItemAt(int position) const
{
    if (position < 0 || static_cast<size_t>(position) >= Items.size())
        throw std::out_of_range("List index Error");
    return Items[static_cast<size_t>(position)];
}

int TThumbGrid::ColumnPitch() const
{
    const int columns = ViewColumns.load(std::memory_order_relaxed);
    const int base = CellWidth + CellSpace;
    if (!CellAutoAdj || columns <= 0)
        return base;
    // Spare width beyond the columns that fit is shared between them.
    const int avail = viewport()->width() - CellOffset;
    const int spare = std::max(0, avail - columns * base);
    return base + spare / columns;
}

int TThumbGrid::RowCount() const
{
    const int columns = std::max(1, ViewColumns.load(std::memory_order_relaxed));
    return (ItemCount() + columns - 1) / columns;
}

void TThumbGrid::CalcView(bool clear)
{
    const int w = std::max(1, viewport()->width());
    const int h = std::max(0, viewport()->height());
    const int base = std::max(1, CellWidth + CellSpace);
    const int columns = std::max(1, (w - CellOffset) / base);
    ViewColumns.store(columns, std::memory_order_relaxed);
    const int pitch = std::max(1, RowPitch());
    ViewRows.store((h + pitch - 1) / pitch, std::memory_order_relaxed);

    const int content = CellOffset + RowCount() * pitch;
    QScrollBar* vs = verticalScrollBar();
    vs->setRange(0, std::max(0, content - h));
    vs->setPageStep(std::max(1, h));
    vs->setSingleStep(std::max(1, pitch / 4));
    if (clear)
        vs->setValue(0);
    UpdateViewIdx();
    viewport()->update();
}

void TThumbGrid::UpdateViewIdx()
{
    const int pitch = std::max(1, RowPitch());
    const int top = std::max(0, verticalScrollBar()->value() - CellOffset);
    const int row = top / pitch;
    ViewIdx.store(row * std::max(1, ViewColumns.load(std::memory_order_relaxed)), std::memory_order_relaxed);
}

void TThumbGrid::SetAtTop(int /*grp*/, int idx)
{
    CalcView(false);
    if (idx < 0)
        return;
    const int columns = std::max(1, ViewColumns.load(std::memory_order_relaxed));
    const int row = idx / columns;
    verticalScrollBar()->setValue(row * RowPitch());
    UpdateViewIdx();
    viewport()->update();
}

QRect TThumbGrid::CellRect(int p) const
{
    const int columns = std::max(1, ViewColumns.load(std::memory_order_relaxed));
    const int row = p / columns;
    const int col = p % columns;
    const int x = CellOffset + col * ColumnPitch();
    const int y = CellOffset + row * RowPitch() - verticalScrollBar()->value();
    return QRect(x, y, CellWidth, CellHeight);
}

int TThumbGrid::ItemAtXY(const QPoint& pt, bool /*hitTest*/) const
{
    const int columns = std::max(1, ViewColumns.load(std::memory_order_relaxed));
    const int x = pt.x() - CellOffset;
    const int y = pt.y() + verticalScrollBar()->value() - CellOffset;
    if (x < 0 || y < 0)
        return -1;
    const int cp = ColumnPitch();
    const int rp = RowPitch();
    const int col = x / cp;
    const int row = y / rp;
    if (col >= columns || x - col * cp >= CellWidth || y - row * rp >= CellHeight)
        return -1; // in a gap
    const int64_t p = int64_t{row} * columns + col;
    return p < ItemCount() ? static_cast<int>(p) : -1;
}

void TThumbGrid::Clear()
{
    Items.clear();
    Selection.clear();
    IdxItem = -1;
    fHot = -1;
    verticalScrollBar()->setValue(0);
    CalcView(true);
}

void TThumbGrid::Invalidate()
{
    viewport()->update();
}

TsvItemState TThumbGrid::StateOf(int position) const
{
    if (HotTracking && position == fHot)
        return TsvItemState::svHot;
    const int64_t v = Items[static_cast<size_t>(position)];
    if (std::find(Selection.begin(), Selection.end(), v) != Selection.end())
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
    const int last = std::min(ItemCount(), first + columns * (ViewRows.load(std::memory_order_relaxed) + 1));
    for (int i = first; i < last; ++i) {
        const QRect r = CellRect(i);
        if (!r.intersects(event->rect()))
            continue;
        if (OnCellPaint) {
            p.save();
            p.setClipRect(r);
            OnCellPaint(p, r, i, Items[static_cast<size_t>(i)], StateOf(i));
            p.restore();
        }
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
    viewport()->update();
}

void TThumbGrid::mouseMoveEvent(QMouseEvent* event)
{
    const int hot = ItemAtXY(event->position().toPoint());
    if (hot != fHot) {
        fHot = hot;
        viewport()->update();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void TThumbGrid::leaveEvent(QEvent* event)
{
    if (fHot != -1) {
        fHot = -1;
        viewport()->update();
    }
    QAbstractScrollArea::leaveEvent(event);
}

void TThumbGrid::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* vs = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_PageDown: vs->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_PageUp: vs->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_Home: vs->setValue(vs->minimum()); break;
    case Qt::Key_End: vs->setValue(vs->maximum()); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

bool TThumbGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int p = ItemAtXY(help->pos());
        const QString text = p >= 0 && CellHint ? CellHint(Items[static_cast<size_t>(p)]) : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace calyxa

/*
 * Derives the Click signal from mouse and key events. On release and on a key the base class
 * handles the event first, so a listener finds the current row already updated.
 */
#include "TStringGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace calyxa {

TStringGrid::TStringGrid(QWidget* parent) : QTableWidget(parent)
{
    // One column, no fixed rows or columns, read-only, one row chosen at a time.
    setColumnCount(1);
    setRowCount(0);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(8);
    verticalHeader()->setDefaultSectionSize(24);
    horizontalHeader()->setDefaultSectionSize(64);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setTabKeyNavigation(false);
}

void TStringGrid::mousePressEvent(QMouseEvent* event)
{
    fPressedOnRow = event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid();
    QTableWidget::mousePressEvent(event);
}

void TStringGrid::mouseReleaseEvent(QMouseEvent* event)
{
    QTableWidget::mouseReleaseEvent(event);
    // Press and release must both fall on a row, though not necessarily the same one; a drag that
    // starts or ends on empty space is no click.
    const bool click = fPressedOnRow && event->button() == Qt::LeftButton
        && indexAt(event->position().toPoint()).isValid();
    fPressedOnRow = false;
    if (click)
        emit Click();
}

void TStringGrid::keyPressEvent(QKeyEvent* event)
{
    const int before = currentRow();
    QTableWidget::keyPressEvent(event);
    // Down on the last row leaves the current row as it was and reports nothing; -1 means no
    // current row.
    if (currentRow() != before && currentRow() >= 0)
        emit Click();
}

} // namespace calyxa

#include "TThumbGrid.h"

#include <QPalette>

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
}

} // namespace calyxa

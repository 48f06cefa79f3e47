// The virtual thumbnail grid: one cell per file of the current list, painted by its owner.
// For now it holds the cell size and the current item; layout, scrolling and painting follow.
#pragma once

#include <QAbstractScrollArea>

namespace calyxa {

class TThumbGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TThumbGrid(QWidget* parent = nullptr);

    // Cell size in pixels.
    int CellWidth = 100;
    int CellHeight = 80;
    // Position of the current cell; -1 for none.
    int IdxItem = -1;
};

} // namespace calyxa

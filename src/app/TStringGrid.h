// The folder list: a one-column grid of text rows that reports a click whenever the user chooses a
// row, by a mouse click on a row (also on the current row again) or by moving the current row
// with the keyboard. Rows set by the program report nothing.
#pragma once

#include <QTableWidget>

namespace calyxa {

class TStringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool fPressedOnRow = false;
};

} // namespace calyxa

// A borderless modal window that shows one picture filling it, in the program's small dialog font
// on the button face: what the splash window and the About box are made of.
#pragma once

#include <QDialog>
#include <QPixmap>

class QLabel;

namespace calyxa {

class TPictureDialog : public QDialog {
    Q_OBJECT
public:
    // The window's fixed size, that of the pictures.
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 349;

    TPictureDialog(QWidget* parent, const char* objectName, const QPixmap& picture);

    QLabel* Image1 = nullptr; // the picture, filling the window
};

} // namespace calyxa

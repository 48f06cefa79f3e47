/*
 * Lays one picture label over the whole of a frameless, modal dialog of fixed size; everything is
 * set up in the constructor.
 */
#include "TPictureDialog.h"

#include <QFont>
#include <QLabel>
#include <QPalette>

namespace calyxa {

TPictureDialog::TPictureDialog(QWidget* parent, const char* objectName, const QPixmap& picture)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QString::fromLatin1(objectName));
    setModal(true);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    f.setStyleHint(QFont::SansSerif);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(240, 240, 240)); // the button face
    setPalette(pal);
    setAutoFillBackground(true);
    setFixedSize(kWidth, kHeight);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, kWidth, kHeight);
    Image1->setAlignment(Qt::AlignCenter);
    // The picture is not scaled: a smaller one sits in the middle with the button face around it,
    // a larger one is cut at the edges.
    Image1->setPixmap(picture);
}

} // namespace calyxa

#include "TImageView.h"

#include <QPalette>

namespace calyxa {

TImageView::TImageView(QWidget* parent) : QAbstractScrollArea(parent)
{
    // No frame; black around and behind the picture.
    setFrameShape(QFrame::NoFrame);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::Base, Qt::black);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    // Every read that reaches the picture repaints the view.
    fIO.OnUpdate = [this] { viewport()->update(); };
}

} // namespace calyxa

// The zoomable image view. It owns the picture it shows (a buffer wrapping the display bitmap)
// and the image IO object that reads files into that picture.
#pragma once

#include "TIEBitmap.h"
#include "TImageIO.h"

#include <QAbstractScrollArea>

namespace calyxa {

class TImageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TImageView(QWidget* parent = nullptr);

    TIEBitmap& IEBitmap() { return fBitmap; }
    TImageIO& IO() { return fIO; }

private:
    TIEBitmap fBitmap{TIELocation::ieTBitmap};
    TImageIO fIO{&fBitmap};
};

} // namespace calyxa

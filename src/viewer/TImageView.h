// The zoomable image view. It owns the picture it shows (a buffer wrapping the display bitmap)
// and the image IO object that reads files into that picture.
//
// The picture is first shown at 100 %, centred, with scroll bars when it is larger than the view.
// The mouse works on it without a mode switch: a left click zooms in and a right click zooms out,
// bringing the point clicked to the centre; Ctrl with the wheel zooms about the pointer; a drag
// with the left button draws a rectangular selection; moving the mouse with no button pressed
// scrolls a picture larger than the view (the picture's far edge arrives when the pointer reaches
// the view's edge). A zoomed picture is drawn with bilinear filtering, except while the user zooms
// or scrolls, when it is drawn unfiltered and filtered once the interaction has ended. Short hints
// (the zoom factor, the selection size) show during these interactions. The zoom stays when
// another picture is read.
#pragma once

#include "TIEBitmap.h"
#include "TImageIO.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QTimer>

namespace calyxa {

class TImageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TImageView(QWidget* parent = nullptr);

    TIEBitmap& IEBitmap() { return fBitmap; }
    TImageIO& IO() { return fIO; }

    // Takes the picture from the buffer again (the IO object calls this after every read) and
    // repaints. A buffer in another pixel format is converted to 24-bit colour in place first.
    void Update();

    // Shows no picture but the text, centred (why a file cannot be shown): the buffer is freed, so
    // nothing of an earlier picture stays to be seen or saved. The next picture read clears the text.
    void ShowNotice(const QString& text);
    QString Notice() const { return fNotice; }

    // The picture as drawn: 32-bit, made from the 24-bit buffer at the last Update.
    const QImage& DisplayImage() const { return fImage; }

    // Colour around and behind the picture.
    QColor Background() const { return fBackground; }
    void SetBackground(const QColor& colour);

    // Zoom in percent (100: one picture pixel a screen pixel).
    double Zoom() const { return fZoom; }
    // Sets the zoom (clamped to 1 % .. 3200 %), keeping the picture point at the view's centre.
    void SetZoom(double percent);
    // One step in or out; the picture point under viewPoint moves to the centre of the view.
    void ZoomInAt(const QPoint& viewPoint);
    void ZoomOutAt(const QPoint& viewPoint);
    // One step in or out keeping the picture point under viewPoint where it is (the wheel).
    void ZoomStepAbout(const QPoint& viewPoint, bool in);

    // The scroll position: the picture's pixels (at the zoom) left of and above the view.
    int ViewX() const;
    int ViewY() const;
    void SetViewXY(int x, int y);

    // Where the picture lies in the viewport, and the mapping between the two.
    QRectF PictureRect() const;
    QPointF ViewToPicture(const QPointF& viewPoint) const;
    QPointF PictureToView(const QPointF& picturePoint) const;

    // The selection in picture pixels; empty when nothing is selected.
    QRect SelectedRect() const { return fSelection; }
    void Deselect();

    // Whether the picture is now drawn with the bilinear filter (zoomed, and no interaction running).
    bool DrawsFiltered() const;
    // Whether a zoom or scroll interaction is running (the picture is drawn unfiltered).
    bool Interacting() const { return fInteracting; }
    // The hint shown now; empty when none.
    QString HintText() const { return fHint; }

    // How long after the last zoom or scroll step the filtered picture is drawn, and how long a
    // hint stays.
    static constexpr int kFilterDelayMs = 250;
    static constexpr int kHintMs = 1000;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Size of the picture at the zoom, in screen pixels.
    int DisplayWidth() const;
    int DisplayHeight() const;
    // The picture's top-left corner in the viewport: centred when smaller than the view.
    QPointF Origin() const;
    void UpdateScrollRanges();
    // Scrolls so that the picture point is at the centre of the view (as far as the range allows).
    void CentreOn(const QPointF& picturePoint);
    void ScrollTo(double x, double y);
    void RememberCentre();
    void ApplyZoom(double percent);
    void BeginInteraction();
    void ShowHint(const QString& text, const QPoint& at, bool stay);
    void MovingScroll(const QPoint& pos);
    QPoint ClampToPicture(const QPointF& picturePoint) const;
    QRect ViewSelectionRect() const;

    TIEBitmap fBitmap{TIELocation::ieTBitmap};
    TImageIO fIO{&fBitmap};
    QImage fImage;
    QColor fBackground = Qt::black;

    double fZoom = 100.0;
    QPointF fCentre;          // the picture point the view keeps at its centre across resizes
    bool fAdjusting = false;  // the view itself moves the scroll bars
    double fScrollX = 0;      // the scroll position with its fraction (moving scroll)
    double fScrollY = 0;

    bool fInteracting = false;
    QTimer fFilterTimer;
    QString fHint;
    QString fNotice;
    QPoint fHintAt;
    QTimer fHintTimer;

    Qt::MouseButton fPressButton = Qt::NoButton;
    QPoint fPressPos;
    bool fSelecting = false;
    bool fMoved = false;      // the pointer left the press point by the drag distance
    QRect fSelection;
    int fWheelRest = 0;       // wheel turns not yet a whole notch
    bool fHaveLastMouse = false;
    QPoint fLastMouse;
};

} // namespace calyxa

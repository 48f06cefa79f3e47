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
//
// Grey pictures can be looked at through a window of their own: a drag with the middle button, or
// with Shift and the left button, changes the width (horizontally) and the centre (vertically)
// live; presets choose one; the window (and the inversion) stays for the grey pictures of the
// same modality read after it until it is dropped; colour pictures take neither, and a grey
// picture of another modality drops both (WindowCarry).
// While a window is on, the reader leaves the samples as stored and the view maps them itself. The
// frames of a multi-frame file are read one at a time; the plain wheel asks for the next or the
// previous one. A small overlay in the bottom-left corner names the window, the frame and the zoom.
#pragma once

#include "TFrameSamples.h"
#include "TIEBitmap.h"
#include "TImageIO.h"
#include "VOIWindow.h"
#include "WindowCarry.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <filesystem>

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

    // --- Frames ------------------------------------------------------------------------------------
    // Reads frame 0 of a file (raises as LoadFromFileDICOM does).
    void ShowFile(const std::filesystem::path& path);
    // Reads frame k of the file shown (wrapped into range; nothing without a file).
    void ShowFrame(int k);
    // One frame on (delta > 0) or back, wrapping; nothing for a file of one frame.
    void StepFrame(int delta);
    int Frame() const { return fFrame; }
    int FrameCount() const { return fFrameCount; }
    // The pace of play for the file shown: its frame interval for a multi-frame file, else 300 ms.
    int PlayIntervalMs() const;

    // --- The window --------------------------------------------------------------------------------
    // Whether the picture shown is mapped through the view's own window (a grey picture after a
    // drag or a preset), and that window.
    bool Windowed() const { return fWindowed && !fSamples.Empty(); }
    TVOIWindow Window() const { return fWindow; }
    bool Inverted() const { return fInvert; }
    // Whether the picture shown is drawn inverted (a grey picture while the inversion is on).
    bool InvertShown() const { return fInvert && !fShownKind.Colour && !fImage.isNull(); }
    const TFrameSamples& Samples() const { return fSamples; }
    // Maps the picture through the window (reads the frame again with its stored samples first
    // when needed). False for a picture that has no window (colour, none, a read that failed).
    bool SetWindow(const TVOIWindow& window);
    // Preset key 1 .. 6 (WindowPresets).
    bool ApplyPreset(int key);
    // Back to the reader's own picture, read again.
    void ResetWindow();
    // Forgets the window and the inversion without reading anything: the next read shows the
    // reader's picture (another folder was chosen).
    void ForgetWindow();
    void ToggleInvert();

    // --- Overlay -----------------------------------------------------------------------------------
    bool OverlayVisible() const { return fOverlay; }
    void SetOverlayVisible(bool visible);
    // The overlay's lines, top to bottom: the window ("C 40  W 400") when one is set, the frame
    // ("3 / 15") of a multi-frame file, the zoom ("100%"); "Inverted" after the window while the
    // picture is drawn inverted.
    QStringList OverlayLines() const;

signals:
    // The plain wheel over a multi-frame picture: one frame on (+1) or back (-1) per notch.
    void FrameStepRequested(int delta);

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
    // The reads of the window mode: stored samples kept (the buffer then holds them until the
    // picture is written back into it).
    void KeepStoredValues(bool keep);
    void Reload();
    // Reads the stored samples of the shown frame when none are kept; false when there are none.
    bool EnsureSamples();
    // Draws the samples through the window into the picture; the buffer follows with SyncBitmap.
    void RenderWindow();
    void SyncBitmap();
    void PaintOverlay(QPainter& p);
    // Ends a drag of the window: the picture as drawn goes into the buffer and the C / W tip goes.
    void EndWindowDrag();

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

    int fFrame = 0;
    int fFrameCount = 1;
    TFrameSamples fSamples;
    bool fWindowed = false;
    TVOIWindow fWindow;
    bool fInvert = false;
    TPictureKind fShownKind;  // of the picture read last
    std::string fChosenOn;    // the modality the window or the inversion was chosen on
    bool fOverlay = true;
    bool fWindowDrag = false;
    Qt::MouseButton fWindowDragButton = Qt::NoButton;
    QPoint fWindowDragFrom;
    TVOIWindow fWindowAtPress;
};

} // namespace calyxa

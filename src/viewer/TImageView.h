// The zoomable image view. It owns the picture it shows (a buffer wrapping the display bitmap)
// and the image IO object that reads files into that picture.
//
// The picture is shown centred, with scroll bars when it is larger than the view (see Fit below).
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
// previous one. A small overlay in the bottom-left corner names the window, the frame and the zoom,
// and the value of the pixel under the pointer; the other corners name the patient, the study and
// series and the image's place, with orientation letters at the edges and a scale bar.
//
// Fit: a picture smaller than the view opens fitted to it (larger ones at 100 %), F fits any; a zoom
// the user chooses stays for the pictures after it. Pixels that are not square are shown at their
// true aspect (the zoom is across).
//
// Measuring: with a tool chosen (distance, angle, ellipse, rectangle) a left drag draws it (an
// angle: its first arm, then a click places the second), a drag on an end moves that end; with no
// tool the left button works as above. Measurements belong to the file and frame they were drawn on,
// are drawn into the buffer (a save writes them) and copy as tab-separated lines.
#pragma once

#include "ImageAnnotations.h"
#include "TCalibration.h"
#include "TMeasurement.h"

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
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace calyxa {

class TDecodedImage;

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

    // --- Fit ---------------------------------------------------------------------------------------
    // The zoom at which the whole picture fits the view.
    double FitZoom() const;
    // Fits the picture to the view; the pictures read after it are fitted too until the user zooms.
    void FitToWindow();

    // --- Measuring ---------------------------------------------------------------------------------
    // The tool a left drag draws with; none: the left button zooms and selects.
    std::optional<TMeasureKind> Tool() const { return fTool; }
    void SetTool(std::optional<TMeasureKind> tool);
    // The key's tool, or none when it is the tool already (D, A, E and R toggle).
    void ToggleTool(TMeasureKind tool) { SetTool(fTool == tool ? std::nullopt : std::optional(tool)); }
    // The measurements of the picture shown (none while no picture is shown).
    const std::vector<TMeasurement>& Measurements() const;
    // Adds a measurement to the picture shown (nothing without a picture); it is selected.
    void AddMeasurement(const TMeasurement& m);
    int SelectedMeasurement() const { return fSelected; }
    // Delete: the selected measurement (else the last drawn); Ctrl+Delete: all of this picture.
    void DeleteMeasurement();
    void DeleteAllMeasurements();
    // The calibration of the picture shown, and the unit of its modality values ("HU", or none).
    const TCalibration& Calibration() const { return fCalibration; }
    QString ValueUnit() const;
    // The stored samples of a grey picture (read once, on first use, when the view keeps none);
    // nullptr for colour pictures and when there is no picture.
    const TFrameSamples* ValueSamples();
    // One line per measurement and one for the pointer's value (MeasurementLines), and their copy
    // to the clipboard (Ctrl+C in the view).
    QStringList MeasurementLines();
    void CopyMeasurements();

    // --- The value under the pointer ----------------------------------------------------------------
    // The picture pixel under the pointer; none when it is not over the picture.
    std::optional<QPoint> PointerPixel() const { return fPointer; }
    // Sets it as a move of the pointer would (tests).
    void SetPointerPixel(std::optional<QPoint> pixel);
    // "75, 40: 40 HU", with "(stored 1064)" when that differs; "75, 40: R 10 G 20 B 30" for colour;
    // empty when the pointer is not over the picture.
    QString PointerText();
    // "pointer\t75\t40\t40 HU" (the stored value as a further field where it differs); empty when none.
    QString PointerLine();

    // --- Corners ---------------------------------------------------------------------------------------
    // The file's place in the list the window shows (from 1), for the corner; 0: unknown.
    void SetImagePlace(int image, int count);
    TCornerTexts Corners() const;
    std::optional<TEdgeLetters> EdgeLetters() const;

    // --- Frames ------------------------------------------------------------------------------------
    // Reads frame 0 of a file (raises as LoadFromFileDICOM does).
    void ShowFile(const std::filesystem::path& path);
    // Shows a picture read elsewhere (the read-ahead) as ShowFile or ShowFrame would have read it:
    // its buffer and the reader's parameters are copied in (the JPEG settings stay the view's).
    // A picture of a failed read leaves the view empty. False, with nothing shown, when a window
    // or inversion chosen before does not carry to the picture's modality: they are dropped, and
    // the picture is to be read again as the reader maps it (its key said stored samples).
    bool ShowDecoded(const TDecodedImage& image);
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
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The reads of the window mode: stored samples kept (the buffer then holds them until the
    // picture is written back into it).
    void KeepStoredValues(bool keep);
    void Reload();
    // Reads the stored samples of the shown frame when none are kept; false when there are none.
    bool EnsureSamples();
    // Draws the samples through the window into the picture; the buffer follows with SyncBitmap.
    void RenderWindow();
    // The buffer gets the picture as drawn, with the measurements drawn into it.
    void SyncBitmap();
    void PaintOverlay(QPainter& p);
    void PaintCorners(QPainter& p);
    // Draws the measurements of the picture through map (picture to target coordinates), with text
    // of fontPixels and lines of lineWidth; handles on the selected one's points when asked.
    template <typename Map>
    void DrawMeasurements(QPainter& p, Map map, int fontPixels, double lineWidth, bool handles);
    // The measurements' labels, made again after a change.
    const std::vector<QString>& Labels();
    std::vector<TMeasurement>* MeasurementsHere();
    void MeasurementsChanged();
    // The press, drag and release of a tool; true when the tool took the event.
    bool ToolPress(const QPoint& pos);
    bool ToolMove(const QPoint& pos, bool buttonDown);
    bool ToolRelease(const QPoint& pos);
    QPointF ToolPoint(const QPoint& viewPos) const;
    // The zoom of a picture read anew: fitted when it is smaller than the view or the user chose F.
    void ApplyOpeningZoom();
    void UpdatePointer(const QPoint& viewPos);
    double ZoomX() const { return fZoom / 100.0; }
    double ZoomY() const { return fZoom / 100.0 * fAspect; }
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
    QPointF fCentre;         // the picture point the view keeps at its centre across resizes
    bool fAdjusting = false; // the view itself moves the scroll bars
    double fScrollX = 0;     // the scroll position with its fraction (moving scroll)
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
    bool fMoved = false; // the pointer left the press point by the drag distance
    QRect fSelection;
    int fWheelRest = 0; // wheel turns not yet a whole notch
    bool fHaveLastMouse = false;
    QPoint fLastMouse;

    int fFrame = 0;
    int fFrameCount = 1;
    TFrameSamples fSamples;
    bool fWindowed = false;
    TVOIWindow fWindow;
    bool fInvert = false;
    TPictureKind fShownKind; // of the picture read last
    std::string fChosenOn;   // the modality the window or the inversion was chosen on
    bool fOverlay = true;
    bool fWindowDrag = false;
    Qt::MouseButton fWindowDragButton = Qt::NoButton;
    QPoint fWindowDragFrom;
    TVOIWindow fWindowAtPress;

    enum class TZoomMode { Opening, Fit, Chosen };
    TZoomMode fZoomMode = TZoomMode::Opening;
    double fAspect = 1; // shown height of a pixel over its width
    TCalibration fCalibration;
    TFrameSamples fProbe; // stored samples read for the values when fSamples has none
    bool fProbeTried = false;
    std::optional<QPoint> fPointer;
    std::optional<TMeasureKind> fTool;
    std::map<std::pair<std::filesystem::path, int>, std::vector<TMeasurement>> fMeasures;
    int fSelected = -1;  // in the picture's measurements
    int fDragIndex = -1; // the measurement a tool drag moves, and its point
    int fDragPoint = -1;
    bool fCreating = false;                          // the drag draws a new measurement
    int fAngleOpen = -1;                             // an angle waiting for the click that places its second arm,
    std::pair<std::filesystem::path, int> fAngleKey; // on this file and frame
    std::vector<QString> fLabels;
    bool fLabelsValid = false;
    int fImagePlace = 0;
    int fImageCount = 0;
};

} // namespace calyxa

#include "TImageView.h"

#include "FrameTiming.h"
#include "TGreyAttributes.h"
#include "TReadStatus.h"
#include "WindowCarry.h"
#include "WindowPresets.h"
#include "ZoomSteps.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>

namespace calyxa {

namespace {

// One notch of a common mouse wheel.
constexpr int kWheelNotch = 120;
// Moving scroll: the pointer this close to the view's edge counts as on it.
constexpr int kEdge = 2;

int ToPixels(double v)
{
    return static_cast<int>(std::clamp(std::lround(v), 0L, static_cast<long>(std::numeric_limits<int>::max() / 2)));
}

QString ZoomText(double zoom)
{
    return QStringLiteral("Zoom %1%").arg(QString::number(std::round(zoom * 10) / 10, 'g', 6));
}

} // namespace

TImageView::TImageView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    SetBackground(Qt::black);
    viewport()->setAutoFillBackground(true);
    viewport()->setMouseTracking(true); // moving scroll works with no button pressed
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A right click zooms out; no context menu, here or from the window behind.
    setContextMenuPolicy(Qt::PreventContextMenu);
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);

    fFilterTimer.setSingleShot(true);
    fFilterTimer.setInterval(kFilterDelayMs);
    connect(&fFilterTimer, &QTimer::timeout, this, [this] {
        fInteracting = false;
        viewport()->update();
    });
    fHintTimer.setSingleShot(true);
    fHintTimer.setInterval(kHintMs);
    connect(&fHintTimer, &QTimer::timeout, this, [this] {
        fHint.clear();
        viewport()->update();
    });

    // Every read that reaches the picture shows it.
    fIO.OnUpdate = [this] { Update(); };
}

void TImageView::SetBackground(const QColor& colour)
{
    fBackground = colour;
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::Base, colour);
    viewport()->setPalette(pal);
    viewport()->update();
}

// ---------------------------------------------------------------------------------------------------
// The picture
// ---------------------------------------------------------------------------------------------------

void TImageView::ShowNotice(const QString& text)
{
    fBitmap.FreeImage();
    Update();
    fNotice = text;
}

void TImageView::Update()
{
    fNotice.clear();
    const QSize oldSize = fImage.size();
    fFrameCount = std::max(1, fIO.Params.ImageCount);
    fFrame = std::clamp(fIO.Params.ImageIndex, 0, fFrameCount - 1);
    fShownKind = TPictureKind::Of(fIO.Params.DICOM_Tags, fIO.Params.SamplesPerPixel);
    fSamples.Clear();
    const TIEPixelFormat format = fBitmap.PixelFormat();
    if (fIO.Params.KeepStoredValues && !fBitmap.IsEmpty()
        && (format == TIEPixelFormat::ie8g || format == TIEPixelFormat::ie16g)
        && fSamples.Take(fBitmap, TGreyAttributes::Of(fIO.Params))) {
        // The stored samples of a grey frame: the picture is the view's own mapping of them.
        if (!fWindowed) {
            const std::optional<TVOIWindow> own = fSamples.Attributes().FileWindow;
            fWindow = own ? *own : FullRangeWindow(fSamples.Lowest(), fSamples.Highest());
            fWindowed = true;
        }
        RenderWindow();
        SyncBitmap();
    } else {
        if (!fBitmap.IsEmpty() && fBitmap.PixelFormat() != TIEPixelFormat::ie24RGB)
            fBitmap.SetPixelFormat(TIEPixelFormat::ie24RGB);
        if (fBitmap.IsEmpty() || fBitmap.PixelFormat() != TIEPixelFormat::ie24RGB) {
            fImage = QImage();
        } else {
            // The buffer holds blue, green, red bytes; drawing works on a 32-bit copy, so that a
            // picture drawn 1:1 is a plain copy and the buffer may change without the view knowing.
            // A copy that cannot be made leaves the view empty.
            const QImage wrap(fBitmap.Memory(), fBitmap.Width(), fBitmap.Height(),
                              static_cast<qsizetype>(fBitmap.RowLen()), QImage::Format_BGR888);
            fImage = wrap.convertToFormat(QImage::Format_RGB32);
            if (fInvert && !fShownKind.Colour && !fImage.isNull()) { // a colour picture takes no inversion
                fImage.invertPixels();
                SyncBitmap();
            }
        }
    }
    fSelection = QRect();
    fSelecting = false;

    fAdjusting = true;
    UpdateScrollRanges();
    fAdjusting = false;
    // A picture of another size starts centred; one of the same size keeps the place the user
    // looks at (a series is looked through at one spot).
    if (fImage.size() != oldSize)
        CentreOn(QPointF(fImage.width() / 2.0, fImage.height() / 2.0));
    viewport()->update();
}

// ---------------------------------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------------------------------

void TImageView::ShowFile(const std::filesystem::path& path)
{
    fIO.Params.ImageIndex = 0;
    fIO.LoadFromFileDICOM(path);
    // A window or inversion chosen on a picture of another modality does not carry into this one:
    // it is read again as the reader maps it.
    const bool chosen = fWindowed || fInvert || fIO.Params.KeepStoredValues;
    if (chosen && fIO.Status == TReadStatus::Done && !fIO.Aborting
        && WindowCarryTo(fShownKind, fChosenOn) == TWindowCarry::Drop) {
        ForgetWindow();
        Reload();
    }
}

void TImageView::ShowFrame(int k)
{
    if (fIO.Params.FileName.empty())
        return;
    fIO.Params.ImageIndex = std::clamp(k, 0, std::max(fFrameCount, 1) - 1);
    fIO.LoadFromFileDICOM(fIO.Params.FileName);
}

void TImageView::StepFrame(int delta)
{
    if (fFrameCount <= 1 || delta == 0)
        return;
    ShowFrame(delta > 0 ? NextFrame(fFrame, fFrameCount) : PrevFrame(fFrame, fFrameCount));
}

int TImageView::PlayIntervalMs() const
{
    return fFrameCount > 1 ? FrameIntervalMs(fIO.Params.DICOM_Tags) : kDefaultFrameIntervalMs;
}

// ---------------------------------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------------------------------

void TImageView::KeepStoredValues(bool keep)
{
    // Stored samples are decoded straight into the buffer (a buffer wrapping the display bitmap would
    // receive them as 24-bit colour).
    fIO.Params.KeepStoredValues = keep;
    fBitmap.SetLocation(keep ? TIELocation::ieMemory : TIELocation::ieTBitmap);
}

void TImageView::Reload()
{
    if (!fIO.Params.FileName.empty())
        fIO.LoadFromFileDICOM(fIO.Params.FileName);
}

bool TImageView::EnsureSamples()
{
    if (!fSamples.Empty())
        return true;
    if (fImage.isNull() || fIO.Params.FileName.empty() || fIO.Params.SamplesPerPixel != 1)
        return false;
    const bool wasWindowed = fWindowed;
    KeepStoredValues(true);
    try {
        Reload();
    } catch (const std::exception&) {
        // The file went away since it was shown: the picture stays as it is, without a window.
    }
    if (fSamples.Empty()) {
        KeepStoredValues(false);
        fWindowed = wasWindowed;
        return false;
    }
    return true;
}

void TImageView::RenderWindow()
{
    if (fSamples.Empty())
        return;
    if (fImage.size() != QSize(fSamples.Width(), fSamples.Height()) || fImage.format() != QImage::Format_RGB32)
        fImage = QImage(fSamples.Width(), fSamples.Height(), QImage::Format_RGB32);
    if (fImage.isNull())
        return;
    fSamples.Render(fWindow, fInvert, reinterpret_cast<uint32_t*>(fImage.bits()), fImage.bytesPerLine() / 4);
}

void TImageView::SyncBitmap()
{
    // The buffer gets the picture as drawn (a save writes the buffer).
    if (fImage.isNull())
        return;
    const TIELocation location = fBitmap.Location();
    fBitmap.Allocate(fImage.width(), fImage.height(), TIEPixelFormat::ie24RGB);
    fBitmap.SetLocation(location);
    for (int y = 0; y < fImage.height(); ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(fImage.constScanLine(y));
        uint8_t* dst = fBitmap.Scanline(y);
        for (int x = 0; x < fImage.width(); ++x) {
            const uint32_t c = src[x];
            dst[3 * x] = static_cast<uint8_t>(c);
            dst[3 * x + 1] = static_cast<uint8_t>(c >> 8);
            dst[3 * x + 2] = static_cast<uint8_t>(c >> 16);
        }
    }
}

bool TImageView::SetWindow(const TVOIWindow& window)
{
    if (!EnsureSamples())
        return false;
    fWindowed = true;
    fWindow = window;
    if (fWindow.Function == TVOIFunction::Linear || !(fWindow.Width > 0))
        fWindow.Width = std::max(fWindow.Width, 1.0);
    fChosenOn = fShownKind.Modality;
    RenderWindow();
    SyncBitmap();
    viewport()->update();
    return true;
}

bool TImageView::ApplyPreset(int key)
{
    if (!EnsureSamples())
        return false;
    if (const std::optional<TFileWindow> more = FileWindowPreset(key, fSamples.Attributes().FileWindows))
        return SetWindow(more->Window);
    const std::optional<TVOIWindow> w =
        PresetWindow(key, fSamples.Attributes().FileWindow, fSamples.Lowest(), fSamples.Highest());
    return w && SetWindow(*w);
}

void TImageView::ForgetWindow()
{
    if (fWindowDrag)
        EndWindowDrag();
    fWindowed = false;
    fInvert = false;
    KeepStoredValues(false);
}

void TImageView::ResetWindow()
{
    const bool had = fWindowed || fInvert || fIO.Params.KeepStoredValues;
    ForgetWindow();
    if (had)
        Reload();
}

void TImageView::ToggleInvert()
{
    if (fImage.isNull() || fShownKind.Colour)
        return;
    fInvert = !fInvert;
    fChosenOn = fShownKind.Modality;
    if (!fSamples.Empty()) {
        RenderWindow();
    } else {
        fImage.invertPixels();
    }
    SyncBitmap();
    viewport()->update();
}

void TImageView::SetOverlayVisible(bool visible)
{
    fOverlay = visible;
    viewport()->update();
}

QStringList TImageView::OverlayLines() const
{
    QStringList lines;
    const TGreyPipeline& grey = fIO.Params.Grey;
    if (Windowed()) {
        lines << QString::fromStdString(WindowLine(fWindow, fSamples.Attributes().FileWindows));
    } else if (fIO.Params.SamplesPerPixel == 1 && !fBitmap.IsEmpty()) {
        // The reader's picture: the window or the VOI LUT it drew with.
        if (const TVOIWindow* w = grey.Window())
            lines << QString::fromStdString(WindowLine(*w, grey.Windows));
        else if (grey.VOILut)
            lines << (QStringLiteral("VOI LUT  ") + QString::fromStdString(grey.VOILutExplanation)).trimmed();
    }
    if (InvertShown())
        lines << QStringLiteral("Inverted");
    if (fFrameCount > 1)
        lines << QStringLiteral("%1 / %2").arg(fFrame + 1).arg(fFrameCount);
    lines << QStringLiteral("%1%").arg(QString::number(std::round(fZoom * 10) / 10, 'g', 6));
    return lines;
}

int TImageView::DisplayWidth() const
{
    return ToPixels(fImage.width() * fZoom / 100.0);
}

int TImageView::DisplayHeight() const
{
    return ToPixels(fImage.height() * fZoom / 100.0);
}

QPointF TImageView::Origin() const
{
    const QSize v = viewport()->size();
    const int dw = DisplayWidth();
    const int dh = DisplayHeight();
    const int x = dw <= v.width() ? (v.width() - dw) / 2 : -horizontalScrollBar()->value();
    const int y = dh <= v.height() ? (v.height() - dh) / 2 : -verticalScrollBar()->value();
    return QPointF(x, y);
}

QRectF TImageView::PictureRect() const
{
    const double z = fZoom / 100.0;
    return QRectF(Origin(), QSizeF(fImage.width() * z, fImage.height() * z));
}

QPointF TImageView::ViewToPicture(const QPointF& viewPoint) const
{
    return (viewPoint - Origin()) / (fZoom / 100.0);
}

QPointF TImageView::PictureToView(const QPointF& picturePoint) const
{
    return Origin() + picturePoint * (fZoom / 100.0);
}

QPoint TImageView::ClampToPicture(const QPointF& p) const
{
    return QPoint(std::clamp(static_cast<int>(std::lround(p.x())), 0, fImage.width()),
                  std::clamp(static_cast<int>(std::lround(p.y())), 0, fImage.height()));
}

// ---------------------------------------------------------------------------------------------------
// Zoom and scrolling
// ---------------------------------------------------------------------------------------------------

int TImageView::ViewX() const
{
    return horizontalScrollBar()->value();
}

int TImageView::ViewY() const
{
    return verticalScrollBar()->value();
}

void TImageView::SetViewXY(int x, int y)
{
    ScrollTo(x, y);
    RememberCentre();
}

void TImageView::UpdateScrollRanges()
{
    const QSize v = viewport()->size();
    QScrollBar* hs = horizontalScrollBar();
    QScrollBar* vs = verticalScrollBar();
    hs->setRange(0, std::max(0, DisplayWidth() - v.width()));
    hs->setPageStep(std::max(1, v.width()));
    hs->setSingleStep(std::max(1, v.width() / 20));
    vs->setRange(0, std::max(0, DisplayHeight() - v.height()));
    vs->setPageStep(std::max(1, v.height()));
    vs->setSingleStep(std::max(1, v.height() / 20));
    fScrollX = std::clamp(fScrollX, 0.0, static_cast<double>(hs->maximum()));
    fScrollY = std::clamp(fScrollY, 0.0, static_cast<double>(vs->maximum()));
}

void TImageView::ScrollTo(double x, double y)
{
    QScrollBar* hs = horizontalScrollBar();
    QScrollBar* vs = verticalScrollBar();
    fScrollX = std::clamp(x, 0.0, static_cast<double>(hs->maximum()));
    fScrollY = std::clamp(y, 0.0, static_cast<double>(vs->maximum()));
    fAdjusting = true;
    hs->setValue(static_cast<int>(std::lround(fScrollX)));
    vs->setValue(static_cast<int>(std::lround(fScrollY)));
    fAdjusting = false;
    viewport()->update();
}

void TImageView::CentreOn(const QPointF& picturePoint)
{
    fCentre = picturePoint;
    const double z = fZoom / 100.0;
    ScrollTo(picturePoint.x() * z - viewport()->width() / 2.0, picturePoint.y() * z - viewport()->height() / 2.0);
}

void TImageView::RememberCentre()
{
    fCentre = ViewToPicture(QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
}

void TImageView::ApplyZoom(double percent)
{
    fZoom = std::clamp(percent, kMinZoom, kMaxZoom);
    fAdjusting = true;
    UpdateScrollRanges();
    fAdjusting = false;
}

void TImageView::SetZoom(double percent)
{
    const QPointF centre = fCentre;
    ApplyZoom(percent);
    CentreOn(centre);
}

void TImageView::ZoomInAt(const QPoint& viewPoint)
{
    const QPointF p = ViewToPicture(viewPoint);
    ApplyZoom(ZoomInStep(fZoom));
    CentreOn(ClampToPicture(p));
    BeginInteraction();
    ShowHint(ZoomText(fZoom), viewPoint, false);
}

void TImageView::ZoomOutAt(const QPoint& viewPoint)
{
    const QPointF p = ViewToPicture(viewPoint);
    ApplyZoom(ZoomOutStep(fZoom));
    CentreOn(ClampToPicture(p));
    BeginInteraction();
    ShowHint(ZoomText(fZoom), viewPoint, false);
}

void TImageView::ZoomStepAbout(const QPoint& viewPoint, bool in)
{
    // From the scroll position with its fraction, so that steps in and out come back to the same
    // place instead of drifting by the rounding of each step.
    const QPointF origin = Origin();
    const QPointF exact(DisplayWidth() > viewport()->width() ? -fScrollX : origin.x(),
                        DisplayHeight() > viewport()->height() ? -fScrollY : origin.y());
    const QPointF p = (QPointF(viewPoint) - exact) / (fZoom / 100.0);
    ApplyZoom(in ? ZoomInStep(fZoom) : ZoomOutStep(fZoom));
    const double z = fZoom / 100.0;
    ScrollTo(p.x() * z - viewPoint.x(), p.y() * z - viewPoint.y());
    RememberCentre();
    BeginInteraction();
    ShowHint(ZoomText(fZoom), viewPoint, false);
}

void TImageView::resizeEvent(QResizeEvent* event)
{
    // The viewport has its new size: the point at the centre stays there.
    QAbstractScrollArea::resizeEvent(event);
    ApplyZoom(fZoom);
    ScrollTo(fCentre.x() * fZoom / 100.0 - viewport()->width() / 2.0,
             fCentre.y() * fZoom / 100.0 - viewport()->height() / 2.0);
}

void TImageView::scrollContentsBy(int, int)
{
    if (!fAdjusting) {
        // The user moved a scroll bar (or the wheel, or a key did).
        fScrollX = horizontalScrollBar()->value();
        fScrollY = verticalScrollBar()->value();
        RememberCentre();
        BeginInteraction();
    }
    viewport()->update();
}

void TImageView::BeginInteraction()
{
    fInteracting = true;
    fFilterTimer.start();
}

bool TImageView::DrawsFiltered() const
{
    return !fImage.isNull() && fZoom != 100.0 && !fInteracting;
}

void TImageView::Deselect()
{
    fSelection = QRect();
    fSelecting = false;
    viewport()->update();
}

void TImageView::ShowHint(const QString& text, const QPoint& at, bool stay)
{
    fHint = text;
    fHintAt = at;
    if (stay)
        fHintTimer.stop();
    else
        fHintTimer.start();
    viewport()->update();
}

// ---------------------------------------------------------------------------------------------------
// Mouse
// ---------------------------------------------------------------------------------------------------

void TImageView::mousePressEvent(QMouseEvent* event)
{
    const Qt::MouseButton b = event->button();
    const bool windowButton =
        b == Qt::MiddleButton || (b == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
    if (windowButton && fPressButton == Qt::NoButton) {
        // The window follows the drag from the window shown at the press.
        event->accept();
        if (!EnsureSamples())
            return;
        fWindowDrag = true;
        fWindowDragButton = b;
        fWindowDragFrom = event->position().toPoint();
        fWindowAtPress = fWindow;
        return;
    }
    if (b == Qt::LeftButton || b == Qt::RightButton) {
        fPressButton = b;
        fPressPos = event->position().toPoint();
        fMoved = false;
        fSelecting = false;
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void TImageView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (fWindowDrag && !(event->buttons() & fWindowDragButton))
        EndWindowDrag(); // its release went elsewhere (a grab taken by another window)
    if (fWindowDrag) {
        const QPoint d = pos - fWindowDragFrom;
        fWindow = DraggedWindow(fWindowAtPress, d.x(), d.y(), DragUnitsPerPixel(fSamples.Lowest(), fSamples.Highest()));
        fWindowed = true;
        fChosenOn = fShownKind.Modality;
        RenderWindow();
        BeginInteraction(); // drawn unfiltered while the window moves
        ShowHint(QStringLiteral("C %1  W %2").arg(QString::number(fWindow.Center, 'g', 6), QString::number(fWindow.Width, 'g', 6)),
                 pos, true);
        viewport()->update();
        return;
    }
    if (event->buttons() == Qt::NoButton) {
        MovingScroll(pos);
        return;
    }
    fLastMouse = pos;
    fHaveLastMouse = true;
    if (fPressButton == Qt::NoButton || !(event->buttons() & fPressButton))
        return;
    if (!fMoved && (pos - fPressPos).manhattanLength() >= QApplication::startDragDistance())
        fMoved = true;
    if (fPressButton == Qt::LeftButton && fMoved && !fImage.isNull()) {
        // The rectangle between the press and the pointer, on the picture's pixel grid.
        fSelecting = true;
        const QPoint a = ClampToPicture(ViewToPicture(fPressPos));
        const QPoint c = ClampToPicture(ViewToPicture(pos));
        fSelection = QRect(QPoint(std::min(a.x(), c.x()), std::min(a.y(), c.y())),
                           QSize(std::abs(c.x() - a.x()), std::abs(c.y() - a.y())));
        ShowHint(QStringLiteral("%1 x %2").arg(fSelection.width()).arg(fSelection.height()), pos, true);
    }
}

void TImageView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    fLastMouse = pos;
    fHaveLastMouse = true;
    if (fWindowDrag && event->button() == fWindowDragButton) {
        EndWindowDrag();
        event->accept();
        return;
    }
    if (event->button() != fPressButton || fPressButton == Qt::NoButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    const Qt::MouseButton b = fPressButton;
    fPressButton = Qt::NoButton;
    event->accept();
    if (fSelecting) {
        // The selection stays; its size shows a moment longer.
        fSelecting = false;
        if (fSelection.isEmpty())
            fSelection = QRect();
        fHintTimer.start();
        viewport()->update();
        return;
    }
    if (fMoved || fImage.isNull())
        return;
    fSelection = QRect();
    if (b == Qt::LeftButton)
        ZoomInAt(pos);
    else
        ZoomOutAt(pos);
}

void TImageView::EndWindowDrag()
{
    // The window stays as the drag left it; the overlay names it, and the tip goes with the drag.
    fWindowDrag = false;
    fWindowDragButton = Qt::NoButton;
    SyncBitmap();
    fHint.clear();
    fHintTimer.stop();
    viewport()->update();
}

void TImageView::wheelEvent(QWheelEvent* event)
{
    const bool scrolls = horizontalScrollBar()->maximum() > 0 || verticalScrollBar()->maximum() > 0;
    if (event->modifiers() == Qt::NoModifier && (fFrameCount > 1 || !scrolls)) {
        // The plain wheel steps the frames of a multi-frame file, or the files of the list over a
        // picture that fits the view: down on, up back.
        event->accept();
        fWheelRest += event->angleDelta().y();
        while (fWheelRest >= kWheelNotch) {
            fWheelRest -= kWheelNotch;
            emit FrameStepRequested(-1);
        }
        while (fWheelRest <= -kWheelNotch) {
            fWheelRest += kWheelNotch;
            emit FrameStepRequested(1);
        }
        return;
    }
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    if (fImage.isNull())
        return;
    // Whole notches zoom one step each; the fine steps of a touchpad add up.
    fWheelRest += event->angleDelta().y();
    const QPoint pos = event->position().toPoint();
    while (fWheelRest >= kWheelNotch) {
        fWheelRest -= kWheelNotch;
        ZoomStepAbout(pos, true);
    }
    while (fWheelRest <= -kWheelNotch) {
        fWheelRest += kWheelNotch;
        ZoomStepAbout(pos, false);
    }
}

void TImageView::leaveEvent(QEvent* event)
{
    fHaveLastMouse = false;
    QAbstractScrollArea::leaveEvent(event);
}

void TImageView::MovingScroll(const QPoint& pos)
{
    if (!fHaveLastMouse) {
        fLastMouse = pos;
        fHaveLastMouse = true;
        return;
    }
    const QPoint last = fLastMouse;
    fLastMouse = pos;
    if (fImage.isNull() || pos == last)
        return;
    // Each move takes the picture a share of the way still left towards the side the pointer
    // moves to, the share the move is of the pointer's way left to that edge of the view: the
    // picture never jumps, and reaches its edge when the pointer reaches the view's edge (a band of
    // kEdge pixels counts as the edge).
    const QScrollBar* hs = horizontalScrollBar();
    const QScrollBar* vs = verticalScrollBar();
    const auto step = [](double s, int from, int to, int size, int maximum) {
        const int lo = kEdge;
        const int hi = std::max(lo, size - 1 - kEdge);
        from = std::clamp(from, lo, hi);
        to = std::clamp(to, lo, hi);
        if (maximum <= 0 || to == from)
            return s;
        if (to > from)
            return s + (to - from) * (maximum - s) / (hi - from);
        return s - (from - to) * s / (from - lo);
    };
    const double x = step(fScrollX, last.x(), pos.x(), viewport()->width(), hs->maximum());
    const double y = step(fScrollY, last.y(), pos.y(), viewport()->height(), vs->maximum());
    if (x == fScrollX && y == fScrollY)
        return;
    ScrollTo(x, y);
    RememberCentre();
    BeginInteraction();
}

// ---------------------------------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------------------------------

QRect TImageView::ViewSelectionRect() const
{
    const QPointF a = PictureToView(fSelection.topLeft());
    const QPointF c = PictureToView(QPointF(fSelection.x() + fSelection.width(), fSelection.y() + fSelection.height()));
    return QRectF(a, c).toAlignedRect().adjusted(0, 0, -1, -1);
}

void TImageView::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    p.setClipRect(event->rect());
    if (!fImage.isNull()) {
        const QRectF target = PictureRect();
        if (fZoom == 100.0) {
            p.drawImage(target.topLeft(), fImage);
        } else {
            p.setRenderHint(QPainter::SmoothPixmapTransform, DrawsFiltered());
            p.drawImage(target, fImage);
        }
    }

    if (fImage.isNull() && !fNotice.isEmpty()) {
        p.setPen(QColor(230, 230, 230));
        p.drawText(viewport()->rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap, fNotice);
    }

    if (!fSelection.isEmpty()) {
        const QRect r = ViewSelectionRect();
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 1));
        p.drawRect(r);
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.drawRect(r);
    }

    if (fOverlay && !fImage.isNull())
        PaintOverlay(p);

    if (!fHint.isEmpty()) {
        QFont f = font();
        f.setPixelSize(11);
        p.setFont(f);
        const QFontMetrics fm(f);
        QRect box = fm.boundingRect(fHint).adjusted(-4, -2, 4, 2);
        box.moveTopLeft(fHintAt + QPoint(14, 18));
        const QRect area = viewport()->rect().adjusted(2, 2, -2, -2);
        if (box.right() > area.right())
            box.moveRight(area.right());
        if (box.bottom() > area.bottom())
            box.moveBottom(area.bottom());
        if (box.left() < area.left())
            box.moveLeft(area.left());
        if (box.top() < area.top())
            box.moveTop(area.top());
        p.fillRect(box, QColor(255, 255, 225));
        p.setPen(QColor(80, 80, 80));
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.setPen(Qt::black);
        p.drawText(box, Qt::AlignCenter, fHint);
    }
}

void TImageView::PaintOverlay(QPainter& p)
{
    // Over the picture, never into it: the lines in the bottom-left corner, light text on a dark
    // outline so that they read on any picture.
    const QStringList lines = OverlayLines();
    p.setFont(font());
    const QFontMetrics fm(font());
    const int lineHeight = fm.height();
    int y = viewport()->height() - 6 - lineHeight * static_cast<int>(lines.size()) + fm.ascent();
    for (const QString& line : lines) {
        const QPoint at(8, y);
        p.setPen(Qt::black);
        for (const QPoint& d : {QPoint(1, 1), QPoint(-1, -1), QPoint(1, -1), QPoint(-1, 1)})
            p.drawText(at + d, line);
        p.setPen(QColor(255, 251, 200));
        p.drawText(at, line);
        y += lineHeight;
    }
}

} // namespace calyxa

/*
 * Shows one frame of a DICOM picture in a scroll area and lets the user zoom, scroll, window,
 * select and measure it. A read, or a picture decoded elsewhere, ends in Update(), which builds
 * the 32-bit fImage from the buffer fBitmap, or from the stored samples in fSamples through the
 * current window. Painting draws fImage, and SyncBitmap() writes it back with the measurements
 * burnt in, so that the buffer matches the view. Mouse events go to the window drag, the measuring
 * tool, or clicking and selecting, in that order. Scroll position, zoom and fCentre are kept
 * together: a change of zoom has to be followed by a scroll to a point.
 */
#include "TImageView.h"

#include "FrameTiming.h"
#include "TDecodedImage.h"
#include "TGreyAttributes.h"
#include "TReadStatus.h"
#include "WindowCarry.h"
#include "WindowPresets.h"
#include "ZoomSteps.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>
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

// Rounds a length to whole pixels and keeps it between 0 and half the largest int, so that later
// sums and differences with view sizes cannot overflow: 512.6 gives 513, -3 gives 0.
int ToPixels(double v)
{
    // The limit is applied while the value is still a long; narrowing first could already have
    // changed it.
    return static_cast<int>(std::clamp(std::lround(v), 0L, static_cast<long>(std::numeric_limits<int>::max() / 2)));
}

QString ZoomText(double zoom)
{
    // Rounding to tenths and then formatting with 'g' leaves out a needless decimal: 66.667 gives
    // "66.7" and 100.0 gives "100".
    return QStringLiteral("Zoom %1%").arg(QString::number(std::round(zoom * 10) / 10, 'g', 6));
}

} // namespace

TImageView::TImageView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    SetBackground(Qt::black);
    viewport()->setAutoFillBackground(true);
    viewport()->setMouseTracking(true); // moving scroll works with no button pressed
    // Focus by click and by Tab is what lets keyPressEvent() receive the copy shortcut.
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A right click zooms out; no context menu, here or from the window behind.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // The viewport is a widget of its own and takes the mouse events, so the policy is needed on
    // both.
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);

    // Each BeginInteraction() restarts this timer, so filtered drawing comes back only after
    // kFilterDelayMs without a further move.
    fFilterTimer.setSingleShot(true);
    fFilterTimer.setInterval(kFilterDelayMs);
    connect(&fFilterTimer, &QTimer::timeout, this, [this] {
        fInteracting = false;
        viewport()->update();
    });
    // Runs for hints that go away by themselves; ShowHint() stops it for a hint that has to stay
    // through a drag.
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
    // Both roles get the colour, so the automatic fill has it whichever of the two the viewport
    // uses as its background role.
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
    // An empty buffer makes Update() drop fImage, and paintEvent() draws the notice only when
    // there is no picture.
    fBitmap.FreeImage();
    Update();
    // Set after Update(), which clears the notice. The repaint asked for there happens later, from
    // the event loop, and so finds the new text.
    fNotice = text;
}

// Takes over whatever fBitmap and fIO.Params now hold. State tied to the previous picture is
// dropped first, then fImage is built, then the scroll ranges and the place are set. It also runs
// for a reload of the same frame, so a reload loses the selection and the selected measurement
// too.
void TImageView::Update()
{
    fNotice.clear();
    // Kept for the comparison below, which decides whether the place and zoom carry over.
    const QSize oldSize = fImage.size();
    const double oldAspect = fAspect;
    // The frame's calibration; a pixel shown at its true aspect unless that is far from square.
    fCalibration = TCalibration::Of(fIO.Params.Geometry);
    // The aspect is the height of a shown pixel relative to its width. A value within 0.001 of 1
    // is set to exactly 1, because paintEvent() compares with 1 to draw unscaled; a ratio such as
    // 0.05 or 12 is ignored and the pixels are drawn square.
    fAspect = fCalibration.Aspect();
    if (std::abs(fAspect - 1) < 1e-3 || fAspect < 0.1 || fAspect > 10)
        fAspect = 1;
    // The values read aside and the cached labels belong to the previous picture and are made
    // again on demand.
    fProbe.Clear();
    fProbeTried = false;
    fLabelsValid = false;
    // These are indexes into the list of the previous file and frame; kept, they could point at an
    // unrelated measurement of the new one.
    fSelected = -1;
    fDragIndex = -1;
    fCreating = false;
    // An angle whose second arm was never placed goes with the picture it was begun on.
    if (fAngleOpen >= 0) {
        // Looked up by the key saved when the angle was begun, since fIO.Params may already name
        // another file or frame and MeasurementsHere() would give that one's list.
        const auto it = fMeasures.find(fAngleKey);
        if (it != fMeasures.end() && fAngleOpen < static_cast<int>(it->second.size()))
            it->second.erase(it->second.begin() + fAngleOpen);
        fAngleOpen = -1;
    }
    // A count of 0 is taken as one frame, which also keeps the upper limit of the clamp below from
    // falling under 0.
    fFrameCount = std::max(1, fIO.Params.ImageCount);
    fFrame = std::clamp(fIO.Params.ImageIndex, 0, fFrameCount - 1);
    fShownKind = TPictureKind::Of(fIO.Params.DICOM_Tags, fIO.Params.SamplesPerPixel);
    // Emptied before the test below, so that a picture without usable samples is not windowed with
    // the last one's.
    fSamples.Clear();
    const TIEPixelFormat format = fBitmap.PixelFormat();
    if (fIO.Params.KeepStoredValues && !fBitmap.IsEmpty()
        && (format == TIEPixelFormat::ie8g || format == TIEPixelFormat::ie16g)
        && fSamples.Take(fBitmap, TGreyAttributes::Of(fIO.Params))) {
        // The stored samples of a grey frame: the picture is the view's own mapping of them.
        if (!fWindowed) {
            // With no window in force the picture opens with the file's own window, or else with
            // the full range of its samples. fWindowed then stays set, so the next frame keeps
            // this window instead of choosing anew.
            const std::optional<TVOIWindow> own = fSamples.Attributes().FileWindow;
            fWindow = own ? *own : FullRangeWindow(fSamples.Lowest(), fSamples.Highest());
            fWindowed = true;
        }
        // The order matters: SyncBitmap() copies fImage, which RenderWindow() has just filled.
        RenderWindow();
        SyncBitmap();
    } else {
        // The wrapping below reads three bytes a pixel, so other formats are converted first; a
        // buffer that is still not 24-bit afterwards gives an empty view.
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
            // wrap only borrows the buffer's memory, while the conversion to another format
            // allocates pixels of its own, so fImage does not depend on the buffer afterwards.
            fImage = wrap.convertToFormat(QImage::Format_RGB32);
            if (fInvert && !fShownKind.Colour && !fImage.isNull()) // a colour picture takes no inversion
                fImage.invertPixels();
            // The buffer already equals the picture unless it was inverted or has measurements to
            // be burnt in, so it is rewritten only in those cases.
            if ((fInvert && !fShownKind.Colour) || !Measurements().empty())
                SyncBitmap();
        }
    }
    fSelection = QRect();
    fSelecting = false;

    // New ranges can move the scroll bars, which calls scrollContentsBy(); the flag keeps that
    // from counting as scrolling by the user.
    fAdjusting = true;
    UpdateScrollRanges();
    fAdjusting = false;
    // A picture of another size starts centred; one of the same size keeps the place the user
    // looks at (a series is looked through at one spot).
    if (fImage.size() != oldSize || fAspect != oldAspect) {
        // The zoom comes before the centring, because CentreOn() works out the scroll position
        // from the zoom in force.
        ApplyOpeningZoom();
        CentreOn(QPointF(fImage.width() / 2.0, fImage.height() / 2.0));
    }
    // A pointer position beyond a smaller new picture would be used to read a pixel that does not
    // exist.
    if (fPointer && (fPointer->x() >= fImage.width() || fPointer->y() >= fImage.height()))
        fPointer.reset();
    viewport()->update();
}

// Chooses the zoom for a newly shown or resized picture. A zoom chosen by the user is left alone.
// In fit mode, or when the picture at 100% is smaller than the view, it is fitted, which may
// enlarge it; otherwise it opens at 100% and is scrolled. In an 800 x 600 view a 512 x 512 picture
// is fitted, while one of 2000 x 1500 opens at 100%.
void TImageView::ApplyOpeningZoom()
{
    if (fImage.isNull() || fZoomMode == TZoomMode::Chosen)
        return;
    const QSize v = viewport()->size();
    const bool smaller = fImage.width() <= v.width() && fImage.height() * fAspect <= v.height();
    ApplyZoom(fZoomMode == TZoomMode::Fit || smaller ? FitZoom() : 100.0);
}

double TImageView::FitZoom() const
{
    // Without a picture the current zoom is returned, which also avoids dividing by a width of 0.
    if (fImage.isNull())
        return fZoom;
    // The view without scroll bars: a fitted picture needs none.
    const QSize v = maximumViewportSize();
    const double zx = v.width() / static_cast<double>(fImage.width());
    const double zy = v.height() / (fImage.height() * fAspect);
    // Rounded down to a thousandth of a percent, so that the fitted picture does not come out
    // larger than the view and call up scroll bars. For 512 x 512 in 800 x 600 the smaller ratio
    // is 600 / 512, or 117.1875%, which becomes 117.187%.
    const double z = std::floor(std::min(zx, zy) * 100.0 * 1000.0) / 1000.0;
    return std::clamp(z, kMinZoom, kMaxZoom);
}

void TImageView::FitToWindow()
{
    if (fImage.isNull())
        return;
    // The mode is remembered, so resizeEvent() fits the picture again until a zoom is chosen.
    fZoomMode = TZoomMode::Fit;
    ApplyZoom(FitZoom());
    CentreOn(QPointF(fImage.width() / 2.0, fImage.height() / 2.0));
    ShowHint(ZoomText(fZoom), QPoint(viewport()->width() / 2, viewport()->height() / 2), false);
}

// ---------------------------------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------------------------------

void TImageView::ShowFile(const std::filesystem::path& path)
{
    // A new file opens at its first frame, and the index has to be set before the read that uses
    // it.
    fIO.Params.ImageIndex = 0;
    fIO.LoadFromFileDICOM(path);
    // A window or inversion chosen on a picture of another modality does not carry into this one:
    // it is read again as the reader maps it.
    const bool chosen = fWindowed || fInvert || fIO.Params.KeepStoredValues;
    // The read has already gone through Update(), so fShownKind describes the new picture, while
    // fChosenOn still names the modality the window or inversion was chosen on. A failed or
    // aborted read is not repeated.
    if (chosen && fIO.Status == TReadStatus::Done && !fIO.Aborting
        && WindowCarryTo(fShownKind, fChosenOn) == TWindowCarry::Drop) {
        // Forgetting comes first, as it switches off the keeping of stored values that the second
        // read would otherwise follow.
        ForgetWindow();
        Reload();
    }
}

// Shows a picture decoded elsewhere as if it had just been read. False means that nothing of it
// was taken over: the window does not carry to its modality and the image was decoded as stored
// samples, which no longer suits the view. The window has been forgotten by then, so a read that
// follows uses the reader's own mapping.
bool TImageView::ShowDecoded(const TDecodedImage& image)
{
    const bool chosen = fWindowed || fInvert || fIO.Params.KeepStoredValues;
    if (chosen && image.Good()
        && WindowCarryTo(TPictureKind::Of(image.Params.DICOM_Tags, image.Params.SamplesPerPixel), fChosenOn)
            == TWindowCarry::Drop) {
        ForgetWindow();
        if (image.Key.Stored)
            return false;
    }
    // The fields are copied one by one rather than the whole block, so that the view's own
    // settings, KeepStoredValues among them, are not replaced.
    TIOParamsVals& p = fIO.Params;
    const TIOParamsVals& from = image.Params;
    p.Width = from.Width;
    p.Height = from.Height;
    p.OriginalWidth = from.OriginalWidth;
    p.OriginalHeight = from.OriginalHeight;
    p.BitsPerSample = from.BitsPerSample;
    p.SamplesPerPixel = from.SamplesPerPixel;
    p.ImageCount = from.ImageCount;
    p.ImageIndex = from.ImageIndex;
    p.DICOM_Tags.Assign(from.DICOM_Tags);
    p.Grey = from.Grey;
    p.Geometry = from.Geometry;
    p.FileName = from.FileName;
    p.FileType = from.FileType;
    fIO.Status = image.Status;
    fIO.Aborting = image.Aborting;
    // Where the buffer lives is the view's choice, made in KeepStoredValues(), and is put back
    // after the assignment.
    const TIELocation location = fBitmap.Location();
    fBitmap.Assign(image.Bitmap);
    fBitmap.SetLocation(location);
    // No read takes place here, so OnUpdate does not fire and the update is called directly.
    Update();
    return true;
}

void TImageView::ShowFrame(int k)
{
    if (fIO.Params.FileName.empty())
        return;
    // Frames count from 0, and a number out of range goes to the nearest end: with 10 frames, 12
    // shows frame 9.
    fIO.Params.ImageIndex = std::clamp(k, 0, std::max(fFrameCount, 1) - 1);
    fIO.LoadFromFileDICOM(fIO.Params.FileName);
}

void TImageView::StepFrame(int delta)
{
    if (fFrameCount <= 1 || delta == 0)
        return;
    // Only the sign of delta counts, so 3 moves on by one frame just as 1 does; NextFrame() and
    // PrevFrame() decide what happens at the ends.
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
    // The flag and the place of the buffer are changed together. Neither decodes anything again:
    // the change shows with the next read, which callers start through Reload() when they need it
    // at once.
    fBitmap.SetLocation(keep ? TIELocation::ieMemory : TIELocation::ieTBitmap);
}

// Reads the same file and frame again under the present settings; a picture without a file name
// stays as it is.
void TImageView::Reload()
{
    if (!fIO.Params.FileName.empty())
        fIO.LoadFromFileDICOM(fIO.Params.FileName);
}

// Makes sure fSamples holds the stored samples of the picture shown, which every change of window
// needs. If they are not there yet, the file is read again with stored values kept, and Update()
// fills fSamples on the way. That read also resets the selection and the selected measurement. On
// failure the settings are put back and false is returned.
bool TImageView::EnsureSamples()
{
    if (!fSamples.Empty())
        return true;
    if (fImage.isNull() || fIO.Params.FileName.empty() || fIO.Params.SamplesPerPixel != 1)
        return false;
    // Update() sets fWindowed when it takes the samples, so the earlier state is noted for the way
    // back.
    const bool wasWindowed = fWindowed;
    KeepStoredValues(true);
    try {
        Reload();
    } catch (const std::exception&) {
        // The file went away since it was shown: the picture stays as it is, without a window.
    }
    // Judged by the samples and not by the absence of an exception: a read can succeed and still
    // give a pixel format that Update() does not take samples from.
    if (fSamples.Empty()) {
        KeepStoredValues(false);
        fWindowed = wasWindowed;
        return false;
    }
    return true;
}

// Maps the samples through fWindow and fInvert into fImage only. The buffer is left behind until
// SyncBitmap(), which lets a window drag redraw at each move without rewriting the buffer each
// time.
void TImageView::RenderWindow()
{
    if (fSamples.Empty())
        return;
    // The image is allocated again only when its size or format differs, so repeated renders reuse
    // the same memory.
    if (fImage.size() != QSize(fSamples.Width(), fSamples.Height()) || fImage.format() != QImage::Format_RGB32)
        fImage = QImage(fSamples.Width(), fSamples.Height(), QImage::Format_RGB32);
    if (fImage.isNull())
        return;
    // The stride is passed in pixels: a row of 512 four-byte pixels has 2048 bytes, which gives
    // 512.
    fSamples.Render(fWindow, fInvert, reinterpret_cast<uint32_t*>(fImage.bits()), fImage.bytesPerLine() / 4);
}

void TImageView::SyncBitmap()
{
    // The buffer gets the picture as drawn (a save writes the buffer), with the measurements.
    if (fImage.isNull())
        return;
    QImage burnt;
    if (!Measurements().empty()) {
        // The measurements go onto a copy. Drawn into fImage they would show twice on screen and
        // could not be moved or deleted any more.
        burnt = fImage.copy();
        QPainter p(&burnt);
        // Text and line sizes follow the shorter side, so that they suit the picture's own
        // resolution: a side of 512 gives 12-pixel text and a line of 1, a side of 2048 gives text
        // limited to 48 and a line of 4.
        const int side = std::min(burnt.width(), burnt.height());
        DrawMeasurements(
            p, [](const QPointF& q) { return q; }, std::clamp(side / 40, 8, 48), std::max(1.0, side / 512.0), false);
    }
    const QImage& from = burnt.isNull() ? fImage : burnt;
    // The location is noted before the buffer is allocated anew and set again afterwards.
    const TIELocation location = fBitmap.Location();
    fBitmap.Allocate(from.width(), from.height(), TIEPixelFormat::ie24RGB);
    fBitmap.SetLocation(location);
    for (int y = 0; y < from.height(); ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(from.constScanLine(y));
        uint8_t* dst = fBitmap.Scanline(y);
        for (int x = 0; x < from.width(); ++x) {
            const uint32_t c = src[x];
            // A pixel is 0xFFRRGGBB and the buffer wants blue first: 0xFF112233 is written as
            // 0x33, 0x22, 0x11. The alpha byte is dropped.
            dst[3 * x] = static_cast<uint8_t>(c);
            dst[3 * x + 1] = static_cast<uint8_t>(c >> 8);
            dst[3 * x + 2] = static_cast<uint8_t>(c >> 16);
        }
    }
}

// Applies a window chosen by the user. False means the picture has no stored samples to map, and
// the window in force is then unchanged.
bool TImageView::SetWindow(const TVOIWindow& window)
{
    if (!EnsureSamples())
        return false;
    fWindowed = true;
    fWindow = window;
    // A linear window is at least 1 wide; for the other functions a smaller width is kept as long
    // as it is above 0. So 0.5 becomes 1 for a linear window but stays 0.5 for another, and -3
    // becomes 1 for both.
    if (fWindow.Function == TVOIFunction::Linear || !(fWindow.Width > 0))
        fWindow.Width = std::max(fWindow.Width, 1.0);
    // ShowFile() and ShowDecoded() compare this with the next picture's kind to decide whether the
    // window goes along.
    fChosenOn = fShownKind.Modality;
    RenderWindow();
    SyncBitmap();
    viewport()->update();
    return true;
}

// Looks the key up among the windows the file itself brings, then among the general presets. False
// means that there are no samples or that the key has no preset here.
bool TImageView::ApplyPreset(int key)
{
    // The samples come first, because both lookups below use their attributes or their lowest and
    // highest value.
    if (!EnsureSamples())
        return false;
    if (const std::optional<TFileWindow> more = FileWindowPreset(key, fSamples.Attributes().FileWindows))
        return SetWindow(more->Window);
    const std::optional<TVOIWindow> w = PresetWindow(key, fSamples.Attributes().FileWindow, fSamples.Lowest(),
                                                     fSamples.Highest());
    return w && SetWindow(*w);
}

// Returns to the reader's own mapping for the next read, without reading; the picture on screen
// stays until the caller reloads it.
void TImageView::ForgetWindow()
{
    // A drag still going on is ended, since its next move would set the window again.
    if (fWindowDrag)
        EndWindowDrag();
    fWindowed = false;
    fInvert = false;
    KeepStoredValues(false);
}

void TImageView::ResetWindow()
{
    // Noted before ForgetWindow() clears all three, so that an untouched picture is not read again
    // for nothing.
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
    // With samples the picture is mapped afresh. Without them the drawn pixels are inverted in
    // place, which loses nothing, as a second inversion restores them.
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
    // Frames are stored from 0 but shown from 1: frame 0 of 10 reads "1 / 10".
    if (fFrameCount > 1)
        lines << QStringLiteral("%1 / %2").arg(fFrame + 1).arg(fFrameCount);
    lines << QStringLiteral("%1%").arg(QString::number(std::round(fZoom * 10) / 10, 'g', 6));
    if (fTool) {
        // Indexed by the enumerator's value, so the order and number of names must match
        // TMeasureKind.
        static const char* const names[] = {"Distance (D)", "Angle (A)", "Ellipse (E)", "Rectangle (R)"};
        lines << QString::fromLatin1(names[static_cast<int>(*fTool)]);
    }
    return lines;
}

int TImageView::DisplayWidth() const { return ToPixels(fImage.width() * fZoom / 100.0); }

// The zoom is a percentage and the aspect stretches the height only: 512 rows at 50% with an
// aspect of 1.2 give 307.2, shown as 307 pixels.
int TImageView::DisplayHeight() const { return ToPixels(fImage.height() * fZoom / 100.0 * fAspect); }

// Where the picture's top-left corner lies in the view, each axis for itself: centred if the
// picture fits, otherwise shifted by the scroll bar. In a view 800 wide, a picture shown 512 wide
// starts at 144, and one shown 1600 wide and scrolled by 300 starts at -300.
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
    // The size is left unrounded, so that the drawn picture agrees with the conversions between
    // view and picture points.
    return QRectF(Origin(), QSizeF(fImage.width() * ZoomX(), fImage.height() * ZoomY()));
}

// The result has fractions and may lie outside the picture; callers clamp or test it. With the
// origin at x = -100 and a factor of 2, the view's x = 50 is 75 on the picture.
QPointF TImageView::ViewToPicture(const QPointF& viewPoint) const
{
    const QPointF d = viewPoint - Origin();
    return QPointF(d.x() / ZoomX(), d.y() / ZoomY());
}

QPointF TImageView::PictureToView(const QPointF& picturePoint) const
{
    return Origin() + QPointF(picturePoint.x() * ZoomX(), picturePoint.y() * ZoomY());
}

// Rounds to the nearest line of the pixel grid. The right and bottom limits are the width and
// height themselves, not one less, so that a selection can take in the last column and row; the
// result is therefore not always a valid pixel index.
QPoint TImageView::ClampToPicture(const QPointF& p) const
{
    return QPoint(std::clamp(static_cast<int>(std::lround(p.x())), 0, fImage.width()),
                  std::clamp(static_cast<int>(std::lround(p.y())), 0, fImage.height()));
}

// ---------------------------------------------------------------------------------------------------
// Zoom and scrolling
// ---------------------------------------------------------------------------------------------------

int TImageView::ViewX() const { return horizontalScrollBar()->value(); }

int TImageView::ViewY() const { return verticalScrollBar()->value(); }

// Scrolls and then takes the new middle as the point to keep, so that a later zoom or resize stays
// at this place. Positions out of range are clamped by ScrollTo().
void TImageView::SetViewXY(int x, int y)
{
    ScrollTo(x, y);
    RememberCentre();
}

// Fits the scroll bars to the zoomed picture. Callers set fAdjusting around it, since a smaller
// range can move a bar. A picture shown 1600 wide in a view of 800 gets the range 0 to 800 and a
// single step of 40.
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
    // The exact positions are held within the new ranges as well, or the next zoom step would
    // start from a place that no longer exists.
    fScrollX = std::clamp(fScrollX, 0.0, static_cast<double>(hs->maximum()));
    fScrollY = std::clamp(fScrollY, 0.0, static_cast<double>(vs->maximum()));
}

// Scroll bars hold whole numbers, so the exact position is kept beside them: 120.4 sets the bar to
// 120 and fScrollX to 120.4.
void TImageView::ScrollTo(double x, double y)
{
    QScrollBar* hs = horizontalScrollBar();
    QScrollBar* vs = verticalScrollBar();
    fScrollX = std::clamp(x, 0.0, static_cast<double>(hs->maximum()));
    fScrollY = std::clamp(y, 0.0, static_cast<double>(vs->maximum()));
    // Without the flag, scrollContentsBy() would overwrite the exact positions with the rounded
    // ones of the bars.
    fAdjusting = true;
    hs->setValue(static_cast<int>(std::lround(fScrollX)));
    vs->setValue(static_cast<int>(std::lround(fScrollY)));
    fAdjusting = false;
    viewport()->update();
}

void TImageView::CentreOn(const QPointF& picturePoint)
{
    // The wanted point is kept even when the edge of the picture prevents centring it, so that a
    // later zoom still aims for it.
    fCentre = picturePoint;
    ScrollTo(picturePoint.x() * ZoomX() - viewport()->width() / 2.0,
             picturePoint.y() * ZoomY() - viewport()->height() / 2.0);
}

void TImageView::RememberCentre()
{
    // The reverse of CentreOn(): it records what the view shows at its middle now, after a scroll
    // that was not aimed at a point.
    fCentre = ViewToPicture(QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
}

// Sets the zoom within its limits and the scroll ranges, but not the place; the caller has to
// follow with CentreOn() or ScrollTo().
void TImageView::ApplyZoom(double percent)
{
    fZoom = std::clamp(percent, kMinZoom, kMaxZoom);
    fAdjusting = true;
    UpdateScrollRanges();
    fAdjusting = false;
}

void TImageView::SetZoom(double percent)
{
    // From here on a resize or a new picture keeps this zoom instead of choosing one.
    fZoomMode = TZoomMode::Chosen;
    const QPointF centre = fCentre;
    ApplyZoom(percent);
    CentreOn(centre);
}

void TImageView::ZoomInAt(const QPoint& viewPoint)
{
    // Converted before the zoom changes, since the conversion uses the zoom in force. The clicked
    // point then moves to the middle of the view, unlike a wheel step, which leaves it under the
    // pointer.
    const QPointF p = ViewToPicture(viewPoint);
    fZoomMode = TZoomMode::Chosen;
    ApplyZoom(ZoomInStep(fZoom));
    CentreOn(ClampToPicture(p));
    BeginInteraction();
    ShowHint(ZoomText(fZoom), viewPoint, false);
}

void TImageView::ZoomOutAt(const QPoint& viewPoint)
{
    const QPointF p = ViewToPicture(viewPoint);
    fZoomMode = TZoomMode::Chosen;
    ApplyZoom(ZoomOutStep(fZoom));
    // A click beside the picture centres the nearest point of its edge.
    CentreOn(ClampToPicture(p));
    BeginInteraction();
    ShowHint(ZoomText(fZoom), viewPoint, false);
}

// Zooms by one step so that the picture point under viewPoint stays there, as far as the scroll
// ranges and the centring of a small picture allow.
void TImageView::ZoomStepAbout(const QPoint& viewPoint, bool in)
{
    // From the scroll position with its fraction, so that steps in and out come back to the same
    // place instead of drifting by the rounding of each step.
    const QPointF origin = Origin();
    // Along an axis that scrolls, the exact position replaces the rounded one that Origin() uses;
    // along an axis where the picture fits, the centred origin holds.
    const QPointF exact(DisplayWidth() > viewport()->width() ? -fScrollX : origin.x(),
                        DisplayHeight() > viewport()->height() ? -fScrollY : origin.y());
    const QPointF d = QPointF(viewPoint) - exact;
    const QPointF p(d.x() / ZoomX(), d.y() / ZoomY());
    fZoomMode = TZoomMode::Chosen;
    ApplyZoom(in ? ZoomInStep(fZoom) : ZoomOutStep(fZoom));
    // Puts p back under the pointer. With the scroll at 100, the pointer at 300 and a step from
    // 100% to 200%, p is 400 and the new scroll 800 - 300 = 500.
    ScrollTo(p.x() * ZoomX() - viewPoint.x(), p.y() * ZoomY() - viewPoint.y());
    RememberCentre();
    BeginInteraction();
    ShowHint(ZoomText(fZoom), viewPoint, false);
}

void TImageView::resizeEvent(QResizeEvent* event)
{
    // The viewport has its new size: the point at the centre stays there.
    QAbstractScrollArea::resizeEvent(event);
    // Opening a smaller picture fitted follows the view's size too. With a chosen zoom,
    // ApplyZoom(fZoom) only renews the ranges.
    if (fZoomMode != TZoomMode::Chosen && !fImage.isNull())
        ApplyOpeningZoom(); // a fitted picture stays fitted
    else
        ApplyZoom(fZoom);
    // fCentre is read but not recomputed, so a row of resizes with clamped positions does not
    // shift the point looked at.
    ScrollTo(fCentre.x() * ZoomX() - viewport()->width() / 2.0, fCentre.y() * ZoomY() - viewport()->height() / 2.0);
}

// Called by Qt when a scroll bar's value changes. Nothing is shifted on screen, the whole view is
// repainted instead. Moves made by ScrollTo() come here too, with fAdjusting set, and then only
// repaint.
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

// Switches to quick unfiltered drawing and restarts the delay after which the picture is drawn
// filtered again.
void TImageView::BeginInteraction()
{
    fInteracting = true;
    fFilterTimer.start();
}

// A picture shown 1:1 has nothing to interpolate, so the filter applies only to scaled ones at
// rest.
bool TImageView::DrawsFiltered() const { return !fImage.isNull() && (fZoom != 100.0 || fAspect != 1) && !fInteracting; }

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
    // Starting the timer again gives a new hint its full time, while a staying hint needs its
    // caller to clear it or to start the timer.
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
    // A press is offered to the window drag, then to the measuring tool, then kept as the start of
    // a click or selection. The first two take it only while no other press is being held.
    const Qt::MouseButton b = event->button();
    const bool windowButton = b == Qt::MiddleButton
        || (b == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
    if (windowButton && fPressButton == Qt::NoButton) {
        // The window follows the drag from the window shown at the press.
        event->accept();
        // The press has been accepted already, so on a picture without samples it does nothing and
        // does not begin a selection.
        if (!EnsureSamples())
            return;
        fWindowDrag = true;
        fWindowDragButton = b;
        fWindowDragFrom = event->position().toPoint();
        // Each move computes the window from this one and the whole distance dragged, so rounding
        // does not add up and going back to the start restores it.
        fWindowAtPress = fWindow;
        return;
    }
    if (b == Qt::LeftButton && fTool && fPressButton == Qt::NoButton && ToolPress(event->position().toPoint())) {
        event->accept();
        return;
    }
    // Nothing happens yet: the release zooms if the pointer stayed in place, and a left drag
    // selects.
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
    UpdatePointer(pos);
    // ToolMove() returns true only while a point is dragged. While an open angle's arm follows the
    // pointer it returns false, and scrolling by moving goes on.
    if (ToolMove(pos, event->buttons() & Qt::LeftButton))
        return;
    if (fWindowDrag && !(event->buttons() & fWindowDragButton))
        EndWindowDrag(); // its release went elsewhere (a grab taken by another window)
    if (fWindowDrag) {
        const QPoint d = pos - fWindowDragFrom;
        // The units per pixel come from the range of the samples, so the same drag suits pictures
        // with few and with many grey levels.
        fWindow = DraggedWindow(fWindowAtPress, d.x(), d.y(), DragUnitsPerPixel(fSamples.Lowest(), fSamples.Highest()));
        fWindowed = true;
        fChosenOn = fShownKind.Modality;
        // The buffer is left to EndWindowDrag(), which writes it once for the whole drag.
        RenderWindow();
        BeginInteraction(); // drawn unfiltered while the window moves
        ShowHint(QStringLiteral("C %1  W %2")
                     .arg(QString::number(fWindow.Center, 'g', 6), QString::number(fWindow.Width, 'g', 6)),
                 pos, true);
        viewport()->update();
        return;
    }
    if (event->buttons() == Qt::NoButton) {
        MovingScroll(pos);
        return;
    }
    // Kept current while a button is down, so that the first move after the release does not count
    // the whole drag as one scroll step.
    fLastMouse = pos;
    fHaveLastMouse = true;
    if (fPressButton == Qt::NoButton || !(event->buttons() & fPressButton))
        return;
    // Small jitters under the system's drag distance still count as a click. Once set, the flag
    // stays set even if the pointer comes back, and it keeps the release from zooming.
    if (!fMoved && (pos - fPressPos).manhattanLength() >= QApplication::startDragDistance())
        fMoved = true;
    if (fPressButton == Qt::LeftButton && fMoved && !fImage.isNull()) {
        // The rectangle between the press and the pointer, on the picture's pixel grid.
        fSelecting = true;
        const QPoint a = ClampToPicture(ViewToPicture(fPressPos));
        const QPoint c = ClampToPicture(ViewToPicture(pos));
        // Sorted corners let the drag go in any direction: from (100, 80) to (40, 120) gives a
        // rectangle at (40, 80) of 60 x 40.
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
    if (event->button() == Qt::LeftButton && ToolRelease(pos)) {
        event->accept();
        return;
    }
    // The release of a button whose press was not recorded here goes to the base class.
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
        // A drag along one axis only, such as 30 x 0, selects nothing.
        if (fSelection.isEmpty())
            fSelection = QRect();
        // The size was shown as a staying hint, so its timer is started here.
        fHintTimer.start();
        viewport()->update();
        return;
    }
    // A drag with the right button ends here, without a zoom.
    if (fMoved || fImage.isNull())
        return;
    // A plain click removes the selection and zooms at the pointer.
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
    // Brings the buffer up to the window that the moves drew into fImage only.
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
        // The rest below a full notch is carried to the next event: three turns of 50 make 150,
        // which gives one step and leaves 30.
        fWheelRest += event->angleDelta().y();
        while (fWheelRest >= kWheelNotch) {
            fWheelRest -= kWheelNotch;
            // The view only asks for the step; whoever is connected decides between a frame and a
            // file.
            emit FrameStepRequested(-1);
        }
        while (fWheelRest <= -kWheelNotch) {
            fWheelRest += kWheelNotch;
            emit FrameStepRequested(1);
        }
        return;
    }
    // What is left without Control scrolls through the base class and arrives in
    // scrollContentsBy().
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
    // Otherwise a pointer coming back at another side would look like one long move and scroll the
    // picture with it.
    fHaveLastMouse = false;
    if (fPointer) {
        fPointer.reset();
        viewport()->update();
    }
    QAbstractScrollArea::leaveEvent(event);
}

void TImageView::MovingScroll(const QPoint& pos)
{
    // The first position after entering the view has nothing to be compared with and is only
    // recorded.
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
        // In a view too small for two edge bands, both limits meet and no step is made, as
        // std::clamp needs a lower limit that is not above the upper.
        const int hi = std::max(lo, size - 1 - kEdge);
        from = std::clamp(from, lo, hi);
        to = std::clamp(to, lo, hi);
        if (maximum <= 0 || to == from)
            return s;
        // Example: size 800 puts hi at 797. From 397 to 497 is 100 of the 400 left; with the
        // scroll at 100 of 900, a quarter of the remaining 800 is added, giving 300. The divisor
        // cannot be 0, because to is at most hi and greater than from.
        if (to > from)
            return s + (to - from) * (maximum - s) / (hi - from);
        return s - (from - to) * s / (from - lo);
    };
    const double x = step(fScrollX, last.x(), pos.x(), viewport()->width(), hs->maximum());
    const double y = step(fScrollY, last.y(), pos.y(), viewport()->height(), vs->maximum());
    // A move that scrolls nothing does not count as an interaction, so the picture stays filtered.
    if (x == fScrollX && y == fScrollY)
        return;
    ScrollTo(x, y);
    RememberCentre();
    BeginInteraction();
}

void TImageView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        event->accept();
        CopyMeasurements();
        return;
    }
    // The arrow and page keys are left to the base class, which moves the scroll bars.
    QAbstractScrollArea::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------------
// The value under the pointer
// ---------------------------------------------------------------------------------------------------

void TImageView::UpdatePointer(const QPoint& viewPos)
{
    std::optional<QPoint> at;
    if (!fImage.isNull()) {
        const QPointF p = ViewToPicture(viewPos);
        // Rounded down and not cut off: -0.4 would be cut to 0 and count as inside the picture.
        const int x = static_cast<int>(std::floor(p.x()));
        const int y = static_cast<int>(std::floor(p.y()));
        if (x >= 0 && y >= 0 && x < fImage.width() && y < fImage.height())
            at = QPoint(x, y);
    }
    SetPointerPixel(at);
}

void TImageView::SetPointerPixel(std::optional<QPoint> pixel)
{
    // Moves within one pixel stop here, which spares a repaint for each of them.
    if (pixel == fPointer)
        return;
    fPointer = pixel;
    // The value is drawn only as part of the overlay.
    if (fOverlay)
        viewport()->update();
}

// Returns the samples that values are read from: those being windowed, those read aside before, or
// a fresh read of the same frame. The fresh read is tried once for each picture, since a failing
// one would otherwise be repeated at every move of the pointer. The pointer refers to the view's
// own members, whose contents change with the next Update(), so it must not be kept. Null means
// there are no values.
const TFrameSamples* TImageView::ValueSamples()
{
    if (!fSamples.Empty())
        return &fSamples;
    if (!fProbe.Empty())
        return &fProbe;
    if (fProbeTried || fImage.isNull() || fShownKind.Colour || fIO.Params.SamplesPerPixel != 1
        || fIO.Params.FileName.empty())
        return nullptr;
    // The picture shown is the reader's mapping of the samples: they are read once more as stored,
    // into a buffer of their own, the first time a value is asked for.
    fProbeTried = true;
    try {
        // A separate reader and buffer leave the picture, its window and fIO untouched, and
        // OnUpdate does not fire.
        TIEBitmap stored(TIELocation::ieMemory);
        TImageIO io(&stored);
        io.Params.KeepStoredValues = true;
        io.Params.ImageIndex = fFrame;
        io.LoadFromFileDICOM(fIO.Params.FileName);
        // Values are looked up by the picture's coordinates, so samples of another size are of no
        // use.
        if (io.Status == TReadStatus::Done && !io.Aborting && stored.Width() == fImage.width()
            && stored.Height() == fImage.height())
            fProbe.Take(stored, TGreyAttributes::Of(io.Params));
    } catch (const std::exception&) {
        // The file went away since it was shown: no values.
    }
    return fProbe.Empty() ? nullptr : &fProbe;
}

QString TImageView::ValueUnit() const { return ModalityUnit(fIO.Params); }

// The text for the overlay: place and value, or the three colour parts. It is not const because
// asking for a value may read the file.
QString TImageView::PointerText()
{
    if (!fPointer || fImage.isNull())
        return {};
    const int x = fPointer->x();
    const int y = fPointer->y();
    const QString at = QStringLiteral("%1, %2: ").arg(x).arg(y);
    if (fShownKind.Colour || fIO.Params.SamplesPerPixel != 1) {
        const QRgb c = fImage.pixel(x, y);
        return at + QStringLiteral("R %1 G %2 B %3").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
    }
    const TFrameSamples* s = ValueSamples();
    // A dash stands for a value that cannot be had, so that the place is still shown.
    if (!s || x >= s->Width() || y >= s->Height())
        return at + QStringLiteral("-");
    const QString unit = ValueUnit();
    const double modality = s->RescaledAt(x, y);
    const int64_t stored = s->StoredAt(x, y);
    QString text = at + ValueText(modality) + (unit.isEmpty() ? QString() : QLatin1Char(' ') + unit);
    // The stored value is added only where it differs: a value of 40 stored as 1064 gets " (stored
    // 1064)", one stored as 40 gets nothing.
    if (modality != static_cast<double>(stored))
        text += QStringLiteral(" (stored %1)").arg(stored);
    return text;
}

// The same information as PointerText(), with tabs between the fields, for the copied lines.
QString TImageView::PointerLine()
{
    if (!fPointer || fImage.isNull())
        return {};
    const int x = fPointer->x();
    const int y = fPointer->y();
    QString line = QStringLiteral("pointer\t%1\t%2\t").arg(x).arg(y);
    if (fShownKind.Colour || fIO.Params.SamplesPerPixel != 1) {
        const QRgb c = fImage.pixel(x, y);
        return line + QStringLiteral("R %1\tG %2\tB %3").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
    }
    const TFrameSamples* s = ValueSamples();
    if (!s || x >= s->Width() || y >= s->Height())
        return line + QStringLiteral("-");
    const QString unit = ValueUnit();
    const double modality = s->RescaledAt(x, y);
    const int64_t stored = s->StoredAt(x, y);
    line += ValueText(modality) + (unit.isEmpty() ? QString() : QLatin1Char(' ') + unit);
    if (modality != static_cast<double>(stored))
        line += QStringLiteral("\tstored %1").arg(stored);
    return line;
}

// ---------------------------------------------------------------------------------------------------
// Measuring
// ---------------------------------------------------------------------------------------------------

void TImageView::SetTool(std::optional<TMeasureKind> tool)
{
    if (fAngleOpen >= 0) { // an angle not finished goes with the tool
        // The current list is the right one here, because Update() already closes an angle begun
        // on an earlier picture.
        if (std::vector<TMeasurement>* list = MeasurementsHere(); list && fAngleOpen < static_cast<int>(list->size()))
            list->erase(list->begin() + fAngleOpen);
        fAngleOpen = -1;
        fSelected = -1;
        MeasurementsChanged();
    }
    fTool = tool;
    viewport()->setCursor(tool ? Qt::CrossCursor : Qt::ArrowCursor);
    viewport()->update();
}

// The list for the present file and frame, created empty on first use. Lists stay in fMeasures
// when another picture is shown and are found again on return. Null means there is no picture or
// no file name to keep them under.
std::vector<TMeasurement>* TImageView::MeasurementsHere()
{
    if (fImage.isNull() || fIO.Params.FileName.empty())
        return nullptr;
    return &fMeasures[{fIO.Params.FileName, fFrame}];
}

// Looks without creating an entry, which keeps it const; the shared empty list lets it return a
// reference in every case.
const std::vector<TMeasurement>& TImageView::Measurements() const
{
    static const std::vector<TMeasurement> none;
    if (fImage.isNull() || fIO.Params.FileName.empty())
        return none;
    const auto it = fMeasures.find({fIO.Params.FileName, fFrame});
    return it == fMeasures.end() ? none : it->second;
}

void TImageView::AddMeasurement(const TMeasurement& m)
{
    std::vector<TMeasurement>* list = MeasurementsHere();
    if (!list)
        return;
    list->push_back(m);
    fSelected = static_cast<int>(list->size()) - 1;
    MeasurementsChanged();
}

// Removes the selected measurement, or the latest one if none is selected. It does nothing during
// a drag, whose index would then refer to another measurement.
void TImageView::DeleteMeasurement()
{
    std::vector<TMeasurement>* list = MeasurementsHere();
    if (!list || list->empty() || fDragIndex >= 0)
        return;
    const int k = fSelected >= 0 && fSelected < static_cast<int>(list->size()) ? fSelected
                                                                               : static_cast<int>(list->size()) - 1;
    list->erase(list->begin() + k);
    // The erase moves later entries down by one: an open angle at 3 becomes 2 when entry 1 is
    // deleted.
    if (fAngleOpen == k)
        fAngleOpen = -1;
    else if (fAngleOpen > k)
        --fAngleOpen;
    fSelected = -1;
    MeasurementsChanged();
}

void TImageView::DeleteAllMeasurements()
{
    std::vector<TMeasurement>* list = MeasurementsHere();
    if (!list || list->empty() || fDragIndex >= 0)
        return;
    list->clear();
    fSelected = -1;
    fAngleOpen = -1;
    MeasurementsChanged();
}

void TImageView::MeasurementsChanged()
{
    // Marked first, because SyncBitmap() draws the labels into the buffer and would otherwise use
    // the old ones.
    fLabelsValid = false;
    SyncBitmap();
    viewport()->update();
}

// One label for each measurement, in the same order, so that DrawMeasurements() can use one index
// for both. They are built on demand, and anything that changes a measurement has to clear
// fLabelsValid.
const std::vector<QString>& TImageView::Labels()
{
    if (!fLabelsValid) {
        fLabels.clear();
        const TFrameSamples* samples = ValueSamples();
        const QString unit = ValueUnit();
        for (const TMeasurement& m : Measurements())
            fLabels.push_back(m.Label(fCalibration, samples, unit));
        fLabelsValid = true;
    }
    return fLabels;
}

QStringList TImageView::MeasurementLines()
{
    QStringList lines;
    const TFrameSamples* samples = ValueSamples();
    const QString unit = ValueUnit();
    // An angle still waiting for its second arm is left out.
    for (const TMeasurement& m : Measurements())
        if (m.Complete())
            lines << m.Line(fCalibration, samples, unit);
    if (const QString p = PointerLine(); !p.isEmpty())
        lines << p;
    return lines;
}

void TImageView::CopyMeasurements()
{
    const QStringList lines = MeasurementLines();
    // With nothing to copy, the clipboard keeps what it has.
    if (lines.isEmpty())
        return;
    if (QClipboard* c = QApplication::clipboard())
        c->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

// The point keeps its fractions, unlike ClampToPicture(), so that a measurement can start between
// pixel lines; only points beyond the picture are pulled to its edge.
QPointF TImageView::ToolPoint(const QPoint& viewPos) const
{
    const QPointF p = ViewToPicture(viewPos);
    return QPointF(std::clamp(p.x(), 0.0, static_cast<double>(fImage.width())),
                   std::clamp(p.y(), 0.0, static_cast<double>(fImage.height())));
}

// Handles a press in one of three ways: it finishes an open angle, takes hold of an existing
// point, or starts a new measurement. The caller has to make sure that fTool is set. False means
// there is no list to draw in, and the press is then treated as a normal one.
bool TImageView::ToolPress(const QPoint& pos)
{
    std::vector<TMeasurement>* list = MeasurementsHere();
    if (!list)
        return false;
    const QPointF p = ToolPoint(pos);
    if (fAngleOpen >= 0 && fAngleOpen < static_cast<int>(list->size())) {
        // The click that places the angle's second arm.
        TMeasurement& m = (*list)[static_cast<size_t>(fAngleOpen)];
        // The angle gets its third point here even if the pointer did not move in between.
        m.Points().resize(3);
        m.Points()[2] = p;
        fSelected = fAngleOpen;
        fAngleOpen = -1;
        MeasurementsChanged();
        return true;
    }
    // An end of a measurement near the press: the drag moves it.
    constexpr double kGrab = 6;
    // From the last to the first, because later measurements are drawn over earlier ones.
    for (int i = static_cast<int>(list->size()) - 1; i >= 0; --i) {
        const std::vector<QPointF>& points = (*list)[static_cast<size_t>(i)].Points();
        for (size_t k = 0; k < points.size(); ++k) {
            // Measured in view pixels, so the reach is the same at every zoom: a point 3 right and
            // 4 down is 5 away and is taken.
            const QPointF d = PictureToView(points[k]) - QPointF(pos);
            if (std::hypot(d.x(), d.y()) <= kGrab) {
                fDragIndex = i;
                fDragPoint = static_cast<int>(k);
                // Marks the drag as a change to an existing measurement, which ToolRelease() then
                // does not discard for being short.
                fCreating = false;
                fSelected = i;
                viewport()->update();
                return true;
            }
        }
    }
    // Both points start at the press, and the drag moves the second one.
    list->emplace_back(*fTool, std::vector<QPointF>{p, p});
    fDragIndex = static_cast<int>(list->size()) - 1;
    fDragPoint = 1;
    fCreating = true;
    fSelected = fDragIndex;
    // Only the labels are marked; the buffer is written at the release, when the measurement is
    // known to stay.
    fLabelsValid = false;
    viewport()->update();
    return true;
}

bool TImageView::ToolMove(const QPoint& pos, bool buttonDown)
{
    std::vector<TMeasurement>* list = MeasurementsHere();
    if (!list)
        return false;
    if (fDragIndex >= 0 && fDragIndex < static_cast<int>(list->size()) && buttonDown) {
        std::vector<QPointF>& points = (*list)[static_cast<size_t>(fDragIndex)].Points();
        if (fDragPoint >= 0 && fDragPoint < static_cast<int>(points.size()))
            points[static_cast<size_t>(fDragPoint)] = ToolPoint(pos);
        // The next paint makes the labels again, so the measured value follows the drag.
        fLabelsValid = false;
        viewport()->update();
        return true;
    }
    if (fAngleOpen >= 0 && fAngleOpen < static_cast<int>(list->size()) && !buttonDown) {
        // The second arm follows the pointer until the click that places it.
        TMeasurement& m = (*list)[static_cast<size_t>(fAngleOpen)];
        m.Points().resize(3);
        m.Points()[2] = ToolPoint(pos);
        fLabelsValid = false;
        viewport()->update();
    }
    return false;
}

// Ends a drag of a point. True means the release was the tool's, even if the measurement is gone
// by now, so that it does not also act as a click.
bool TImageView::ToolRelease(const QPoint& pos)
{
    if (fDragIndex < 0)
        return false;
    std::vector<TMeasurement>* list = MeasurementsHere();
    const int k = fDragIndex;
    fDragIndex = -1;
    if (!list || k >= static_cast<int>(list->size()))
        return true;
    TMeasurement& m = (*list)[static_cast<size_t>(k)];
    if (fDragPoint >= 0 && fDragPoint < static_cast<int>(m.Points().size()))
        m.Points()[static_cast<size_t>(fDragPoint)] = ToolPoint(pos);
    if (fCreating) {
        fCreating = false;
        const QPointF d = PictureToView(m.Points()[0]) - PictureToView(m.Points()[1]);
        // Both ends are compared on screen, so the limit is 3 view pixels at any zoom.
        if (std::hypot(d.x(), d.y()) < 3) { // a click draws nothing
            list->erase(list->begin() + k);
            fSelected = -1;
            MeasurementsChanged();
            return true;
        }
        if (m.Kind() == TMeasureKind::Angle) {
            // The drag has set the first arm's end and the corner. The third point starts on the
            // corner and follows the pointer in ToolMove() until the next press.
            m.Points().push_back(m.Points()[1]);
            fAngleOpen = k;
            // Lets Update() find and remove the unfinished angle after fIO.Params has moved on to
            // another picture.
            fAngleKey = {fIO.Params.FileName, fFrame};
        }
    }
    MeasurementsChanged();
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Corners
// ---------------------------------------------------------------------------------------------------

void TImageView::SetImagePlace(int image, int count)
{
    fImagePlace = image;
    fImageCount = count;
    viewport()->update();
}

TCornerTexts TImageView::Corners() const
{
    if (fImage.isNull())
        return {};
    return CornerTextsOf(fIO.Params, fImagePlace, fImageCount);
}

std::optional<TEdgeLetters> TImageView::EdgeLetters() const
{
    if (fImage.isNull())
        return std::nullopt;
    return EdgeLettersOf(fIO.Params.Geometry);
}

// ---------------------------------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------------------------------

QRect TImageView::ViewSelectionRect() const
{
    const QPointF a = PictureToView(fSelection.topLeft());
    // Added up by hand, because QRect::bottomRight() lies one pixel short of the rectangle's real
    // edge.
    const QPointF c = PictureToView(QPointF(fSelection.x() + fSelection.width(), fSelection.y() + fSelection.height()));
    // One pixel less on the right and below, since a rectangle drawn with a 1-pixel pen is that
    // much larger than its size.
    return QRectF(a, c).toAlignedRect().adjusted(0, 0, -1, -1);
}

// Draws from back to front: picture or notice, selection, measurements, overlay, and the hint over
// everything.
void TImageView::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    p.setClipRect(event->rect());
    if (!fImage.isNull()) {
        const QRectF target = PictureRect();
        // Exact comparison works here: the 100 is assigned as such, and Update() sets a nearly
        // square aspect to exactly 1. Drawn at a point, the picture is copied without scaling.
        if (fZoom == 100.0 && fAspect == 1) {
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
        // Black dashes over a white line can be seen on dark and on light pictures.
        p.setPen(QPen(Qt::white, 1));
        p.drawRect(r);
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.drawRect(r);
    }

    // pixelSize() is -1 for a font given in points, so the limit of 11 also covers that case.
    if (!fImage.isNull() && !Measurements().empty())
        DrawMeasurements(
            p, [this](const QPointF& q) { return PictureToView(q); }, std::max(11, font().pixelSize()), 1.5, true);

    if (fOverlay && !fImage.isNull()) {
        PaintOverlay(p);
        PaintCorners(p);
    }

    if (!fHint.isEmpty()) {
        QFont f = font();
        f.setPixelSize(11);
        p.setFont(f);
        const QFontMetrics fm(f);
        QRect box = fm.boundingRect(fHint).adjusted(-4, -2, 4, 2);
        box.moveTopLeft(fHintAt + QPoint(14, 18));
        const QRect area = viewport()->rect().adjusted(2, 2, -2, -2);
        // Right and bottom are corrected before left and top, so a hint larger than the view still
        // shows its beginning.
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
    QStringList lines = OverlayLines();
    // The value under the pointer above the others, so that they stay where they are as it comes
    // and goes.
    if (const QString value = PointerText(); !value.isEmpty())
        lines.prepend(value);
    p.setFont(font());
    const QFontMetrics fm(font());
    const int lineHeight = fm.height();
    // Baseline of the first line, placed so that the last one ends 6 pixels above the bottom: with
    // a height of 600, three lines of 15 and an ascent of 12 it is 600 - 6 - 45 + 12 = 561.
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

namespace {

// Light text on a dark outline, readable on any picture.
void OutlinedText(QPainter& p, const QPoint& at, const QString& text, const QColor& colour)
{
    p.setPen(Qt::black);
    for (const QPoint& d : {QPoint(1, 1), QPoint(-1, -1), QPoint(1, -1), QPoint(-1, 1)})
        p.drawText(at + d, text);
    p.setPen(colour);
    p.drawText(at, text);
}

} // namespace

void TImageView::PaintCorners(QPainter& p)
{
    const QColor colour(255, 251, 200);
    const QFontMetrics fm(font());
    const int lineHeight = fm.height();
    const int w = viewport()->width();
    const int h = viewport()->height();
    const TCornerTexts c = Corners();
    int y = 6 + fm.ascent();
    for (const QString& line : c.TopLeft) {
        OutlinedText(p, QPoint(8, y), line, colour);
        y += lineHeight;
    }
    y = 6 + fm.ascent();
    for (const QString& line : c.TopRight) {
        // Each line is measured by itself, so that all end 8 pixels from the right edge.
        OutlinedText(p, QPoint(w - 8 - fm.horizontalAdvance(line), y), line, colour);
        y += lineHeight;
    }
    y = h - 6 - lineHeight * static_cast<int>(c.BottomRight.size()) + fm.ascent();
    for (const QString& line : c.BottomRight) {
        OutlinedText(p, QPoint(w - 8 - fm.horizontalAdvance(line), y), line, colour);
        y += lineHeight;
    }

    // The orientation letters at the middle of each edge of the picture as far as it is seen.
    const QRectF seen = PictureRect().intersected(QRectF(viewport()->rect()));
    // Placed on the visible part of the picture, so the letters stay in view when it is larger
    // than the view and scrolled.
    if (const std::optional<TEdgeLetters> e = EdgeLetters(); e && !seen.isEmpty()) {
        QFont big = font();
        big.setPixelSize(std::max(14, fm.height() + 2));
        big.setBold(true);
        p.setFont(big);
        const QFontMetrics bm(big);
        const QColor letters(255, 214, 0);
        const double cx = seen.center().x();
        const double cy = seen.center().y();
        const auto place = [&](const QString& text, double x, double yy) {
            const int tw = bm.horizontalAdvance(text);
            // The upper limit is kept from falling below the lower one, which std::clamp requires,
            // when the view is narrower than the text.
            const int left = std::clamp(static_cast<int>(x - tw / 2.0), 2, std::max(2, w - tw - 2));
            const int base = std::clamp(static_cast<int>(yy + bm.ascent() / 2.0), bm.ascent() + 2,
                                        std::max(bm.ascent() + 2, h - 2));
            OutlinedText(p, QPoint(left, base), text, letters);
        };
        place(e->Top, cx, seen.top() + 4 + bm.ascent() / 2.0);
        place(e->Bottom, cx, seen.bottom() - 4 - bm.ascent() / 2.0);
        place(e->Left, seen.left() + 6 + bm.horizontalAdvance(e->Left) / 2.0, cy);
        place(e->Right, seen.right() - 6 - bm.horizontalAdvance(e->Right) / 2.0, cy);
        // The scale bar's label below is measured with the normal font, so that font has to be set
        // again.
        p.setFont(font());
    }

    // A scale bar of a round length in mm, a fifth of the view wide at most, above the bottom-right
    // corner's lines.
    if (fCalibration.InMillimetres()) {
        // With pixels of 0.5 mm at a factor of 2, one mm takes 4 view pixels; in a view 800 wide
        // the bar may then take 160 pixels, so 40 mm is the limit passed on.
        const double pixelsPerMm = ZoomX() / fCalibration.SizeX();
        const double mm = ScaleBarMillimetres(w / 5.0 / pixelsPerMm);
        const int length = static_cast<int>(std::lround(mm * pixelsPerMm));
        // A bar under 10 pixels is left out.
        if (mm > 0 && length >= 10) {
            const int x0 = w - 8 - length;
            const int yb = h - 10 - lineHeight * static_cast<int>(c.BottomRight.size());
            const QString label = QString::number(mm, 'g', 6) + QStringLiteral(" mm")
                + (fCalibration.Qualifier().isEmpty() ? QString() : QLatin1Char(' ') + fCalibration.Qualifier());
            p.setRenderHint(QPainter::Antialiasing, false);
            // The wide black pass comes first and leaves an outline around the thin light one.
            for (const QPen& pen : {QPen(Qt::black, 3), QPen(colour, 1)}) {
                p.setPen(pen);
                p.drawLine(x0, yb, x0 + length, yb);
                p.drawLine(x0, yb - 5, x0, yb);
                p.drawLine(x0 + length, yb - 5, x0 + length, yb);
            }
            OutlinedText(p, QPoint(w - 8 - fm.horizontalAdvance(label), yb - 8), label, colour);
        }
    }
}

namespace {

// Draws the measurement's shape through map, each stroke over its shadow; where its label goes.
template <typename Map>
QPointF DrawMeasurementShape(QPainter& p, const TMeasurement& m, Map map, const QPen& shadow, const QPen& pen)
{
    // At least two points are needed, which DrawMeasurements() checks before the call.
    const std::vector<QPointF>& pts = m.Points();
    const auto stroke = [&](const auto& draw) {
        p.setPen(shadow);
        draw();
        p.setPen(pen);
        draw();
    };
    QPointF labelAt;
    switch (m.Kind()) {
    case TMeasureKind::Distance: {
        const QLineF l(map(pts[0]), map(pts[1]));
        stroke([&] { p.drawLine(l); });
        labelAt = l.p2();
        break;
    }
    case TMeasureKind::Angle: {
        // An unfinished angle may have only two points and is then drawn as a single line; its
        // corner is point 1, where the label goes.
        QPolygonF poly;
        for (const QPointF& q : pts)
            poly << map(q);
        stroke([&] { p.drawPolyline(poly); });
        labelAt = map(pts[1]);
        break;
    }
    case TMeasureKind::Ellipse:
    case TMeasureKind::Rectangle: {
        const QRectF box = m.Box();
        const QRectF r(map(box.topLeft()), map(box.bottomRight()));
        if (m.Kind() == TMeasureKind::Ellipse)
            stroke([&] { p.drawEllipse(r); });
        else
            stroke([&] { p.drawRect(r); });
        labelAt = r.bottomRight();
        break;
    }
    }
    return labelAt;
}

// The handles on the points of the selected measurement.
template <typename Map>
void DrawHandles(QPainter& p, const std::vector<QPointF>& pts, Map map, const QColor& colour)
{
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(colour);
    // Squares of 6 pixels centred on the mapped point, so their size does not change with the
    // zoom.
    for (const QPointF& q : pts)
        p.drawRect(QRectF(map(q) - QPointF(3, 3), QSizeF(6, 6)));
    p.setBrush(Qt::NoBrush);
}

// A measurement's label of one or more lines on a dark box below and right of labelAt, moved to
// the other side of the point where it would leave the area, and kept inside it.
void DrawMeasurementLabel(QPainter& p, const QString& text, QPointF labelAt, const QFontMetrics& fm, int fontPixels,
                          const QRectF& area, const QColor& colour)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    int tw = 0;
    for (const QString& line : lines)
        tw = std::max(tw, fm.horizontalAdvance(line));
    QRectF box(labelAt + QPointF(fontPixels * 0.6, fontPixels * 0.3),
               QSizeF(tw + fontPixels * 0.6, fm.height() * static_cast<double>(lines.size()) + fontPixels * 0.3));
    // With the area ending at 800, the point at x = 780 and 12-pixel text, the box would start at
    // 787.2; if it does not fit, its right edge goes to 772.8 instead.
    if (box.right() > area.right())
        box.moveRight(std::max(area.left(), labelAt.x() - fontPixels * 0.6));
    if (box.bottom() > area.bottom())
        box.moveBottom(std::max(area.top() + box.height(), labelAt.y() - fontPixels * 0.3));
    // Left and top are checked last, so that the start of the text stays visible when the box is
    // larger than the area.
    if (box.left() < area.left())
        box.moveLeft(area.left());
    if (box.top() < area.top())
        box.moveTop(area.top());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawRect(box);
    p.setBrush(Qt::NoBrush);
    p.setPen(colour);
    double y = box.top() + fontPixels * 0.15 + fm.ascent();
    for (const QString& line : lines) {
        p.drawText(QPointF(box.left() + fontPixels * 0.3, y), line);
        y += fm.height();
    }
}

} // namespace

// Draws the current measurements onto the view or into the saved picture. The map turns picture
// points into the target's: PictureToView() for the view, the points unchanged for the buffer. As
// a template defined here, it can be used only from this source.
template <typename Map>
void TImageView::DrawMeasurements(QPainter& p, Map map, int fontPixels, double lineWidth, bool handles)
{
    const std::vector<TMeasurement>& list = Measurements();
    if (list.empty())
        return;
    // Taken before drawing starts, as making the labels may read the file for its values.
    const std::vector<QString>& labels = Labels();
    // Font, pens and hints are changed below; restoring them keeps the caller's later drawing
    // unaffected.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QFont f = font();
    f.setPixelSize(fontPixels);
    p.setFont(f);
    const QFontMetrics fm(f);
    // The painter's whole window, that is the viewport or the picture being burnt, which bounds
    // the labels.
    const QRectF area = p.window();
    for (size_t i = 0; i < list.size(); ++i) {
        const TMeasurement& m = list[i];
        if (m.Points().size() < 2)
            continue;
        // Without handles nothing counts as selected, so the highlight does not get into the saved
        // picture.
        const bool selected = handles && static_cast<int>(i) == fSelected;
        const QColor colour = selected ? QColor(120, 230, 255) : QColor(255, 214, 0);
        p.setBrush(Qt::NoBrush);
        // The shadow is 2 wider than the line and so shows by 1 on each side.
        const QPointF labelAt = DrawMeasurementShape(p, m, map, QPen(QColor(0, 0, 0, 160), lineWidth + 2),
                                                     QPen(colour, lineWidth));
        if (selected)
            DrawHandles(p, m.Points(), map, colour);
        const QString text = i < labels.size() ? labels[i] : QString();
        if (!text.isEmpty())
            DrawMeasurementLabel(p, text, labelAt, fm, fontPixels, area, colour);
    }
    p.restore();
}

} // namespace calyxa

// The image view on its own, with the mouse and the wheel as a user moves them: the picture centred
// at full size, 24-bit colour, scrolling, zooming about a point, unfiltered drawing while the user
// zooms, the selection rectangle, the hints, what stays when the next file is shown, and which
// pictures the window and the inversion carry to.
#include "ImageShowing.h"
#include "QtTestMain.h"
#include "ScanTree.h"
#include "TImageView.h"
#include "TestPictures.h"
#include "TMeasurement.h"

#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace calyxa {

namespace fs = std::filesystem;
using test::ColourFile;
using test::Grey;
using test::Grey16File;
using test::GreyAt;
using test::GreyFile;
using test::ScanTree;
using test::StripesFile;

namespace {

std::string TestFileBytes(const char* rel)
{
    std::ifstream in(fs::path(CALYXA_TESTDATA) / "dicom" / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The picture a view that has never had a window or an inversion shows for the file.
QImage ReadersPicture(const fs::path& file)
{
    TImageView fresh;
    fresh.resize(200, 200);
    ShowFileInView(fresh, file);
    return fresh.DisplayImage().copy();
}

} // namespace

class TImageViewTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScanTree> fTree;
    std::unique_ptr<TImageView> fView;
    std::vector<fs::path> fFiles;
    int fShown = -1;
    bool fAllShown = true; // every file shown so far gave its picture

    void Show(int k)
    {
        const TShowOutcome outcome = ShowFileInView(*fView, fFiles[static_cast<size_t>(k)]);
        fAllShown = fAllShown && outcome.Shown;
        fShown = k;
    }

    // Writes the files into a new tree, shows a view of 800 x 600 and the first file in it: at
    // 100 % as the user chose it, or at the zoom a picture opens with.
    void OpenSeries(const std::vector<std::string>& files, bool fullSize = true)
    {
        fTree = std::make_unique<ScanTree>();
        fFiles.clear();
        for (size_t i = 0; i < files.size(); ++i)
            fFiles.push_back(fTree->Write("series/img" + std::to_string(i) + ".dcm", files[i]));
        fView = std::make_unique<TImageView>();
        fView->resize(800, 600);
        fView->show();
        if (!QTest::qWaitForWindowExposed(fView.get()))
            qWarning("view not exposed");
        if (fullSize)
            fView->SetZoom(100);
        Show(0);
    }

    void OpenGreySeries(int count, QSize size, bool fullSize = true)
    {
        std::vector<std::string> files;
        for (int i = 0; i < count; ++i)
            files.push_back(GreyFile(size.width(), size.height(), i));
        OpenSeries(files, fullSize);
    }

    // The next file, as the window's Next button shows it.
    void Next() { Show(fShown + 1); }

    void Wheel(QWidget* w, const QPoint& pos, int delta, Qt::KeyboardModifiers mods)
    {
        QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(w, &e);
    }

    QImage Grab() const { return fView->viewport()->grab().toImage(); }

private slots:
    void init()
    {
        fShown = -1;
        fAllShown = true;
    }

    void cleanup()
    {
        fView.reset();
        fTree.reset();
    }

    void smallPictureOpensFittedLargeAtFullSize()
    {
        // A picture smaller than the view opens fitted to it, centred, without scroll bars; one
        // larger than the view at 100 %; F fits that too, and the pictures after it.
        OpenGreySeries(2, {64, 48}, false);
        TImageView* v = fView.get();
        const QSize room = v->viewport()->size();
        const double fit = std::floor(std::min(room.width() / 64.0, room.height() / 48.0) * 100000) / 1000;
        QCOMPARE(v->Zoom(), fit);
        QVERIFY(!v->horizontalScrollBar()->isVisible() && !v->verticalScrollBar()->isVisible());
        const QRectF r = v->PictureRect();
        QVERIFY(std::abs(r.center().x() - room.width() / 2.0) <= 1
                && std::abs(r.center().y() - room.height() / 2.0) <= 1);
        QVERIFY(r.width() <= room.width() && r.height() <= room.height());
        QVERIFY(r.width() >= room.width() - 1 || r.height() >= room.height() - 1);

        OpenSeries({GreyFile(1500, 1200, 0), GreyFile(1500, 1200, 1)}, false);
        v = fView.get();
        QCOMPARE(v->Zoom(), 100.0);
        v->FitToWindow();
        QTRY_VERIFY(!v->horizontalScrollBar()->isVisible() && !v->verticalScrollBar()->isVisible());
        const double fitted = v->Zoom();
        QVERIFY(fitted < 100.0);
        QVERIFY(v->PictureRect().width() <= v->viewport()->width()
                && v->PictureRect().height() <= v->viewport()->height());
        Next();
        QCOMPARE(v->Zoom(), fitted);
        // A zoom the user chooses ends the fitting.
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
        QVERIFY(v->Zoom() > fitted);
    }

    void smallPictureCentredAtFullSize()
    {
        OpenGreySeries(2, {64, 48});
        TImageView* v = fView.get();
        QCOMPARE(v->Zoom(), 100.0);
        const QSize vp = v->viewport()->size();
        QCOMPARE(v->PictureRect(), QRectF((vp.width() - 64) / 2, (vp.height() - 48) / 2, 64, 48));
        QVERIFY(!v->horizontalScrollBar()->isVisible());
        QVERIFY(!v->verticalScrollBar()->isVisible());
        QCOMPARE(v->frameShape(), QFrame::NoFrame);
        QVERIFY(!v->DrawsFiltered());

        const QImage shot = Grab();
        const QPoint o = v->PictureRect().topLeft().toPoint();
        for (const QPoint p : {QPoint(0, 0), QPoint(1, 0), QPoint(5, 7), QPoint(63, 47), QPoint(30, 20)})
            QCOMPARE(shot.pixel(o + p), Grey(GreyAt(p.x(), p.y(), 0)));
        QCOMPARE(shot.pixel(0, 0), qRgb(0, 0, 0)); // black around the picture
        QCOMPARE(shot.pixel(vp.width() - 1, vp.height() - 1), qRgb(0, 0, 0));
    }

    void picturesShowAs24BitColour()
    {
        OpenSeries({ColourFile(40, 20), Grey16File(32, 16, 3)});
        TImageView* v = fView.get();
        QCOMPARE(v->IEBitmap().PixelFormat(), TIEPixelFormat::ie24RGB);
        const QImage& colour = v->DisplayImage();
        QCOMPARE(colour.pixel(2, 2), qRgb(255, 0, 0));
        QCOMPARE(colour.pixel(30, 2), qRgb(0, 255, 0));
        QCOMPARE(colour.pixel(2, 15), qRgb(0, 0, 255));
        QCOMPARE(colour.pixel(30, 15), qRgb(255, 255, 255));
        const QImage shot = Grab();
        QCOMPARE(shot.pixel(v->PictureRect().topLeft().toPoint() + QPoint(2, 2)), qRgb(255, 0, 0));

        // 16-bit grey: three equal channels of the high byte.
        Next();
        QCOMPARE(v->IEBitmap().PixelFormat(), TIEPixelFormat::ie24RGB);
        QCOMPARE(v->DisplayImage().size(), QSize(32, 16));
        QCOMPARE(v->DisplayImage().pixel(9, 4), Grey(GreyAt(9, 4, 3)));

        // A buffer put in another format is converted in place when the view takes it.
        TIEBitmap& b = v->IEBitmap();
        b.Allocate(3, 2, TIEPixelFormat::ie8g);
        b.Scanline(1)[2] = 200;
        v->Update();
        QCOMPARE(b.PixelFormat(), TIEPixelFormat::ie24RGB);
        QCOMPARE(v->DisplayImage().pixel(2, 1), Grey(200));
        QCOMPARE(v->DisplayImage().pixel(0, 0), Grey(0));
    }

    void largePictureScrollsFromItsCentre()
    {
        OpenGreySeries(2, {1500, 1200});
        TImageView* v = fView.get();
        QTRY_VERIFY(v->horizontalScrollBar()->isVisible() && v->verticalScrollBar()->isVisible());
        const QSize vp = v->viewport()->size();
        QCOMPARE(v->horizontalScrollBar()->maximum(), 1500 - vp.width());
        QCOMPARE(v->verticalScrollBar()->maximum(), 1200 - vp.height());
        // The centre of the picture is at the centre of the view.
        const QPointF c = v->ViewToPicture(QPointF(vp.width() / 2.0, vp.height() / 2.0));
        QVERIFY2(std::abs(c.x() - 750) <= 1 && std::abs(c.y() - 600) <= 1,
                 qPrintable(QStringLiteral("%1,%2").arg(c.x()).arg(c.y())));

        // A picture of the same size keeps the place the user looks at.
        v->SetViewXY(10, 20);
        Next();
        QCOMPARE(fShown, 1);
        QCOMPARE(v->ViewX(), 10);
        QCOMPARE(v->ViewY(), 20);
    }

    void clickZoomsCentredOnThePoint()
    {
        OpenGreySeries(2, {1500, 1200});
        TImageView* v = fView.get();
        QTRY_VERIFY(v->horizontalScrollBar()->isVisible());
        QWidget* vp = v->viewport();
        const QPoint at(vp->width() / 3, vp->height() / 4);
        const QPointF picked = v->ViewToPicture(at);

        QTest::mouseClick(vp, Qt::LeftButton, {}, at);
        QCOMPARE(v->Zoom(), 150.0);
        QCOMPARE(v->HintText(), QStringLiteral("Zoom 150%"));
        // Drawn unfiltered while the user zooms, filtered once that ends.
        QVERIFY(v->Interacting());
        QVERIFY(!v->DrawsFiltered());
        QTRY_VERIFY(v->DrawsFiltered());
        QTRY_VERIFY(v->HintText().isEmpty());
        const QPointF centre = v->ViewToPicture(QPointF(vp->width() / 2.0, vp->height() / 2.0));
        QVERIFY2(std::abs(centre.x() - picked.x()) <= 1.5 && std::abs(centre.y() - picked.y()) <= 1.5,
                 qPrintable(
                     QStringLiteral("%1,%2 vs %3,%4").arg(centre.x()).arg(centre.y()).arg(picked.x()).arg(picked.y())));

        // A right click zooms out, again about the point clicked.
        const QPoint at2(vp->width() / 2 + 40, vp->height() / 2 - 30);
        const QPointF picked2 = v->ViewToPicture(at2);
        QTest::mouseClick(vp, Qt::RightButton, {}, at2);
        QCOMPARE(v->Zoom(), 100.0);
        const QPointF centre2 = v->ViewToPicture(QPointF(vp->width() / 2.0, vp->height() / 2.0));
        QVERIFY(std::abs(centre2.x() - picked2.x()) <= 1.5 && std::abs(centre2.y() - picked2.y()) <= 1.5);
        QTest::mouseClick(vp, Qt::RightButton, {}, at2);
        QVERIFY(v->Zoom() < 100.0);

        // The zoom the user chose stays for the next file.
        const double chosen = v->Zoom();
        Next();
        QCOMPARE(fShown, 1);
        QCOMPARE(v->Zoom(), chosen);
        QVERIFY(fAllShown);
    }

    void smallPictureZoomedPastTheViewGetsScrollBars()
    {
        OpenSeries({StripesFile(300, 250), StripesFile(300, 250)});
        TImageView* v = fView.get();
        QWidget* vp = v->viewport();
        QVERIFY(!v->horizontalScrollBar()->isVisible());
        for (int i = 0; i < 4; ++i) // 150, 200, 300, 400 %
            QTest::mouseClick(vp, Qt::LeftButton, {}, v->PictureToView(QPointF(120, 140)).toPoint());
        QCOMPARE(v->Zoom(), 400.0);
        QTRY_VERIFY(v->horizontalScrollBar()->isVisible() && v->verticalScrollBar()->isVisible());
        QCOMPARE(v->horizontalScrollBar()->maximum(), 1200 - vp->width());
        QCOMPARE(v->verticalScrollBar()->maximum(), 1000 - vp->height());
        // The scroll bars took room from the view; the point clicked is still at its centre.
        const QPointF centre = v->ViewToPicture(QPointF(vp->width() / 2.0, vp->height() / 2.0));
        QVERIFY2(std::abs(centre.x() - 120) <= 1.5 && std::abs(centre.y() - 140) <= 1.5,
                 qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));

        // A zoomed picture is drawn unfiltered while the user zooms (black and white blocks) and
        // filtered once that ends (grey ramps between the columns).
        const auto greys = [&] {
            const QImage shot = Grab();
            const QPoint p = v->PictureToView(QPointF(110, 130)).toPoint();
            int n = 0;
            for (int x = 0; x < 24; ++x) {
                const int g = qGray(shot.pixel(p + QPoint(x, 0)));
                n += g > 5 && g < 250 ? 1 : 0;
            }
            return n;
        };
        QTest::mouseClick(vp, Qt::LeftButton, {}, v->PictureToView(QPointF(120, 140)).toPoint());
        QCOMPARE(v->Zoom(), 600.0);
        QVERIFY(!v->DrawsFiltered());
        const int blocky = greys();
        QTRY_VERIFY(v->DrawsFiltered());
        const int smooth = greys();
        QVERIFY2(blocky == 0 && smooth >= 12, qPrintable(QStringLiteral("%1 %2").arg(blocky).arg(smooth)));
    }

    void ctrlWheelZoomsAboutThePointer()
    {
        OpenGreySeries(2, {1500, 1200});
        TImageView* v = fView.get();
        QTRY_VERIFY(v->horizontalScrollBar()->isVisible());
        QWidget* vp = v->viewport();
        // Near the centre, so that no step runs into the end of the scroll range.
        const QPoint at(vp->width() / 2 + 30, vp->height() / 2 + 10);
        const QPointF under = v->ViewToPicture(at);
        Wheel(vp, at, 120, Qt::ControlModifier);
        QCOMPARE(v->Zoom(), 150.0);
        QPointF now = v->ViewToPicture(at);
        QVERIFY(std::abs(now.x() - under.x()) <= 1 && std::abs(now.y() - under.y()) <= 1);
        Wheel(vp, at, -240, Qt::ControlModifier);
        QCOMPARE(v->Zoom(), 66.666667);
        // Half notches add up.
        Wheel(vp, at, 60, Qt::ControlModifier);
        QVERIFY(v->Zoom() < 67);
        Wheel(vp, at, 60, Qt::ControlModifier);
        QCOMPARE(v->Zoom(), 100.0);
        now = v->ViewToPicture(at);
        QVERIFY2(std::abs(now.x() - under.x()) <= 1 && std::abs(now.y() - under.y()) <= 1,
                 qPrintable(QStringLiteral("%1,%2 vs %3,%4").arg(now.x()).arg(now.y()).arg(under.x()).arg(under.y())));

        // Without Ctrl the wheel scrolls.
        const int y = v->ViewY();
        Wheel(vp, at, -120, Qt::NoModifier);
        QCOMPARE(v->Zoom(), 100.0);
        QVERIFY(v->ViewY() > y);
        QVERIFY(v->Interacting());
    }

    void dragDrawsASelection()
    {
        OpenGreySeries(2, {200, 150});
        TImageView* v = fView.get();
        QWidget* vp = v->viewport();
        const QPoint a = v->PictureToView(QPointF(20, 30)).toPoint();
        const QPoint b = v->PictureToView(QPointF(120, 80)).toPoint();
        QTest::mousePress(vp, Qt::LeftButton, {}, a);
        QTest::mouseMove(vp, (a + b) / 2);
        QTest::mouseMove(vp, b);
        QCOMPARE(v->SelectedRect(), QRect(20, 30, 100, 50));
        QCOMPARE(v->HintText(), QStringLiteral("100 x 50"));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, b);
        QCOMPARE(v->Zoom(), 100.0); // a drag does not zoom
        QCOMPARE(v->SelectedRect(), QRect(20, 30, 100, 50));
        QTRY_VERIFY(v->HintText().isEmpty());

        // The rectangle is drawn: its outline differs from the picture below it.
        const QImage shot = Grab();
        const QImage plain = v->DisplayImage();
        const QPoint o = v->PictureRect().topLeft().toPoint();
        int changed = 0;
        for (int x = 30; x < 110; ++x)
            changed += shot.pixel(o + QPoint(x, 30)) != plain.pixel(x, 30) ? 1 : 0;
        QVERIFY2(changed > 20, qPrintable(QString::number(changed)));

        // Dragged up and left, and beyond the picture: clamped to it.
        QTest::mousePress(vp, Qt::LeftButton, {}, b);
        QTest::mouseMove(vp, QPoint(1, 1));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(v->SelectedRect(), QRect(0, 0, 120, 80));
        // A click (no drag) zooms and lets the selection go; a new picture does too.
        QTest::mouseClick(vp, Qt::LeftButton, {}, a);
        QVERIFY(v->SelectedRect().isEmpty());
        QTest::mousePress(vp, Qt::LeftButton, {}, a);
        QTest::mouseMove(vp, a + QPoint(30, 30));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, a + QPoint(30, 30));
        QVERIFY(!v->SelectedRect().isEmpty());
        Next();
        QVERIFY(v->SelectedRect().isEmpty());
    }

    void movingTheMouseScrollsALargePicture()
    {
        OpenGreySeries(2, {1500, 1200});
        TImageView* v = fView.get();
        QTRY_VERIFY(v->horizontalScrollBar()->isVisible());
        QWidget* vp = v->viewport();
        const int w = vp->width();
        const int h = vp->height();
        const int x0 = v->ViewX();
        const int y0 = v->ViewY();
        QTest::mouseMove(vp, QPoint(w / 2, h / 2));
        QCOMPARE(v->ViewX(), x0); // the first move only sets where the pointer is
        QTest::mouseMove(vp, QPoint(w / 2 + 20, h / 2));
        QVERIFY(v->ViewX() > x0);
        QCOMPARE(v->ViewY(), y0);
        QVERIFY(v->Interacting());
        // Reaching the view's edge brings the picture's edge.
        QTest::mouseMove(vp, QPoint(w - 1, h - 1));
        QCOMPARE(v->ViewX(), v->horizontalScrollBar()->maximum());
        QCOMPARE(v->ViewY(), v->verticalScrollBar()->maximum());
        QTest::mouseMove(vp, QPoint(w / 2, h / 2));
        QTest::mouseMove(vp, QPoint(1, 1)); // (QTest takes (0, 0) for the widget's centre)
        QCOMPARE(v->ViewX(), 0);
        QCOMPARE(v->ViewY(), 0);
        QTRY_VERIFY(!v->Interacting());

        // A picture smaller than the view does not move.
        while (v->PictureRect().width() >= w || v->PictureRect().height() >= h)
            QTest::mouseClick(vp, Qt::RightButton, {}, QPoint(w / 2, h / 2));
        QTRY_VERIFY(!v->horizontalScrollBar()->isVisible());
        const QRectF r = v->PictureRect();
        QTest::mouseMove(vp, QPoint(w / 3, h / 3));
        QTest::mouseMove(vp, QPoint(w - 2, h - 2));
        QCOMPARE(v->PictureRect(), r);
    }

    // After a window and I on a CT, a colour picture shows as the reader maps it (not inverted, and
    // I does nothing on it) while the window and the inversion wait; the next CT takes both; an MR
    // drops both and shows as the reader maps it.
    void windowAndInvertStayWithThePicturesTheyFit()
    {
        OpenSeries({TestFileBytes("real/CT_small.dcm"), TestFileBytes("real/SC_rgb_rle.dcm"),
                    TestFileBytes("generated/CT_small_rle.dcm"), TestFileBytes("real/MR_small.dcm")});
        TImageView* v = fView.get();
        QVERIFY(v->SetWindow({40, 400}));
        v->ToggleInvert();
        QVERIFY(v->InvertShown());
        QCOMPARE(v->OverlayLines().mid(0, 2), (QStringList{QStringLiteral("C 40  W 400"), QStringLiteral("Inverted")}));

        Next(); // the colour picture
        QVERIFY(!v->Windowed());
        QVERIFY(!v->InvertShown());
        QVERIFY(!v->OverlayLines().contains(QStringLiteral("Inverted")));
        const QImage colour = ReadersPicture(fFiles[1]);
        QCOMPARE(v->DisplayImage(), colour);
        v->ToggleInvert();
        QCOMPARE(v->DisplayImage(), colour);
        QVERIFY(!v->ApplyPreset(3));

        Next(); // a CT again
        QVERIFY(v->Windowed());
        QCOMPARE(v->Window(), (TVOIWindow{40, 400}));
        QVERIFY(v->InvertShown());
        QCOMPARE(v->Samples().RescaledAt(30, 90), 28.0); // pydicom
        QCOMPARE(qGreen(v->DisplayImage().pixel(30, 90)), 255 - LinearVOIByte(28, {40, 400}));

        Next(); // an MR: another modality
        QVERIFY(!v->Windowed());
        QVERIFY(!v->Inverted());
        QCOMPARE(v->DisplayImage(), ReadersPicture(fFiles[3]));
        // No window of the viewer's and no inversion: the overlay names the file's own window,
        // which the reader drew with.
        QCOMPARE(v->OverlayLines(), (QStringList{QStringLiteral("C 600  W 1600"), QStringLiteral("100%")}));
        QVERIFY(fAllShown);
    }

    // The C / W tip follows a window drag and goes when the drag ends, with the release or, when the
    // release went elsewhere, with the next move without the button; the window stays as dragged.
    void windowTipGoesWhenTheDragEnds()
    {
        OpenGreySeries(2, {200, 150});
        TImageView* v = fView.get();
        QWidget* vp = v->viewport();
        const QPoint c = vp->rect().center();
        for (const bool releaseSeen : {true, false}) {
            QTest::mousePress(vp, Qt::MiddleButton, {}, c);
            QMouseEvent move(QEvent::MouseMove, c + QPoint(40, 10), vp->mapToGlobal(c + QPoint(40, 10)), Qt::NoButton,
                             Qt::MiddleButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &move);
            QVERIFY(v->HintText().startsWith(QStringLiteral("C ")));
            const TVOIWindow dragged = v->Window();
            if (releaseSeen) {
                QTest::mouseRelease(vp, Qt::MiddleButton, {}, c + QPoint(40, 10));
            } else {
                QMouseEvent free(QEvent::MouseMove, c + QPoint(60, 10), vp->mapToGlobal(c + QPoint(60, 10)),
                                 Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(vp, &free);
            }
            QVERIFY(v->HintText().isEmpty());
            QCOMPARE(v->Window(), dragged);
            QVERIFY(v->Windowed());
        }
    }

    // The value under the pointer on grey and colour pictures, a tool on pixels twice as tall as
    // wide, and a picture that failed to open, which takes no measurement and has no value.
    void valuesAndToolsOnEveryKindOfPicture()
    {
        std::vector<uint8_t> px(40 * 20);
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = static_cast<uint8_t>(i % 200);
        test::DataSetBuilder tall;
        tall.Meta(test::kPicturesSyntax).Image(20, 40, 8).Text(0x0028, 0x0030, "DS", "1.0\\0.5").Pixels8(px);
        OpenSeries({GreyFile(64, 48, 0), ColourFile(40, 20), test::Bytes(tall), "not a DICOM file at all"});
        TImageView* v = fView.get();
        QWidget* vp = v->viewport();
        const auto hover = [&](const QPoint& at) {
            QMouseEvent e(QEvent::MouseMove, at, vp->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &e);
        };
        hover(v->PictureToView(QPointF(5.25, 7.25)).toPoint());
        QCOMPARE(v->PointerPixel(), std::optional(QPoint(5, 7)));
        QCOMPARE(v->PointerText(), QStringLiteral("5, 7: %1").arg(GreyAt(5, 7, 0)));
        hover(QPoint(2, 2)); // beside the picture
        QCOMPARE(v->PointerText(), QString());

        Next(); // colour
        v->SetPointerPixel(QPoint(3, 4));
        const QRgb c = v->DisplayImage().pixel(3, 4);
        QCOMPARE(v->PointerText(), QStringLiteral("3, 4: R %1 G %2 B %3").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)));

        Next(); // rows 1.0 mm apart, columns 0.5 mm: shown twice as tall as wide
        QCOMPARE(v->PictureRect().size(), QSizeF(40, 40));
        QVERIFY(v->DrawsFiltered() || v->Interacting());
        v->SetTool(TMeasureKind::Distance);
        const QPoint a = v->PictureToView(QPointF(0, 0)).toPoint();
        const QPoint b = v->PictureToView(QPointF(10, 10)).toPoint();
        QTest::mousePress(vp, Qt::LeftButton, {}, a);
        QMouseEvent move(QEvent::MouseMove, b, vp->mapToGlobal(b), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, b);
        QCOMPARE(v->Measurements().size(), size_t{1});
        QCOMPARE(v->MeasurementLines().value(0), QStringLiteral("distance\t11.2 mm")); // hypot(5, 10)
        QCOMPARE(v->Zoom(), 100.0);                                                    // the tool's drag is no click

        Next(); // not a picture
        QVERIFY(!v->Notice().isEmpty());
        QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(vp, QPoint(200, 200));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(200, 200));
        v->AddMeasurement(TMeasurement(TMeasureKind::Ellipse, {{0, 0}, {5, 5}}));
        QVERIFY(v->Measurements().empty());
        QVERIFY(v->MeasurementLines().isEmpty());
        QVERIFY(v->PointerText().isEmpty());
        QVERIFY(v->Corners().TopLeft.isEmpty());
        QVERIFY(!v->EdgeLetters());
        v->DeleteMeasurement();
        v->DeleteAllMeasurements();
        v->CopyMeasurements();
        v->FitToWindow();
        QVERIFY(!Grab().isNull());
    }
};

static test::RegisterSuite<TImageViewTest> registered;

} // namespace calyxa

#include "TImageViewTest.moc"

// The picture as radiologists read it, driven through the real main window offscreen: window and
// level by mouse drag and by preset keys, the window kept while stepping and dropped on another
// folder, the frames of a multi-frame file by key, wheel and play, the overlay, and the saved JPEG of
// a windowed frame.
#include "CalyxaApplication.h"
#include "MainUnit.h"
#include "QtTestMain.h"
#include "ScanTree.h"
#include "TestPictures.h"
#include "TFileStream.h"
#include "TImageView.h"
#include "TJPEGReader.h"
#include "TStringGrid.h"
#include "TThumbGrid.h"
#include "VOIWindow.h"
#include "WaitShown.h"

#include <QClipboard>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace calyxa {

namespace fs = std::filesystem;
using test::ScanTree;

namespace {

std::string FileBytes(const char* rel)
{
    std::ifstream in(fs::path(CALYXA_TESTDATA) / "dicom" / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int GreyOf(const QImage& image, int x, int y) { return qGreen(image.pixel(x, y)); }

} // namespace

class TWindowLevelTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm1> fForm;
    std::unique_ptr<ScanTree> fTree;
    QStringList fExceptions;

    // Writes the files (test data names) into folders of a new tree, opens the window, scans the tree
    // and picks the row of `folder`: its first file is shown.
    TForm1& OpenFolders(const std::vector<std::pair<std::string, const char*>>& files, const std::string& folder,
                        std::vector<std::string> arguments = {})
    {
        std::vector<std::pair<std::string, std::string>> made;
        for (const auto& [rel, source] : files)
            made.emplace_back(rel, FileBytes(source));
        return OpenMadeFolders(made, folder, std::move(arguments));
    }

    // The same with files made by the test.
    TForm1& OpenMadeFolders(const std::vector<std::pair<std::string, std::string>>& files, const std::string& folder,
                            std::vector<std::string> arguments = {})
    {
        fTree = std::make_unique<ScanTree>();
        for (const auto& [rel, bytes] : files)
            fTree->Write(rel, bytes);
        fForm = std::make_unique<TForm1>(std::move(arguments));
        fForm->BrowseForFolder = [this](const QString&, const fs::path&, bool) { return fTree->Root(); };
        fForm->ShowMessage = [](const QString&) {};
        fForm->show();
        if (!QTest::qWaitForWindowExposed(fForm.get()))
            qWarning("window not exposed");
        QTest::mouseClick(fForm->BitBtn1, Qt::LeftButton);
        PickFolder(folder);
        return *fForm;
    }

    void PickFolder(const std::string& folder)
    {
        TStringGrid* g = fForm->StringGrid1;
        const auto& folders = FolderScan.FolderList();
        for (int r = 0; r < g->rowCount() && static_cast<size_t>(r) < folders.size(); ++r) {
            if (fs::path(folders[static_cast<size_t>(r)]).lexically_normal()
                == (fTree->Root() / folder).lexically_normal()) {
                QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(r, 0)).center());
                if (!test::WaitShown(*fForm))
                    qWarning("folder %s: no picture shown", folder.c_str());
                return;
            }
        }
        qWarning("folder %s not listed", folder.c_str());
    }

    // A key, and the picture it asks for once read.
    void Key(int key)
    {
        QTest::keyClick(fForm.get(), static_cast<Qt::Key>(key));
        if (!test::WaitShown(*fForm))
            qWarning("no picture shown after the key");
    }

    // A drag with the middle button (or Shift and the left button) over the image view.
    void WindowDrag(const QPoint& from, const QPoint& to, bool shiftLeft = false)
    {
        QWidget* vp = fForm->ImageView1->viewport();
        const Qt::MouseButton b = shiftLeft ? Qt::LeftButton : Qt::MiddleButton;
        const Qt::KeyboardModifiers m = shiftLeft ? Qt::ShiftModifier : Qt::NoModifier;
        QTest::mousePress(vp, b, m, from);
        QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, b, m);
        QApplication::sendEvent(vp, &move);
        QTest::mouseRelease(vp, b, m, to);
    }

    const QImage& Shown() const { return fForm->ImageView1->DisplayImage(); }

private slots:
    void init()
    {
        fExceptions.clear();
        CalyxaApplication::ShowException = [this](const QString& m) { fExceptions << m; };
    }

    void cleanup()
    {
        fForm.reset();
        fTree.reset();
        CalyxaApplication::ShowException = &CalyxaApplication::ShowExceptionBox;
    }

    void presetsOnACTSlice()
    {
        TForm1& f = OpenFolders({{"ct/a.dcm", "real/CT_small.dcm"}, {"ct/b.dcm", "real/MR_small.dcm"}}, "ct");
        TImageView* v = f.ImageView1;
        const QImage reader = Shown().copy();
        QVERIFY(!v->Windowed());
        QVERIFY(v->OverlayLines().join(' ').indexOf(QLatin1String("C ")) < 0);

        // Soft tissue, 40 / 400. The values (pydicom) of a few pixels and their display bytes, worked
        // by hand from the linear function: -849 and 904 lie outside the window.
        Key(Qt::Key_3);
        QVERIFY(v->Windowed());
        QCOMPARE(v->Window(), (TVOIWindow{40, 400}));
        struct Px {
            int x, y, value, grey;
        } const px[] = {{0, 0, -849, 0}, {64, 64, 904, 255}, {30, 90, 28, 120}, {100, 20, -53, 68}, {10, 120, -82, 50}};
        for (const Px& p : px) {
            QCOMPARE(v->Samples().RescaledAt(p.x, p.y), double(p.value));
            QCOMPARE(GreyOf(Shown(), p.x, p.y), p.grey);
        }
        // The buffer a save writes holds the same picture.
        QCOMPARE(v->IEBitmap().Scanline(90)[3 * 30 + 1], 120);
        QVERIFY(v->OverlayLines().contains(QStringLiteral("C 40  W 400")));

        // Lung, bone, brain, and I inverts.
        Key(Qt::Key_4);
        QCOMPARE(v->Window(), (TVOIWindow{-600, 1500}));
        QCOMPARE(GreyOf(Shown(), 30, 90), LinearVOIByte(28, {-600, 1500}));
        Key(Qt::Key_5);
        QCOMPARE(v->Window(), (TVOIWindow{400, 1800}));
        Key(Qt::Key_6);
        QCOMPARE(v->Window(), (TVOIWindow{40, 80}));
        Key(Qt::Key_I);
        QCOMPARE(GreyOf(Shown(), 30, 90), 255 - LinearVOIByte(28, {40, 80}));
        Key(Qt::Key_I);
        QCOMPARE(GreyOf(Shown(), 30, 90), LinearVOIByte(28, {40, 80}));

        // 2: the full range, -896 .. 1167 (stored 128 .. 2191, intercept -1024).
        Key(Qt::Key_2);
        QCOMPARE(v->Window(), (TVOIWindow{(-896 + 1167 + 1) / 2.0, 1167 + 896 + 1}));
        // 1: the file has no window of its own, so the full range too.
        Key(Qt::Key_1);
        QCOMPARE(v->Window(), (TVOIWindow{(-896 + 1167 + 1) / 2.0, 1167 + 896 + 1}));

        // 0: the reader's own picture again, exactly.
        Key(Qt::Key_0);
        QVERIFY(!v->Windowed());
        QCOMPARE(Shown(), reader);
        QVERIFY(fExceptions.isEmpty());
    }

    void fileWindowOfAnMR()
    {
        TForm1& f = OpenFolders({{"mr/a.dcm", "real/MR_small.dcm"}, {"mr/b.dcm", "real/CT_small.dcm"}}, "mr");
        Key(Qt::Key_1);
        QCOMPARE(f.ImageView1->Window(), (TVOIWindow{600, 1600}));
    }

    // The overlay names the window the reader drew with; keys 7 to 9 choose the file's other windows.
    void fileWindowsInTheOverlayAndOnKeys()
    {
        TForm1& f = OpenFolders({{"w/a.dcm", "generated/window_exact_tiny.dcm"}, {"w/b.dcm", "real/MR_small.dcm"}},
                                "w");
        TImageView* v = f.ImageView1;
        QVERIFY(!v->Windowed());
        QVERIFY(v->OverlayLines().contains(QStringLiteral("C 4  W 9")));
        Key(Qt::Key_7);
        QCOMPARE(v->Window(), (TVOIWindow{100, 50}));
        QVERIFY(v->OverlayLines().contains(QStringLiteral("C 100  W 50")));
        Key(Qt::Key_8); // no third window: nothing changes
        QCOMPARE(v->Window(), (TVOIWindow{100, 50}));
        Key(Qt::Key_1);
        QCOMPARE(v->Window(), (TVOIWindow{4, 9}));
        QVERIFY(fExceptions.isEmpty());
    }

    void dragChangesWidthAndCentreAlikeAtEveryZoom()
    {
        TForm1& f = OpenFolders({{"ct/a.dcm", "real/CT_small.dcm"}, {"ct/b.dcm", "real/MR_small.dcm"}}, "ct");
        TImageView* v = f.ImageView1;
        const double units = DragUnitsPerPixel(-896, 1167);
        for (const double zoom : {100.0, 250.0, 50.0}) {
            v->SetZoom(zoom);
            Key(Qt::Key_3);
            const QPoint c = v->viewport()->rect().center();
            WindowDrag(c, c + QPoint(100, 0));
            QCOMPARE(v->Window().Width, 400 + std::round(100 * units));
            QCOMPARE(v->Window().Center, 40.0);
            Key(Qt::Key_3);
            WindowDrag(c, c + QPoint(0, -30), true); // Shift and the left button
            QCOMPARE(v->Window().Width, 400.0);
            QCOMPARE(v->Window().Center, 40 - std::round(30 * units));
            QVERIFY(v->SelectedRect().isEmpty()); // no selection drawn
            QCOMPARE(v->Zoom(), zoom);            // no click zoom
        }
        // From the reader's picture a drag starts at the full range (the picture the reader shows
        // for a file without a window).
        Key(Qt::Key_0);
        const QPoint c = v->viewport()->rect().center();
        WindowDrag(c, c + QPoint(-100, 0));
        QCOMPARE(v->Window().Width, 2064 - std::round(100 * units));
        QVERIFY(fExceptions.isEmpty());
    }

    void windowKeptInTheFolderDroppedOnAnother()
    {
        TForm1& f = OpenFolders({{"ct/a.dcm", "real/CT_small.dcm"},
                                 {"ct/b.dcm", "generated/CT_small_rle.dcm"},
                                 {"ct/c.dcm", "real/SC_rgb_rle.dcm"},
                                 {"other/a.dcm", "real/CT_small.dcm"},
                                 {"other/b.dcm", "real/MR_small.dcm"}},
                                "ct");
        TImageView* v = f.ImageView1;
        const QImage reader = Shown().copy();
        Key(Qt::Key_4);
        f.NextBtn->click();
        QVERIFY(test::WaitShown(f));
        QCOMPARE(f.viewMain->IdxItem, 1);
        QVERIFY(v->Windowed());
        QCOMPARE(v->Window(), (TVOIWindow{-600, 1500}));
        QCOMPARE(GreyOf(Shown(), 30, 90), LinearVOIByte(28, {-600, 1500}));
        // A colour picture has no window; it shows as the reader maps it, and the window waits.
        f.NextBtn->click();
        QVERIFY(test::WaitShown(f));
        QVERIFY(!v->Windowed());
        QVERIFY(!v->ApplyPreset(3));
        f.NextBtn->click();
        QVERIFY(test::WaitShown(f));
        QVERIFY(v->Windowed());
        QCOMPARE(v->Window(), (TVOIWindow{-600, 1500}));

        PickFolder("other");
        QVERIFY(!v->Windowed());
        QCOMPARE(Shown(), reader);
        QVERIFY(fExceptions.isEmpty());
    }

    void framesByKeyWheelAndPlay()
    {
        TForm1& f = OpenFolders(
            {{"loop/a.dcm", "generated/echo_lossless_10frames.dcm"}, {"loop/b.dcm", "real/CT_small.dcm"}}, "loop");
        TImageView* v = f.ImageView1;
        QCOMPARE(v->FrameCount(), 10);
        QCOMPARE(v->Frame(), 0);
        QVERIFY(v->OverlayLines().contains(QStringLiteral("1 / 10")));
        const QImage first = Shown().copy();

        Key(Qt::Key_PageDown);
        QCOMPARE(v->Frame(), 1);
        QCOMPARE(f.viewMain->IdxItem, 0); // still the same file
        QVERIFY(Shown() != first);        // the frames differ
        QVERIFY(v->OverlayLines().contains(QStringLiteral("2 / 10")));
        Key(Qt::Key_PageUp);
        Key(Qt::Key_PageUp);
        QCOMPARE(v->Frame(), 9); // wraps
        Key(Qt::Key_PageDown);
        QCOMPARE(v->Frame(), 0);
        QCOMPARE(Shown(), first);

        // The plain wheel: down one frame on, up one back.
        QWidget* vp = v->viewport();
        const QPoint c = vp->rect().center();
        QWheelEvent down(c, vp->mapToGlobal(c), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &down);
        QCOMPARE(v->Frame(), 1);
        QWheelEvent up(c, vp->mapToGlobal(c), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                       false);
        QApplication::sendEvent(vp, &up);
        QCOMPARE(v->Frame(), 9);

        // Play loops the frames at the file's Frame Time (76 ms) and stays on the file.
        QCOMPARE(v->PlayIntervalMs(), 76);
        f.BitBtn2->click();
        QVERIFY(f.Timer1->isActive());
        QCOMPARE(f.Timer1->interval(), 76);
        f.Timer1Timer();
        QCOMPARE(v->Frame(), 0);
        f.Timer1Timer();
        QCOMPARE(v->Frame(), 1);
        QCOMPARE(f.viewMain->IdxItem, 0);
        QTRY_VERIFY_WITH_TIMEOUT(v->Frame() >= 3, 2000);
        f.BitBtn2->click();
        QVERIFY(!f.Timer1->isActive());

        // A single-frame file: Page Down does nothing, play steps files every 300 ms.
        f.NextBtn->click();
        QVERIFY(test::WaitShown(f));
        QCOMPARE(v->FrameCount(), 1);
        Key(Qt::Key_PageDown);
        QCOMPARE(v->Frame(), 0);
        QCOMPARE(v->PlayIntervalMs(), 300);
        f.BitBtn2->click();
        QCOMPARE(f.Timer1->interval(), 300);
        f.Timer1Timer();
        QCOMPARE(f.viewMain->IdxItem, 0);
        f.BitBtn2->click();
        QVERIFY(fExceptions.isEmpty());
    }

    void overlayToggles()
    {
        TForm1& f = OpenFolders({{"ct/a.dcm", "real/CT_small.dcm"}, {"ct/b.dcm", "real/MR_small.dcm"}}, "ct");
        TImageView* v = f.ImageView1;
        QVERIFY(v->OverlayVisible());
        // Only the zoom: the picture opens fitted to the view.
        QCOMPARE(v->OverlayLines(),
                 QStringList{QString::number(std::round(v->Zoom() * 10) / 10, 'g', 6) + QLatin1Char('%')});
        QVERIFY(v->Zoom() > 100);
        // The overlay is drawn over the picture, never into it.
        const QImage before = Shown().copy();
        Key(Qt::Key_O);
        QVERIFY(!v->OverlayVisible());
        QCOMPARE(Shown(), before);
        Key(Qt::Key_O);
        QVERIFY(v->OverlayVisible());
    }

    // A CT of 160 x 100 pixels 0.5 mm apart: 40 HU left of column 80, -100 HU from it (stored as
    // they are, no rescale).
    static std::string CtOfTwoHalves()
    {
        test::DataSetBuilder b;
        b.Meta(test::kPicturesSyntax);
        b.Text(0x0008, 0x0060, "CS", "CT");
        b.Text(0x0028, 0x0004, "CS", "MONOCHROME2");
        b.Text(0x0028, 0x0030, "DS", "0.5\\0.5");
        b.Image(100, 160, 12, 1, 1);
        std::vector<uint16_t> px;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 160; ++x)
                px.push_back(static_cast<uint16_t>(x < 80 ? 40 : -100));
        b.Pixels16(px);
        return test::Bytes(b);
    }

    void Drag(const QPointF& from, const QPointF& to)
    {
        TImageView* v = fForm->ImageView1;
        QWidget* vp = v->viewport();
        const QPoint a = v->PictureToView(from).toPoint();
        const QPoint b = v->PictureToView(to).toPoint();
        QTest::mousePress(vp, Qt::LeftButton, {}, a);
        for (const QPoint& at : {(a + b) / 2, b}) {
            QMouseEvent move(QEvent::MouseMove, at, vp->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &move);
        }
        QTest::mouseRelease(vp, Qt::LeftButton, {}, b);
    }

    void MoveTo(const QPointF& at)
    {
        QWidget* vp = fForm->ImageView1->viewport();
        const QPoint p = fForm->ImageView1->PictureToView(at).toPoint();
        QMouseEvent move(QEvent::MouseMove, p, vp->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
    }

    // Measurements drawn with the keys' tools stay with their picture while the user steps away and
    // back, go into the saved JPEG and copy as lines; with no tool the left button zooms again.
    void measurementsBelongToTheirPicture()
    {
        ScanTree saveRoot;
        const fs::path save = saveRoot / "out/";
        TForm1& f = OpenMadeFolders({{"m/a.dcm", CtOfTwoHalves()}, {"m/b.dcm", CtOfTwoHalves()}}, "m", {save.native()});
        TImageView* v = f.ImageView1;
        v->SetZoom(400); // picture points fall on view pixels
        Key(Qt::Key_D);
        Drag({10, 10}, {90, 10});
        Key(Qt::Key_A);
        Drag({30, 5}, {10, 5});
        MoveTo({10, 45});
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->PictureToView(QPointF(10, 45)).toPoint());
        Key(Qt::Key_E);
        Drag({70, 90}, {10, 10}); // from (10, 10) it would move the distance's end
        QCOMPARE(v->Measurements().size(), size_t{3});
        MoveTo({75.5, 40.5});
        const QStringList lines{
            QStringLiteral("distance\t40.0 mm"), QStringLiteral("angle\t90.0°"),
            QStringLiteral("ellipse\tmean 40.0 HU\tSD 0.0 HU\tmin 40 HU\tmax 40 HU\tarea 942.5 mm²"),
            QStringLiteral("pointer\t75\t40\t40 HU")};
        QCOMPARE(v->MeasurementLines(), lines);
        QVERIFY(v->grab().width() > 0);
        v->setFocus();
        QTest::keyClick(v, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), lines.join('\n') + '\n');

        // Save draws them: the distance's row differs from the picture there.
        const QImage clean = Shown().copy();
        QTest::mouseClick(f.SaveImageBtn, Qt::LeftButton);
        QVERIFY2(fExceptions.isEmpty(), qPrintable(fExceptions.join('\n')));
        TFileStream in(save / "a.jpg", TFileStream::TMode::fmOpenRead);
        TIEBitmap jpeg;
        TJPEGInfo info;
        QVERIFY(TJPEGReader(in).Read(jpeg, info));
        QCOMPARE(QSize(info.Width, info.Height), clean.size());
        double drawn = 0, elsewhere = 0;
        for (int x = 20; x < 60; ++x) {
            drawn += std::abs(jpeg.Scanline(10)[3 * x] - qBlue(clean.pixel(x, 10)));
            elsewhere += std::abs(jpeg.Scanline(60)[3 * (x + 80)] - qBlue(clean.pixel(x + 80, 60)));
        }
        QVERIFY2(drawn / 40 > 40 && elsewhere / 40 < 8, qPrintable(QStringLiteral("%1 %2").arg(drawn).arg(elsewhere)));

        // The next picture has none of them; back again, they are there.
        f.NextBtn->click();
        QVERIFY(test::WaitShown(f));
        QVERIFY(v->Measurements().empty());
        QCOMPARE(v->MeasurementLines(), QStringList{lines.back()});
        f.PrevBtn->click();
        QCOMPARE(v->MeasurementLines(), lines);

        // Delete takes the last drawn, Ctrl+Delete the rest; no tool: a click zooms in.
        Key(Qt::Key_Delete);
        QCOMPARE(v->Measurements().size(), size_t{2});
        QTest::keyClick(fForm.get(), Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(v->Measurements().empty());
        Key(Qt::Key_E);
        QVERIFY(!v->Tool());
        const double zoom = v->Zoom();
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->PictureToView(QPointF(80, 50)).toPoint());
        QVERIFY(v->Zoom() > zoom);
        QVERIFY(v->Measurements().empty());
        QVERIFY(fExceptions.isEmpty());
    }

    void savedJpegOfAWindowedFrame()
    {
        ScanTree saveRoot;
        const fs::path save = saveRoot / "out/";
        TForm1& f = OpenFolders({{"loop/echo.dcm", "generated/multiframe_native.dcm"} /* grey: a window applies */,
                                 {"loop/next.dcm", "real/CT_small.dcm"}},
                                "loop", {save.native()});
        TImageView* v = f.ImageView1;
        Key(Qt::Key_PageDown);
        Key(Qt::Key_PageDown);
        QVERIFY(v->SetWindow({60, 90}));
        const QImage shown = Shown().copy();
        QTest::mouseClick(f.SaveImageBtn, Qt::LeftButton);
        QVERIFY2(fExceptions.isEmpty(), qPrintable(fExceptions.join('\n')));
        QVERIFY(!fs::exists(save / "echo.jpg"));
        const fs::path saved = save / "echo-3.jpg";
        QVERIFY(fs::exists(saved));
        TFileStream in(saved, TFileStream::TMode::fmOpenRead);
        TIEBitmap jpeg;
        TJPEGInfo info;
        QVERIFY(TJPEGReader(in).Read(jpeg, info));
        QCOMPARE(QSize(info.Width, info.Height), shown.size());
        double diff = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                diff += std::abs(jpeg.Scanline(y)[3 * x + 1] - GreyOf(shown, x, y));
        diff /= shown.width() * shown.height();
        QVERIFY2(diff < 3, qPrintable(QString::number(diff)));

        // Frame 0 keeps the plain name.
        v->ShowFrame(0);
        QTest::mouseClick(f.SaveImageBtn, Qt::LeftButton);
        QVERIFY(fs::exists(save / "echo.jpg"));
    }
};

} // namespace calyxa

CALYXA_QTEST_MAIN(calyxa::CalyxaApplication, calyxa::TWindowLevelTest)

#include "TWindowLevelTest.moc"

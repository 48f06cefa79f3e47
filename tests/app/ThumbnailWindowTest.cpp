// The thumbnails in the real main window: the first showing, a folder's records and cells, the
// worker's thumbnails arriving and painted, the size slider, the path label, the remembered top
// row, damaged files, and closing while the worker builds.
#include "CalyxaApplication.h"
#include "MainUnit.h"
#include "QtTestMain.h"
#include "ThumbTestFiles.h"
#include "TStringGrid.h"
#include "TThumbGrid.h"
#include "TThumbList.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <tuple>

namespace calyxa {

namespace fs = std::filesystem;
using test::ScanTree;

// Counts the paints of a widget.
class TPaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(o, e);
    }
};

class ThumbnailWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> fForm;
    fs::path fPick;
    QStringList fExceptions;

    TForm1& Open()
    {
        fForm = std::make_unique<TForm1>();
        fForm->BrowseForFolder = [this](const QString&, const fs::path&, bool) { return fPick; };
        fForm->ShowMessage = [](const QString&) {};
        fForm->show();
        if (!QTest::qWaitForWindowExposed(fForm.get()))
            qWarning("window not exposed");
        return *fForm;
    }

    // Scans the tree and picks its first folder row.
    void PickFolder(const fs::path& root)
    {
        fPick = root;
        QTest::mouseClick(fForm->BitBtn1, Qt::LeftButton);
        TStringGrid* grid = fForm->StringGrid1;
        QTableWidgetItem* item = grid->item(0, 0);
        QVERIFY(item);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(item).center());
    }

    bool AllBuilt() const
    {
        for (const auto& r : fForm->Items)
            if (!r->GotThumb.load())
                return false;
        return true;
    }

    // A folder of n grey images of w x h, dark on the left to light on the right, named img1.dcm, img2.dcm, ...
    static void Fill(const ScanTree& tree, const fs::path& folder, int n, int w = 300, int h = 200)
    {
        for (int i = 1; i <= n; ++i)
            tree.Write(folder / ("img" + std::to_string(i) + ".dcm"),
                       test::GreyImage(w, h, [w](int x, int) { return static_cast<uint8_t>(x * 255 / (w - 1)); }));
    }

private slots:
    void init()
    {
        fExceptions.clear();
        QSettings().clear(); // each test starts without remembered settings
        CalyxaApplication::ShowException = [this](const QString& m) { fExceptions << m; };
    }

    void cleanup()
    {
        fForm.reset();
        CalyxaApplication::ShowException = &CalyxaApplication::ShowExceptionBox;
        QVERIFY2(fExceptions.isEmpty(), qPrintable(fExceptions.join('\n')));
    }

    void theFirstShowingStartsAWorkerOnTheEmptyList()
    {
        TForm1& f = Open();
        QVERIFY(f.Thumbs->ThumbThr);
        QTRY_VERIFY(f.Thumbs->ThumbThr->Finished());
        QVERIFY(f.Items.empty() && f.viewMain->Items.empty());
        QCOMPARE(f.Thumbs->CurThumbSize, 175);
        QCOMPARE(f.Thumbs->SavedViewIdx, 0);
        QCOMPARE(f.viewMain->CellWidth, 195);
        QCOMPARE(f.viewMain->CellHeight, 215);
    }

    void aFolderGetsOneRecordAndCellPerFileAndItsThumbnailsArePainted()
    {
        ScanTree tree;
        Fill(tree, "s", 12);
        tree.Write("s/img13.dcm", test::CorruptJPEGImage(37, 23));
        TForm1& f = Open();
        PickFolder(tree.Root());
        QCOMPARE(f.Items.size(), size_t(13));
        QCOMPARE(f.viewMain->Items, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        for (size_t i = 0; i < 13; ++i) {
            QCOMPARE(f.Items[i]->Name, f.DicomFiles[i]);
            QCOMPARE(f.Items[i]->Size, 100);
            QVERIFY(f.Items[i]->Modified > 40000);
        }
        QTRY_VERIFY(AllBuilt());
        QCOMPARE(f.Items[0]->ThumbWidth.load(), 255);
        QCOMPARE(f.Items[0]->ThumbHeight.load(), 170);
        QCOMPARE(f.Items[12]->ThumbWidth.load(), 32); // the placeholder of the corrupt file
        QCOMPARE(f.Items[12]->IWidth, 0);

        // The worker's messages have the grid repainted: the first cell shows its thumbnail, the ramp
        // from dark on the left to light on the right.
        QCOMPARE(f.viewMain->ViewIdx.load(), 0);
        QTRY_VERIFY(!f.Thumbs->Cache.DisplayCache.empty());
        const QImage shot = f.viewMain->viewport()->grab().toImage();
        const QRect cell = f.viewMain->CellRect(0);
        const int y = cell.top() + (cell.height() - 20) / 2;
        QVERIFY(qGray(shot.pixel(cell.left() + 20, y)) < 60);
        QVERIFY(qGray(shot.pixel(cell.right() - 20, y)) > 190);
    }

    void theWorkersMessageRepaintsTheGrid()
    {
        TForm1& f = Open();
        TPaintCounter counter;
        f.viewMain->viewport()->installEventFilter(&counter);
        QCoreApplication::processEvents();
        const int before = counter.paints;
        QCoreApplication::postEvent(&f, new QEvent(WM_THUMBREADY));
        QTRY_VERIFY(counter.paints > before);
        f.viewMain->viewport()->removeEventFilter(&counter);
    }

    void theSliderSetsTheCellsAndTheCaption()
    {
        ScanTree tree;
        Fill(tree, "s", 3);
        TForm1& f = Open();
        PickFolder(tree.Root());
        QVERIFY(f.tbSize->isVisible());
        for (const auto& [pos, w, h] :
             {std::tuple{60, 80, 100}, std::tuple{128, 148, 168}, std::tuple{175, 195, 215}}) {
            f.tbSize->setValue(pos);
            QCOMPARE(f.viewMain->CellWidth, w);
            QCOMPARE(f.viewMain->CellHeight, h);
            QCOMPARE(f.Thumbs->CurThumbSize, pos);
            QCOMPARE(f.windowTitle(), QString::number(pos));
        }
        // The stored thumbnails stay; the visible cells get bitmaps of the new size when painted.
        QTRY_VERIFY(AllBuilt());
        f.tbSize->setValue(60);
        f.viewMain->viewport()->repaint();
        QVERIFY(!f.Thumbs->Cache.DisplayCache.empty());
        for (const auto& e : f.Thumbs->Cache.DisplayCache)
            QCOMPARE(e->EntrySize, 60);
        QCOMPARE(f.Items[0]->ThumbWidth.load(), 255);
    }

    void aPressShowsThePathOrClearsItAndRemembersTheTopRow()
    {
        ScanTree tree;
        Fill(tree, "s", 40, 40, 40);
        TForm1& f = Open();
        PickFolder(tree.Root());
        f.tbSize->setValue(60);
        TThumbGrid& g = *f.viewMain;
        QVERIFY(g.ViewColumns.load() >= 1);

        g.SetAtTop(-1, 3 * g.ViewColumns.load());
        const int top = g.ViewIdx.load();
        QCOMPARE(top, 3 * g.ViewColumns.load());
        QTest::mousePress(g.viewport(), Qt::LeftButton, {}, g.CellRect(top + 1 < g.ItemCount() ? top : top).center());
        QTest::mouseRelease(g.viewport(), Qt::LeftButton, {}, g.CellRect(top).center());
        QCOMPARE(f.labThumb->text(), TForm1::DisplayPath(f.Items[static_cast<size_t>(top)]->Name));
        QCOMPARE(f.Thumbs->SavedViewIdx, top);

        // A press in the gap left of the first column clears the label.
        QTest::mousePress(g.viewport(), Qt::LeftButton, {}, QPoint(3, g.CellRect(top).center().y()));
        QTest::mouseRelease(g.viewport(), Qt::LeftButton, {}, QPoint(3, g.CellRect(top).center().y()));
        QVERIFY(f.labThumb->text().isEmpty());

        // Scrolled further, a move of the slider brings the remembered row back to the top.
        g.verticalScrollBar()->setValue(g.verticalScrollBar()->maximum());
        QVERIFY(g.ViewIdx.load() > top);
        f.tbSize->setValue(61);
        QCOMPARE(g.ViewIdx.load(), top - top % g.ViewColumns.load());
    }

    void damagedFilesGetPlaceholdersAndTheWorkGoesOn()
    {
        ScanTree tree;
        const std::string good = test::RampImage(64, 64);
        tree.Write("s/a1-good.dcm", good);
        tree.Write("s/a2-truncated.dcm", good.substr(0, good.size() / 2));
        tree.Write("s/a3-corrupt.dcm", test::CorruptJPEGImage(37, 23));
        // A header that claims 60000 x 60000 16-bit pixels over a few bytes of data.
        test::DataSetBuilder huge;
        huge.Meta(test::kExplicitLE).Image(60000, 60000, 16).Pixels16({1, 2, 3});
        tree.Write("s/a4-huge.dcm", std::string(huge.Bytes().begin(), huge.Bytes().end()));
        tree.Write("s/a5-no-image.dcm", test::ImageWithoutPixels(300, 300));
        tree.Write("s/a6-good.dcm", good);
        TForm1& f = Open();
        PickFolder(tree.Root());
        QCOMPARE(f.Items.size(), size_t(6));
        QTRY_VERIFY(AllBuilt());
        QTRY_VERIFY(f.Thumbs->ThumbThr->Finished());
        QCOMPARE(f.Items[0]->ThumbWidth.load(), 64);
        QCOMPARE(f.Items[5]->ThumbWidth.load(), 64);
        for (const size_t i : {2, 3}) {
            QCOMPARE(f.Items[i]->ThumbWidth.load(), 32);
            QCOMPARE(f.Items[i]->IWidth, 0);
        }
        for (const auto& r : f.Items)
            QVERIFY(r->Image); // every cell has a picture to show
        // The window still answers.
        f.tbSize->setValue(100);
        QCOMPARE(f.windowTitle(), QStringLiteral("100"));
    }

    void aNewFolderAndClosingWaitForTheBuildUnderWay()
    {
        ScanTree tree;
        Fill(tree, "a", 30, 1500, 1500);
        Fill(tree, "b", 3);
        TForm1& f = Open();
        PickFolder(tree.Root());
        QTest::qWait(20); // the worker is somewhere in the list
        // Pick the other folder: the old worker is stopped and its records are gone.
        TStringGrid* grid = f.StringGrid1;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(1, 0)).center());
        QCOMPARE(f.Items.size(), size_t(3));
        QTRY_VERIFY(AllBuilt());
        // Back to the large folder, and close at once.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(0, 0)).center());
        QCOMPARE(f.Items.size(), size_t(30));
        fForm.reset();
    }
};

} // namespace calyxa

CALYXA_QTEST_MAIN(calyxa::CalyxaApplication, calyxa::ThumbnailWindowTest)

#include "ThumbnailWindowTest.moc"

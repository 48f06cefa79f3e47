// The main window, driven as a user drives it: the folder picker and the message boxes are replaced
// by stand-ins that answer at once.
#include "CalyxaApplication.h"
#include "MainUnit.h"
#include "QtTestMain.h"
#include "ScanTree.h"
#include "TImageView.h"
#include "TStringGrid.h"
#include "TThumbGrid.h"
#include "TThumbList.h"
#include "WaitShown.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace calyxa {

namespace fs = std::filesystem;
using test::ScanTree;

namespace {

const fs::path kDataCT = fs::path(CALYXA_TESTDATA) / "dicom/real/CT_small.dcm";
const fs::path kDataMR = fs::path(CALYXA_TESTDATA) / "dicom/real/MR_small.dcm";

// Whether a file of the test data is there to be read.
bool Readable(const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec) && std::ifstream(p, std::ios::binary).is_open();
}

QByteArray Missing(const fs::path& p)
{
    return "test file missing or unreadable: " + QByteArray::fromStdString(p.string());
}

struct PickerCall {
    QString title;
    fs::path start;
    bool newFolderButton;
};

} // namespace

class TForm1Test : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm1> fForm;
    fs::path fPick;                 // what the stand-in picker answers
    std::vector<PickerCall> fPicks; // how it was called
    QStringList fMessages;          // what the window told the user
    QStringList fExceptions;        // what reached the application's handler

    TForm1& Open(std::vector<std::string> arguments = {})
    {
        fForm = std::make_unique<TForm1>(std::move(arguments));
        fForm->BrowseForFolder = [this](const QString& title, const fs::path& start, bool newFolderButton) {
            fPicks.push_back({title, start, newFolderButton});
            return fPick;
        };
        fForm->ShowMessage = [this](const QString& text) { fMessages << text; };
        fForm->show();
        if (!QTest::qWaitForWindowExposed(fForm.get()))
            qWarning("window not exposed");
        return *fForm;
    }

    QStringList RowTexts() const
    {
        QStringList rows;
        for (int r = 0; r < fForm->StringGrid1->rowCount(); ++r) {
            const QTableWidgetItem* item = fForm->StringGrid1->item(r, 0);
            rows << (item ? item->text() : QStringLiteral("(no item)"));
        }
        return rows;
    }

    void ClickRow(int row)
    {
        TStringGrid* grid = fForm->StringGrid1;
        QTableWidgetItem* item = grid->item(row, 0);
        QVERIFY(item);
        grid->scrollToItem(item);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(item).center());
        QVERIFY(test::WaitShown(*fForm));
    }

    void ScanTreeWith(const fs::path& folder)
    {
        fPick = folder;
        QTest::mouseClick(fForm->BitBtn1, Qt::LeftButton);
    }

    // The rows the window shows must be those of the scan, with the folder paths behind them.
    static QString Row(int n, int count) { return QStringLiteral("Folder:%1 files (%2)").arg(n).arg(count); }

private slots:
    void init()
    {
        fPick.clear();
        fPicks.clear();
        fMessages.clear();
        fExceptions.clear();
        QSettings().clear();
        CalyxaApplication::ShowException = [this](const QString& m) { fExceptions << m; };
    }

    void cleanup()
    {
        fForm.reset();
        CalyxaApplication::ShowException = &CalyxaApplication::ShowExceptionBox;
    }

    // ---- Layout, creation, first showing ----------------------------------------------------------

    void layoutAndInitialState()
    {
        TForm1& f = Open();
        QCOMPARE(f.windowTitle(), QStringLiteral("Calyxa  Version 1.0.1"));
        QVERIFY(f.windowState() & Qt::WindowMaximized);
        QCOMPARE(f.font().pixelSize(), 11);
        QCOMPARE(f.palette().color(QPalette::Window), QColor(Qt::black));

        struct Place {
            const char* name;
            QRect rect;
            const char* caption;
            bool visible;
        };
        const Place places[] = {
            {"BitBtn1", {8, 80, 129, 25}, "Open Directory", true},
            {"SaveImageBtn", {8, 143, 129, 25}, "Save Image", false},
            {"NextBtn", {8, 194, 129, 25}, "Next", false},
            {"PrevBtn", {8, 217, 129, 25}, "Preview", false},
            {"BitBtn2", {8, 295, 129, 25}, "Play Continiously", false},
            {"ExitButon", {8, 0, 129, 25}, "Exit", true},
        };
        for (const Place& p : places) {
            auto* b = f.findChild<QPushButton*>(QString::fromLatin1(p.name));
            QVERIFY2(b, p.name);
            QCOMPARE(b->text(), QString::fromLatin1(p.caption));
            QCOMPARE(b->isVisible(), p.visible);
            QCOMPARE(b->x(), p.rect.x());
            if (p.rect.y())
                QCOMPARE(b->y(), p.rect.y());
            QCOMPARE(b->size(), p.rect.size());
        }
        for (const char* name :
             {"Panel2", "Splitter2", "ImageView1", "Splitter1", "viewMain", "Panel1", "labThumb", "Image2",
              "ImageSaved", "tbSize", "Label1", "StringGrid1", "Image1", "Timer1", "Timer2"})
            QVERIFY2(f.findChild<QObject*>(QString::fromLatin1(name)), name);

        QCOMPARE(f.Image2->geometry(), QRect(29, 5, 83, 76));
        QCOMPARE(f.ImageSaved->geometry(), QRect(17, 170, 109, 13));
        QCOMPARE(f.ImageSaved->text(), QStringLiteral("Image has been saved"));
        QVERIFY(f.ImageSaved->isVisible());
        QCOMPARE(f.ImageSaved->palette().color(QPalette::WindowText), QColor(Qt::black));
        QCOMPARE(f.tbSize->geometry(), QRect(10, 250, 129, 29));
        QCOMPARE(f.tbSize->minimum(), 60);
        QCOMPARE(f.tbSize->maximum(), 175);
        QCOMPARE(f.tbSize->tickInterval(), 16);
        QCOMPARE(f.tbSize->value(), 175);
        QVERIFY(!f.tbSize->isVisible());
        QCOMPARE(f.Label1->text(), QStringLiteral("Click to View"));
        QCOMPARE(f.Label1->pos(), QPoint(10, 330));
        QCOMPARE(f.Label1->palette().color(QPalette::WindowText), QColor(255, 255, 0));
        QVERIFY(!f.Label1->isVisible());
        QCOMPARE(f.StringGrid1->geometry(), QRect(5, 349, 129, 129));
        QVERIFY(!f.StringGrid1->isVisible());
        QCOMPARE(f.StringGrid1->columnCount(), 1);
        QCOMPARE(f.labThumb->font().pixelSize(), 12);
        QVERIFY(f.labThumb->font().bold());
        QCOMPARE(f.labThumb->palette().color(QPalette::WindowText), QColor(255, 251, 240));
        QVERIFY(f.labThumb->text().isEmpty());
        QCOMPARE(f.Panel1->height(), 19);
        QVERIFY(f.ImageView1->isVisible() && f.viewMain->isVisible() && f.Image1->isVisible());

        // The column and the grid keep their widths; the image view takes the rest.
        QCOMPARE(f.Panel2->width(), 140);
        QCOMPARE(f.viewMain->width(), 213);
        // The splitters take 3 pixels between their neighbours (the handle widget may reach wider
        // for an easier grip).
        QCOMPARE(f.ImageView1->x() - f.Panel2->geometry().right() - 1, 3);
        QCOMPARE(f.viewMain->x() - f.ImageView1->geometry().right() - 1, 3);
        QVERIFY(f.ImageView1->width() > 100);
        QVERIFY(f.Panel2->geometry().right() < f.ImageView1->geometry().left());
        QVERIFY(f.ImageView1->geometry().right() < f.viewMain->geometry().left());

        // Image1 and Exit stay anchored to the bottom of the column.
        QCOMPARE(f.Panel2->height() - f.Image1->y(), 565 - 503);
        QCOMPARE(f.Panel2->height() - f.ExitButon->y(), 565 - 538);
        QCOMPARE(f.Image1->size(), QSize(120, 30));

        QVERIFY(!f.Timer1->isActive());
        QCOMPARE(f.Timer1->interval(), 300);
        QVERIFY(f.Timer2->isActive());
        QCOMPARE(f.Timer2->interval(), 200);
    }

    void creationState()
    {
        {
            // Before the first showing the cells are sized for the largest thumbnail...
            TForm1 created;
            QCOMPARE(created.viewMain->CellWidth, 275);
            QCOMPARE(created.viewMain->CellHeight, 295);
            QVERIFY(!created.Thumbs->ThumbThr);
        }
        TForm1& f = Open();
        QCOMPARE(f.ThumbSizeW, 255);
        QCOMPARE(f.ThumbSizeH, 255);
        // ...and the first rebuild sizes them from the slider.
        QCOMPARE(f.viewMain->CellWidth, 195);
        QCOMPARE(f.viewMain->CellHeight, 215);
        QCOMPARE(f.viewMain->IdxItem, -1);
        QVERIFY(f.DicomFiles.empty() && f.Items.empty());
        QCOMPARE(f.ColorIndex, 0);
        QVERIFY(f.Directory.empty() && f.DefaultDirectory.empty());
        QCOMPARE(f.ThumbColors.cSelected, 16633497u);
        QCOMPARE(f.ThumbColors.CellBrdColor[1][0], 11908533u);
        QVERIFY(f.Thumbs && f.Thumbs->ThumbBuilder.ThumbIO);
        QCOMPARE(f.Thumbs->Cache.CacheJPEG.DCTMethod, TJPEGDCTMethod::IFast);
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize s = screen->size() * screen->devicePixelRatio();
        QCOMPARE(f.Thumbs->Cache.CacheBudget, static_cast<int64_t>(std::nearbyint(s.width() * s.height() * 4.5)));
        QCOMPARE(f.Thumbs->Cache.CacheBytes, int64_t(0));
        QVERIFY(f.Thumbs->Cache.DisplayCache.empty());
        QCOMPARE(Form1, &f);
        QCOMPARE(f.ImageView1->IEBitmap().Location(), TIELocation::ieTBitmap);
        QCOMPARE(f.ImageView1->IO().IEBitmap(), &f.ImageView1->IEBitmap());

        // Destruction releases the module-level state.
        fForm.reset();
        QVERIFY(!Form1);
        QVERIFY(SaveFolder.empty());
    }

    void saveFolder_data()
    {
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<QByteArray>("saveFolder");
        QTest::newRow("no argument") << QByteArrayList{} << QByteArray();
        QTest::newRow("delimiter added") << QByteArrayList{"/tmp/out"} << QByteArray("/tmp/out/");
        QTest::newRow("delimiter present") << QByteArrayList{"/tmp/out/"} << QByteArray("/tmp/out/");
        QTest::newRow("only the first counts") << QByteArrayList{"/a", "/b"} << QByteArray("/a/");
        QTest::newRow("not trimmed") << QByteArrayList{"/ a b "} << QByteArray("/ a b /");
        // Empty or only blanks: no save folder at all (no folder named " " made in the working folder).
        QTest::newRow("only blanks") << QByteArrayList{"   "} << QByteArray();
        QTest::newRow("a tab and a blank") << QByteArrayList{"\t "} << QByteArray();
        QTest::newRow("empty argument") << QByteArrayList{""} << QByteArray();
        // Relative: taken from the working folder at start, whole.
        const QByteArray here = QByteArray::fromStdString(fs::current_path().native());
        QTest::newRow("relative") << QByteArrayList{"out"} << here + "/out/";
        QTest::newRow("relative with dots") << QByteArrayList{"./a/../out/"} << here + "/out/";
        QTest::newRow("relative, a leading blank") << QByteArrayList{" x"} << here + "/ x/";
        QTest::newRow("bytes, not text") << QByteArrayList{"/tmp/\xff\xfe"} << QByteArray("/tmp/\xff\xfe/");
    }

    void saveFolder()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(QByteArray, saveFolder);
        std::vector<std::string> args;
        for (const QByteArray& a : arguments)
            args.push_back(a.toStdString());
        QVERIFY(SaveFolder.empty());
        Open(args);
        QCOMPARE(QByteArray::fromStdString(SaveFolder.native()), saveFolder);
        // The button's hint shows the folder whole.
        if (!saveFolder.isEmpty())
            QVERIFY2(fForm->SaveImageBtn->toolTip().endsWith(TForm1::DisplayPath(SaveFolder)),
                     qPrintable(fForm->SaveImageBtn->toolTip()));
        // Set once, at the first showing.
        fForm->hide();
        fForm->show();
        QCOMPARE(QByteArray::fromStdString(SaveFolder.native()), saveFolder);
    }

    // ---- Open Directory -----------------------------------------------------------------------------

    void openDirectoryListsTheRows()
    {
        ScanTree tree;
        tree.Dicom("own1.dcm");
        tree.Dicom("own2.dcm");
        tree.Dicom("nested/a/x.dcm");
        tree.Dicom("nested/a/y.dcm");
        tree.Dicom("nested/a/z.dcm");
        tree.Write("nested/a/DICOMDIR", std::string(128, '\0') + "DICM");
        tree.Dicom("nested/a/dicomdir");
        tree.Dicom(".dot/hidden.dcm");
        tree.Dicom("nested/.hidden.dcm");
        tree.Other("nested/a/b/notes.txt");
        tree.Dicom("nested/a/b/c/short.dcm", 0);
        tree.Write("nested/a/b/c/tiny.dcm", std::string(128, '\0') + "DIC");
        tree.Write("nested/a/b/c/front.dcm", "DICM" + std::string(200, 'y'));

        TForm1& f = Open();
        ScanTreeWith(tree.Root());

        // Depth first, a folder's own files before its subfolders; one subfolder per level here,
        // so the order is fixed.
        QCOMPARE(RowTexts(), (QStringList{Row(1, 2), Row(2, 1), Row(3, 4), Row(4, 2)}));
        const TPathList expected = {tree.Root(), tree / "nested", tree / "nested/a", tree / "nested/a/b/c"};
        QCOMPARE(FolderScan.FolderList(), expected);
        QVERIFY(f.StringGrid1->isVisible());
        QVERIFY(f.Label1->isVisible());
        QCOMPARE(f.StringGrid1->width(), 150);
        QCOMPARE(f.StringGrid1->columnWidth(0), 120);
        QCOMPARE(f.Directory, tree.Root());
        QVERIFY(fMessages.isEmpty());
        QVERIFY(fExceptions.isEmpty());

        QCOMPARE(fPicks.size(), size_t(1));
        QCOMPARE(fPicks[0].title, QStringLiteral("Open DICOM folder for viewing"));
        QVERIFY(fPicks[0].start.empty());
        QVERIFY(!fPicks[0].newFolderButton);

        // A start folder handed over becomes the default for later picks.
        f.OpenDirectory("/start/here");
        QCOMPARE(fPicks.back().start, fs::path("/start/here"));
        QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
        QCOMPARE(fPicks.back().start, fs::path("/start/here"));
        QCOMPARE(f.DefaultDirectory, fs::path("/start/here"));
    }

    void cancelledPickerLeavesThePreviousRows()
    {
        ScanTree tree;
        tree.Dicom("a/1.dcm");
        tree.Dicom("a/2.dcm");
        tree.Dicom("b/1.dcm");
        TForm1& f = Open();

        // Cancelled before any scan: nothing is shown.
        ScanTreeWith({});
        QVERIFY(!f.StringGrid1->isVisible());

        ScanTreeWith(tree.Root());
        const QStringList rows = RowTexts();
        QCOMPARE(rows.size(), 2);
        ClickRow(rows[0] == Row(1, 2) ? 0 : 1);
        QCOMPARE(f.DicomFiles.size(), size_t(2));
        const TPathList found = FolderScan.FoundDicomFiles();

        const TPathList shown = f.DicomFiles;
        for (const fs::path& cancel : {fs::path(), fs::path("  \t")}) {
            ScanTreeWith(cancel);
            QCOMPARE(RowTexts(), rows);
            QCOMPARE(FolderScan.FoundDicomFiles(), found);
            // The files and their thumbnails stay together: Next and a click act on what is shown.
            QCOMPARE(f.DicomFiles, shown);
            QCOMPARE(f.viewMain->ItemCount(), 2);
            QVERIFY(f.StringGrid1->isVisible());
        }
        QCOMPARE(f.Directory, tree.Root());
    }

    // A folder of one file shows that file (named in the label, its picture or the reason in the
    // view), without the stepping commands.
    void singleFileFolderShowsItsFile()
    {
        ScanTree tree;
        const fs::path only = tree.Dicom("only/one.dcm");
        TForm1& f = Open({"/tmp/calyxa-save"});
        ScanTreeWith(tree.Root());
        QCOMPARE(RowTexts(), QStringList{Row(1, 1)});
        ClickRow(0);
        QCOMPARE(f.labThumb->text(), TForm1::DisplayPath(only));
        QCOMPARE(f.DicomFiles, TPathList{only});
        for (QWidget* w : std::initializer_list<QWidget*>{f.NextBtn, f.PrevBtn, f.BitBtn2, f.tbSize, f.SaveImageBtn})
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
        QCOMPARE(f.viewMain->IdxItem, 0);
        QCOMPARE(f.viewMain->ItemCount(), 1);
        QCOMPARE(f.ImageView1->Notice(), QStringLiteral("one.dcm\n\nThe file holds no image"));
        QVERIFY(fExceptions.isEmpty());
        // A click on the current row chooses it again.
        f.labThumb->clear();
        f.DicomFiles.clear();
        ClickRow(0);
        QCOMPARE(f.labThumb->text(), TForm1::DisplayPath(only));
        QCOMPARE(f.DicomFiles.size(), size_t(1));
    }

    void severalFilesShowTheButtons_data()
    {
        QTest::addColumn<bool>("withSaveFolder");
        QTest::newRow("with a save folder") << true;
        QTest::newRow("without a save folder") << false;
    }

    void severalFilesShowTheButtons()
    {
        QFETCH(bool, withSaveFolder);
        QVERIFY2(Readable(kDataCT), Missing(kDataCT).constData());
        QVERIFY2(Readable(kDataMR), Missing(kDataMR).constData());
        ScanTree tree;
        fs::create_directories(tree / "series");
        fs::create_symlink(kDataCT, tree / "series/ct.dcm");
        fs::create_symlink(kDataMR, tree / "series/mr.dcm");
        TForm1& f = Open(withSaveFolder ? std::vector<std::string>{"/tmp/calyxa-save"} : std::vector<std::string>{});
        ScanTreeWith(tree.Root());
        QCOMPARE(RowTexts(), QStringList{Row(1, 2)});
        ClickRow(0);
        QVERIFY(fExceptions.isEmpty());
        QCOMPARE(f.DicomFiles.size(), size_t(2));
        for (QWidget* w : std::initializer_list<QWidget*>{f.NextBtn, f.PrevBtn, f.BitBtn2, f.tbSize})
            QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
        QCOMPARE(f.SaveImageBtn->isVisible(), withSaveFolder);
        // The folder's first file is shown.
        QCOMPARE(f.viewMain->IdxItem, 0);
        QCOMPARE(f.labThumb->text(), TForm1::DisplayPath(f.DicomFiles[0]));
        QCOMPARE(f.ImageView1->IO().Params.FileName, f.DicomFiles[0]);
    }

    void keyboardMovesChooseRows()
    {
        ScanTree tree;
        tree.Dicom("p/a.dcm");
        tree.Dicom("p/b/c.dcm");
        TForm1& f = Open();
        ScanTreeWith(tree / "p");
        QCOMPARE(RowTexts(), (QStringList{Row(1, 1), Row(2, 1)}));
        ClickRow(0);
        QCOMPARE(f.labThumb->text(), TForm1::DisplayPath(tree / "p/a.dcm"));
        QTest::keyClick(f.StringGrid1, Qt::Key_Down);
        QCOMPARE(f.labThumb->text(), TForm1::DisplayPath(tree / "p/b/c.dcm"));
    }

    void treeWithoutDicomFilesListsNoRows()
    {
        ScanTree tree;
        tree.Other("a.txt");
        TForm1& f = Open();
        ScanTreeWith(tree.Root());
        QCOMPARE(f.StringGrid1->rowCount(), 0);
        QVERIFY(f.StringGrid1->isVisible());
        f.StringGrid1Click(); // nothing to choose
        QVERIFY(f.DicomFiles.empty());
    }

    void manyFoldersAreAllListed()
    {
        ScanTree tree;
        for (int i = 0; i < 40; ++i)
            tree.Dicom(fs::path(QStringLiteral("s%1").arg(i).toStdString()) / "a.dcm");
        TForm1& f = Open();
        ScanTreeWith(tree.Root());
        QCOMPARE(f.StringGrid1->rowCount(), 40);
        QCOMPARE(RowTexts().value(39), Row(40, 1));
        ClickRow(39);
        QCOMPARE(FolderScan.FolderList().size(), size_t(40));
        QCOMPARE(f.labThumb->text(), TForm1::DisplayPath(FolderScan.FolderList()[39] / "a.dcm"));
    }

    // ---- Failures -----------------------------------------------------------------------------------

    void unreadableFilesAreLeftOutWithOneMessage()
    {
        ScanTree tree;
        tree.Dicom("s/a.dcm");
        tree.Dicom("s/b.dcm");
        fs::create_symlink("loop2", tree / "s/loop1");
        fs::create_symlink("loop1", tree / "s/loop2");
        Open();
        ScanTreeWith(tree.Root());
        QCOMPARE(RowTexts(), QStringList{Row(1, 2)});
        QCOMPARE(fMessages.size(), 1);
        QVERIFY2(fMessages[0].startsWith(QStringLiteral("2 files could not be opened")), qPrintable(fMessages[0]));
        QVERIFY2(fMessages[0].contains(QStringLiteral("Cannot open file \"") + TForm1::DisplayPath(tree / "s/loop")),
                 qPrintable(fMessages[0]));
        QVERIFY(fExceptions.isEmpty());
    }

    void aFileGoneSinceTheScanIsReportedAndTheWindowGoesOn()
    {
        QVERIFY2(Readable(kDataCT), Missing(kDataCT).constData());
        QVERIFY2(Readable(kDataMR), Missing(kDataMR).constData());
        ScanTree tree;
        fs::create_directories(tree / "series");
        fs::create_symlink(kDataCT, tree / "series/a.dcm");
        fs::create_symlink(kDataMR, tree / "series/b.dcm");
        tree.Dicom("other/c.dcm");
        TForm1& f = Open();
        ScanTreeWith(tree.Root());
        const TPathList folders = FolderScan.FolderList();
        QCOMPARE(folders.size(), size_t(2));
        const int series = folders[0] == tree / "series" ? 0 : 1;
        const TPathList files = FolderScan.FilesOfFolder(static_cast<size_t>(series));
        QCOMPARE(files.size(), size_t(2));
        fs::remove(files[0]);

        ClickRow(series);
        QCOMPARE(fExceptions.size(), 1);
        QCOMPARE(fExceptions[0],
                 QStringLiteral("\"%1\": The file can no longer be read: it was moved or deleted")
                     .arg(TForm1::DisplayPath(files[0])));
        QCOMPARE(f.labThumb->text(), TForm1::DisplayPath(files[0]));
        QVERIFY(f.isVisible());

        // The window still answers.
        ClickRow(1 - series);
        QCOMPARE(f.labThumb->text(), TForm1::DisplayPath(tree / "other/c.dcm"));
        QCOMPARE(fExceptions.size(), 1);
    }

    void anExceptionLeavingAHandlerIsShownAndTheProgramGoesOn()
    {
        TForm1& f = Open();
        // From a command of the window.
        f.BrowseForFolder = [](const QString&, const fs::path&, bool) -> fs::path {
            throw std::runtime_error("broken picker");
        };
        QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
        QCOMPARE(fExceptions, QStringList{"broken picker"});
        // From anything else the event loop runs.
        QTimer::singleShot(0, [] { throw std::length_error("broken timer"); });
        QTRY_COMPARE(fExceptions, (QStringList{"broken picker", "broken timer"}));
        QVERIFY(f.isVisible());

        ScanTree tree;
        tree.Dicom("a.dcm");
        f.BrowseForFolder = [&tree](const QString&, const fs::path&, bool) { return tree.Root(); };
        QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
        QCOMPARE(f.StringGrid1->rowCount(), 1);
    }

    // ---- Opening a path (--open, a drop) -----------------------------------------------------------

    // A tree whose folder "series" holds two real pictures under the given names.
    std::pair<fs::path, fs::path> Series(ScanTree& tree, const std::string& folder, const std::string& a,
                                         const std::string& b)
    {
        fs::create_directories(tree / folder);
        fs::copy_file(kDataCT, tree / folder / a);
        fs::copy_file(kDataMR, tree / folder / b);
        tree.Dicom("elsewhere/c.dcm");
        return {tree / folder / a, tree / folder / b};
    }

    void openPath_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("plain") << QByteArray("series") << QByteArray("b.dcm");
        QTest::newRow("spaces") << QByteArray("my series") << QByteArray("b file.dcm");
        QTest::newRow("not UTF-8") << QByteArray("s\xe9rie") << QByteArray("b\xff.dcm");
    }

    void openPath()
    {
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, file);
        QVERIFY2(Readable(kDataCT) && Readable(kDataMR), "test files missing");
        ScanTree tree;
        const auto [a, b] = Series(tree, folder.toStdString(), "a.dcm", file.toStdString());
        // A file: its folder is scanned, the file shown and selected.
        TForm1& f = Open();
        f.OpenPath(b);
        QVERIFY(test::WaitShown(f));
        QCOMPARE(f.Directory, b.parent_path());
        QCOMPARE(f.DicomFiles, (TPathList{a, b}));
        QCOMPARE(f.viewMain->IdxItem, 1);
        QCOMPARE(f.viewMain->Selection, std::vector<int64_t>{1});
        QCOMPARE(f.ShownFile, b);
        QCOMPARE(f.labThumb->text(), TForm1::DisplayPath(b));
        QCOMPARE(f.ImageView1->DisplayImage().size(), QSize(64, 64)); // MR_small
        QVERIFY(f.NextBtn->isVisible());
        QVERIFY(fMessages.isEmpty());
        QVERIFY(fExceptions.isEmpty());

        // A folder: scanned as if picked, its first folder of files shown.
        TForm1& g = Open();
        g.OpenPath(tree.Root());
        QVERIFY(test::WaitShown(g));
        QCOMPARE(g.Directory, tree.Root());
        QCOMPARE(g.StringGrid1->rowCount(), 2);
        QVERIFY(g.StringGrid1->isVisible());
        QCOMPARE(g.viewMain->IdxItem, 0);
        // The first row is "elsewhere", whose one file is a DICOM file without an image: named in the
        // label, no picture, the reason in the view.
        QCOMPARE(FolderScan.FolderList().front(), tree / "elsewhere");
        QCOMPARE(g.labThumb->text(), TForm1::DisplayPath(tree / "elsewhere/c.dcm"));
        QVERIFY(g.ShownFile.empty());
        QCOMPARE(g.ImageView1->Notice(), QStringLiteral("c.dcm\n\nThe file holds no image"));
        QVERIFY(fMessages.isEmpty());

        // Relative, and a folder given with its delimiter.
        TForm1& h = Open();
        const fs::path here = fs::current_path();
        fs::current_path(tree.Root());
        h.OpenPath(fs::path(folder.toStdString() + "/"));
        fs::current_path(here);
        QVERIFY(test::WaitShown(h));
        QCOMPARE(h.Directory, a.parent_path());
        QCOMPARE(h.ShownFile, a);
    }

    void openPathThatIsNoDicomFileOrMissing()
    {
        ScanTree tree;
        tree.Dicom("series/a.dcm");
        const fs::path text = tree.Other("series/notes.txt");
        TForm1& f = Open();
        f.OpenPath(tree / "no such/thing.dcm");
        QCOMPARE(
            fMessages,
            QStringList{
                QStringLiteral("\"%1\": no such file or folder").arg(TForm1::DisplayPath(tree / "no such/thing.dcm"))});
        QVERIFY(f.isVisible());
        QVERIFY(f.StringGrid1->isHidden());
        f.OpenPath(text);
        QCOMPARE(fMessages.size(), 2);
        QCOMPARE(fMessages[1], QStringLiteral("\"%1\": not a DICOM file").arg(TForm1::DisplayPath(text)));
        QCOMPARE(f.StringGrid1->rowCount(), 1); // the folder is listed all the same
    }

    // A message about --open from before the first showing waits for the window.
    void openBeforeTheWindowShows()
    {
        QVERIFY2(Readable(kDataCT) && Readable(kDataMR), "test files missing");
        ScanTree tree;
        const auto [a, b] = Series(tree, "series", "a.dcm", "b.dcm");
        fForm = std::make_unique<TForm1>(std::vector<std::string>{"/tmp/calyxa-out"});
        TForm1& f = *fForm;
        f.ShowMessage = [this](const QString& text) { fMessages << text; };
        f.OpenPath(b);
        f.OpenPath(tree / "missing");
        QVERIFY(test::WaitShown(f));
        QCOMPARE(f.ShownFile, b);
        QVERIFY(fMessages.isEmpty());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // The first showing keeps what was opened, with its commands.
        QCOMPARE(f.viewMain->IdxItem, 1);
        QCOMPARE(f.viewMain->ItemCount(), 2);
        QCOMPARE(f.ShownFile, b);
        QVERIFY(f.SaveImageBtn->isVisible());
        QTRY_COMPARE(fMessages.size(), 1);
        QVERIFY(fMessages[0].contains(QStringLiteral("no such file or folder")));
    }

    void dropFolderOrFile()
    {
        QVERIFY2(Readable(kDataCT) && Readable(kDataMR), "test files missing");
        ScanTree tree;
        const auto [a, b] = Series(tree, "s\xe9ries", "a.dcm", "b \xff.dcm");
        TForm1& f = Open();
        const auto drop = [&f](const fs::path& path) {
            QMimeData data;
            data.setUrls(
                {QUrl::fromEncoded("file://" + QByteArray::fromStdString(path.native()).toPercentEncoding("/"))});
            QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&f, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent dropped(QPointF(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&f, &dropped);
            QVERIFY(dropped.isAccepted());
        };
        drop(b);
        QTRY_COMPARE(f.ShownFile, b);
        QCOMPARE(f.viewMain->IdxItem, 1);
        drop(tree.Root());
        QTRY_COMPARE(f.Directory, tree.Root());
        QCOMPARE(f.StringGrid1->rowCount(), 2);
        // Text that is no file is not taken.
        QMimeData text;
        text.setText(QStringLiteral("hello"));
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&f, &enter);
        QVERIFY(!enter.isAccepted());
        QVERIFY(fExceptions.isEmpty());
    }

    // A drop is taken as a copy (a link where the source offers no copy), never as a move, whatever
    // the source proposes: a source told "moved" may delete the user's file. A source that offers
    // only a move is refused, and nothing opens.
    void dropIsACopyNeverAMove_data()
    {
        QTest::addColumn<int>("offered");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("taken");
        const int copyMoveLink = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QTest::newRow("copy, move, link; Shift proposes a move")
            << copyMoveLink << int(Qt::ShiftModifier) << int(Qt::CopyAction);
        QTest::newRow("copy and move") << int(Qt::CopyAction | Qt::MoveAction) << int(Qt::NoModifier)
                                       << int(Qt::CopyAction);
        QTest::newRow("move and link") << int(Qt::MoveAction | Qt::LinkAction) << int(Qt::NoModifier)
                                       << int(Qt::LinkAction);
        QTest::newRow("move only") << int(Qt::MoveAction) << int(Qt::NoModifier) << int(Qt::IgnoreAction);
    }

    void dropIsACopyNeverAMove()
    {
        QFETCH(int, offered);
        QFETCH(int, modifiers);
        QFETCH(int, taken);
        QVERIFY2(Readable(kDataCT) && Readable(kDataMR), "test files missing");
        ScanTree tree;
        const auto [a, b] = Series(tree, "series", "a.dcm", "b.dcm");
        TForm1& f = Open();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(b.native()))});
        const auto actions = Qt::DropActions(offered);
        const auto keys = Qt::KeyboardModifiers(modifiers);
        const bool accepted = taken != Qt::IgnoreAction;

        QDragEnterEvent enter(QPoint(400, 300), actions, &data, Qt::LeftButton, keys);
        if (actions.testFlag(Qt::MoveAction) && (keys & Qt::ShiftModifier))
            QCOMPARE(enter.proposedAction(), Qt::MoveAction); // what a file manager proposes with Shift
        QApplication::sendEvent(&f, &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        if (accepted)
            QCOMPARE(int(enter.dropAction()), taken);
        QDragMoveEvent move(QPoint(410, 300), actions, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(&f, &move);
        QCOMPARE(move.isAccepted(), accepted);
        if (accepted)
            QCOMPARE(int(move.dropAction()), taken);
        QDropEvent dropped(QPointF(410, 300), actions, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(&f, &dropped);
        QCOMPARE(dropped.isAccepted(), accepted);
        if (accepted) {
            QCOMPARE(int(dropped.dropAction()), taken); // what the drag source is told
            QTRY_COMPARE(f.ShownFile, b);
        } else {
            QTest::qWait(50);
            QVERIFY(f.ShownFile.empty());
        }
        QVERIFY(fs::exists(b));
        QVERIFY(fExceptions.isEmpty());
    }

    // ---- A small screen ---------------------------------------------------------------------------

    // On a short window (a 1920 x 1080 screen scaled 2x gives 960 x 540) the column keeps its order and
    // nothing overlaps (the Tags button stays between the list and the About picture): the folder list
    // shrinks and scrolls; where there is room it keeps its height.
    void theColumnFitsAShortWindow()
    {
        ScanTree tree;
        for (int i = 0; i < 30; ++i)
            tree.Dicom(QStringLiteral("f%1/a.dcm").arg(i).toStdString());
        TForm1& f = Open();
        ScanTreeWith(tree.Root());
        QCOMPARE(f.StringGrid1->rowCount(), 30);
        for (const QSize size : {QSize(1024, 540), QSize(1024, 480), QSize(879, 584), QSize(1024, 900)}) {
            f.setWindowState(Qt::WindowNoState);
            f.resize(size);
            QTRY_COMPARE(f.size(), size);
            QTRY_COMPARE(f.Panel2->height(), size.height() - f.Panel1->height());
            const QByteArray where = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());
            const QRect list = f.StringGrid1->geometry();
            QVERIFY2(f.Label1->geometry().bottom() < list.top(), where.constData());
            QVERIFY2(list.bottom() < f.TagsBtn->y(), where.constData());
            QVERIFY2(f.TagsBtn->geometry().bottom() < f.Image1->y(), where.constData());
            QVERIFY2(f.Image1->geometry().bottom() < f.ExitButon->y(), where.constData());
            QVERIFY2(f.ExitButon->geometry().bottom() < f.Panel2->height(), where.constData());
            QVERIFY2(list.height() >= 24, where.constData());
            // Where there is room, the design: 129 high, 25 above the About picture.
            if (size.height() >= 584) {
                QCOMPARE(list.height(), 129);
                QVERIFY2(f.Image1->y() - list.bottom() - 1 >= 25, where.constData());
            } else {
                QVERIFY2(f.StringGrid1->verticalScrollBar()->maximum() > 0, where.constData()); // it scrolls
            }
        }
    }

    // ---- Settings -----------------------------------------------------------------------------------

    void theLastFolderAndTheSliderAreRemembered()
    {
        ScanTree tree;
        tree.Dicom("series/a.dcm");
        tree.Dicom("series/b.dcm");
        {
            TForm1& f = Open();
            ScanTreeWith(tree.Root());
            ClickRow(0);
            f.tbSize->setValue(92);
        }
        fForm.reset();
        TForm1& g = Open();
        QCOMPARE(g.LastFolder, tree.Root());
        QCOMPARE(g.tbSize->value(), 92);
        QCOMPARE(g.windowTitle(), QStringLiteral("Calyxa  Version 1.0.1")); // restoring is no move
        fPick.clear();
        QTest::mouseClick(g.BitBtn1, Qt::LeftButton);
        QCOMPARE(fPicks.back().start, tree.Root());
        // A start folder handed over comes first.
        g.OpenDirectory("/start/here");
        QCOMPARE(fPicks.back().start, fs::path("/start/here"));
        // A remembered folder that is gone is forgotten.
        const fs::path root = tree.Root();
        fForm.reset();
        fs::remove_all(root);
        TForm1& h = Open();
        QVERIFY(h.LastFolder.empty());
    }

    // ---- Closing ------------------------------------------------------------------------------------

    void escapeAndExitCloseTheWindow()
    {
        TForm1& f = Open();
        QTest::keyClick(&f, Qt::Key_Escape);
        QVERIFY(!f.isVisible());

        TForm1& g = Open();
        QTest::mouseClick(g.ExitButon, Qt::LeftButton);
        QVERIFY(!g.isVisible());
    }
};

} // namespace calyxa

CALYXA_QTEST_MAIN(calyxa::CalyxaApplication, calyxa::TForm1Test)

#include "TForm1Test.moc"

// The series list and the scan in the main window: a scan on a worker keeps the event loop turning
// and can be cancelled without touching what is shown; a series chosen shows and steps in reading
// order; a scan that finds nothing leaves no old files behind.
#include "CalyxaApplication.h"
#include "MainUnit.h"
#include "QtTestMain.h"
#include "ScanTree.h"
#include "StudyFiles.h"
#include "TImageView.h"
#include "TSeriesTree.h"
#include "TStringGrid.h"
#include "TThumbGrid.h"
#include "WaitShown.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <memory>
#include <utility>

namespace calyxa {

namespace fs = std::filesystem;
using test::ScanTree;
using test::StudyFile;

class TSeriesWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm1> fForm;
    fs::path fPick;
    QStringList fMessages;

    TForm1& Open()
    {
        fForm = std::make_unique<TForm1>(std::vector<std::string>{"/tmp/calyxa-series-save"});
        fForm->BrowseForFolder = [this](const QString&, const fs::path&, bool) { return fPick; };
        fForm->ShowMessage = [this](const QString& text) { fMessages << text; };
        fForm->show();
        if (!QTest::qWaitForWindowExposed(fForm.get()))
            qWarning("window not exposed");
        return *fForm;
    }

    void Pick(const fs::path& folder)
    {
        fPick = folder;
        QTest::mouseClick(fForm->BitBtn1, Qt::LeftButton);
    }

    // Five slices whose names and instance numbers say nothing of their order, and a scout series.
    static void WriteSeries(const ScanTree& tree)
    {
        const char* names[] = {"a", "b", "c", "IM2", "IM10"};
        const char* numbers[] = {"3", "5", "1", "4", "2"};
        for (int k = 0; k < 5; ++k) {
            StudyFile f;
            f.Instance = numbers[k];
            f.Position = "0\\0\\-" + std::string(numbers[k]) + "0";
            f.Orientation = "1\\0\\0\\0\\1\\0";
            tree.Write(std::string("s/") + names[k], test::StudyFileBytes(f));
        }
        StudyFile scout;
        scout.SeriesUID = "1.2.3.2";
        scout.SeriesNumber = "2";
        scout.SeriesDescription = "SCOUT";
        tree.Write("x/r1", test::StudyFileBytes(scout));
    }

    // 4,000 files in 40 folders: a scan long enough for the event loop to turn many times.
    static void WriteLargeTree(const ScanTree& tree)
    {
        for (int folder = 0; folder < 40; ++folder) {
            const fs::path sub = QStringLiteral("f%1").arg(folder).toStdString();
            for (int file = 0; file < 100; ++file)
                tree.Dicom(sub / QStringLiteral("%1.dcm").arg(file).toStdString());
        }
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const fs::path& p : fForm->DicomFiles)
            names.push_back(p.filename().native());
        return names;
    }

private slots:
    void init()
    {
        fMessages.clear();
        QSettings().clear();
    }

    void cleanup() { fForm.reset(); }

    void aSeriesShowsAndStepsInReadingOrder()
    {
        ScanTree tree;
        WriteSeries(tree);
        TForm1& f = Open();
        Pick(tree.Root());
        // A new scan shows its first folder, and the button that shows the series list (the list
        // itself at once only in a window of 1000 pixels or more, or as the user chose last).
        QCOMPARE(f.DicomFiles, FolderScan.FilesOfFolder(0));
        QTRY_VERIFY(!f.ShownFile.empty());
        QVERIFY(f.SeriesBtn->isVisible());
        QCOMPARE(f.SeriesDock->isVisible(), f.width() >= 1000);
        if (f.SeriesDock->isHidden())
            QTest::mouseClick(f.SeriesBtn, Qt::LeftButton);
        QVERIFY(f.SeriesDock->isVisible());
        QCOMPARE(f.SeriesBtn->text(), QStringLiteral("Hide Series"));
        QVERIFY(QSettings().value(QStringLiteral("SeriesShown")).toBool());
        QCOMPARE(f.SeriesTree->SeriesRowCount(), 2);
        QCOMPARE(f.SeriesTree->topLevelItem(0)->text(0), QStringLiteral("DOE JANE  (ID P1)"));
        QCOMPARE(f.SeriesTree->topLevelItem(0)->child(0)->text(0), QStringLiteral("2024-01-02  CHEST"));
        QCOMPARE(f.SeriesTree->topLevelItem(0)->child(0)->child(1)->text(0), QStringLiteral("2  SCOUT  CT  1"));

        QVERIFY(f.SeriesTree->ChooseSeries(0));
        const std::vector<std::string> order{"c", "IM10", "a", "IM2", "b"};
        QCOMPARE(Names(), order);
        QTRY_COMPARE(f.ShownFile, tree / "s/c");
        QCOMPARE(f.viewMain->ItemCount(), 5);
        // Next, the wheel over the picture, End and Home step in that order.
        QTest::mouseClick(f.NextBtn, Qt::LeftButton);
        QTRY_COMPARE(f.ShownFile, tree / "s/IM10");
        QWheelEvent down(QPointF(20, 20), f.ImageView1->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                         QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.ImageView1->viewport(), &down);
        QTRY_COMPARE(f.ShownFile, tree / "s/a");
        QTest::keyClick(&f, Qt::Key_End);
        QTRY_COMPARE(f.ShownFile, tree / "s/b");
        QTest::keyClick(&f, Qt::Key_Home);
        QTRY_COMPARE(f.ShownFile, tree / "s/c");
        // A held Down: the repeats queued while a picture is read step together, to the newest place.
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        f.ImageView1->setFocus();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::postEvent(f.ImageView1,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true));
        QTRY_COMPARE(f.ShownFile, tree / "s/IM2");
        QCOMPARE(f.viewMain->IdxItem, 3);

        // The other series, by Down in the list (which keeps Up and Down for its rows).
        f.SeriesTree->setFocus();
        QTest::keyClick(f.SeriesTree, Qt::Key_Down);
        QCOMPARE(Names(), std::vector<std::string>{"r1"});
        QTRY_COMPARE(f.ShownFile, tree / "x/r1");
    }

    void aScanThatFindsNothingLeavesNoOldFiles_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::newRow("empty folder") << true;
        QTest::newRow("no DICOM files") << false;
    }

    void aScanThatFindsNothingLeavesNoOldFiles()
    {
        QFETCH(bool, empty);
        ScanTree tree;
        WriteSeries(tree);
        ScanTree nothing;
        if (!empty)
            nothing.Other("notes/readme.txt");
        TForm1& f = Open();
        Pick(tree.Root());
        QVERIFY(!f.DicomFiles.empty());
        Pick(nothing.Root());
        QCOMPARE(fMessages,
                 QStringList{QStringLiteral("No DICOM files in \"%1\".").arg(TForm1::DisplayPath(nothing.Root()))});
        QVERIFY(f.DicomFiles.empty());
        QCOMPARE(f.viewMain->ItemCount(), 0);
        QVERIFY(f.ShownFile.empty());
        QVERIFY(f.ImageView1->DisplayImage().isNull());
        QVERIFY(f.labThumb->text().isEmpty());
        QVERIFY(!f.SeriesDock->isVisible());
        QVERIFY(f.SeriesBtn->isHidden());
        for (QWidget* w : std::initializer_list<QWidget*>{f.NextBtn, f.PrevBtn, f.BitBtn2, f.SaveImageBtn})
            QVERIFY2(w->isHidden(), qPrintable(w->objectName()));
        // A click where a thumbnail was opens nothing.
        QTest::mouseClick(f.viewMain->viewport(), Qt::LeftButton, {}, QPoint(40, 40));
        QVERIFY(f.ShownFile.empty());
        QCOMPARE(f.StringGrid1->rowCount(), 0);
    }

    // The scan runs on a worker: a timer keeps firing while a large tree is scanned, and Cancel
    // stops it with the list, the files and the picture as they were.
    void theEventLoopTurnsWhileScanningAndCancelKeepsTheState()
    {
        ScanTree small;
        WriteSeries(small);
        ScanTree large;
        WriteLargeTree(large);
        TForm1& f = Open();
        Pick(small.Root());
        QVERIFY(test::WaitShown(f));
        const TPathList files = f.DicomFiles;
        const fs::path shown = f.ShownFile;

        int ticks = 0;
        bool sawDialog = false;
        QTimer timer;
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, [&] {
            if (++ticks == 5) {
                auto* dialog = f.findChild<QProgressDialog*>(QStringLiteral("ScanProgress"));
                sawDialog = dialog != nullptr;
                if (dialog) // its Cancel button, as a user presses it
                    QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
            }
        });
        timer.start();
        Pick(large.Root());
        QVERIFY(ticks >= 5);
        QVERIFY(sawDialog);
        QCOMPARE(f.Directory, small.Root());
        QCOMPARE(f.DicomFiles, files);
        QCOMPARE(f.ShownFile, shown);
        QCOMPARE(f.StringGrid1->rowCount(), 2);
        QCOMPARE(f.SeriesTree->SeriesRowCount(), 2);

        // Uncancelled, the same tree is listed whole, the timer firing all the while.
        ticks = 0;
        disconnect(&timer, nullptr, nullptr, nullptr);
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        Pick(large.Root());
        QVERIFY(ticks > 0);
        QCOMPARE(f.StringGrid1->rowCount(), 40);
        QCOMPARE(f.Directory, large.Root());
    }

    // A modal box opened while a scan waits (play stepping onto a file that cannot be shown) runs its
    // loop above the scan's: it takes the user's keys and clicks, so that it can be closed and the
    // scan can end. (Before, the scan's hold on input kept them from it and the window was stuck.)
    void aBoxOpenedWhileScanningTakesTheUsersInput()
    {
        ScanTree large;
        WriteLargeTree(large);
        TForm1& f = Open();
        for (const auto& [key, button] : {std::pair{Qt::Key_Escape, false}, std::pair{Qt::Key_unknown, true}}) {
            int ticks = 0;
            int result = -1;
            bool stuck = false;
            QTimer timer;
            timer.setInterval(0);
            connect(&timer, &QTimer::timeout, [&] {
                if (++ticks != 5)
                    return;
                QMessageBox box(QMessageBox::Critical, QStringLiteral("Calyxa"), QStringLiteral("A file failed"),
                                QMessageBox::Ok, &f);
                QTimer::singleShot(50, &box, [&box, key = key, button = button] {
                    if (button)
                        QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
                    else
                        QTest::keyClick(&box, key);
                });
                QTimer::singleShot(5000, &box, [&box, &stuck] {
                    stuck = true; // the input did not reach the box
                    box.done(-2);
                });
                result = box.exec();
            });
            timer.start();
            Pick(large.Root());
            timer.stop();
            QVERIFY(ticks >= 5);
            QVERIFY2(!stuck, button ? "the click did not reach the box" : "Esc did not reach the box");
            QVERIFY(result != -2);
            QCOMPARE(f.StringGrid1->rowCount(), 40); // the scan went on to its end
        }
    }

    // A right click on the window while a scan waits reaches no widget, as no other click does then:
    // a menu it opened would run its loop above the scan's. (Before, a scroll bar's menu opened and
    // took no input, and the window was stuck under it.)
    void noRightClickReachesTheWindowWhileScanning()
    {
        // Counts the right clicks that reach a widget, and keeps them from opening its menu.
        struct TMenuCatcher : QObject {
            int Reached = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() != QEvent::ContextMenu)
                    return false;
                ++Reached;
                return true;
            }
        };
        ScanTree large;
        WriteLargeTree(large);
        TForm1& f = Open();
        QScrollBar* bar = f.viewMain->verticalScrollBar();
        TMenuCatcher catcher;
        bar->installEventFilter(&catcher);
        const auto rightClick = [bar] {
            QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), bar->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(bar, &click);
        };
        int ticks = 0;
        QTimer timer;
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, [&] {
            if (++ticks == 5)
                rightClick();
        });
        timer.start();
        Pick(large.Root());
        timer.stop();
        QVERIFY(ticks >= 5);
        QCOMPARE(catcher.Reached, 0);
        QCOMPARE(f.StringGrid1->rowCount(), 40);
        rightClick(); // once the scan has ended, it reaches the widget again
        QCOMPARE(catcher.Reached, 1);
    }
};

} // namespace calyxa

CALYXA_QTEST_MAIN(calyxa::CalyxaApplication, calyxa::TSeriesWindowTest)

#include "TSeriesWindowTest.moc"

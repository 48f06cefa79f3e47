// The grid shown on the offscreen platform: layout, hit test, scrolling by bar, keys and wheel,
// the view fields the worker reads, selection by click and rubber band, hot tracking and the
// states it paints with.
#include "TThumbGrid.h"
#include "QtTestMain.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <map>
#include <stdexcept>

namespace calyxa {

class TThumbGridTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TThumbGrid> fGrid;
    std::map<int, TsvItemState> fPainted; // position -> state of the last paint

    // A grid of 430 x 500 client pixels with n cells of 195 x 215 (display size 175): two
    // columns of pitch 210 (10 spare pixels shared), rows of pitch 225, three rows in view.
    TThumbGrid& Make(int n)
    {
        fGrid = std::make_unique<TThumbGrid>();
        fGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // the client width stays as set
        fGrid->resize(430, 500);
        fGrid->CellWidth = 195;
        fGrid->CellHeight = 215;
        for (int i = 0; i < n; ++i)
            fGrid->Items.push_back(i);
        fGrid->OnCellPaint = [this](QPainter&, const QRect&, int idxA, int64_t idx, TsvItemState state) {
            QCOMPARE(idx, int64_t(idxA));
            fPainted[idxA] = state;
        };
        fGrid->show();
        if (!QTest::qWaitForWindowExposed(fGrid.get()))
            qWarning("grid not exposed");
        fGrid->CalcView(true);
        return *fGrid;
    }

    int Scroll() const { return fGrid->verticalScrollBar()->value(); }

    void Repaint()
    {
        fPainted.clear();
        fGrid->viewport()->repaint();
    }

    QPoint Centre(int p) const { return fGrid->CellRect(p).center(); }

private slots:
    void cleanup() { fGrid.reset(); }

    void layout()
    {
        TThumbGrid& g = Make(100);
        QCOMPARE(g.viewport()->size(), QSize(430, 500));
        QCOMPARE(g.ViewColumns.load(), 2);
        QCOMPARE(g.ViewRows.load(), 3);
        QCOMPARE(g.ViewIdx.load(), 0);
        QCOMPARE(g.verticalScrollBar()->maximum(), 10 + 50 * 225 - 500);
        QCOMPARE(g.CellRect(0), QRect(10, 10, 195, 215));
        QCOMPARE(g.CellRect(3), QRect(220, 235, 195, 215));
        // Without spreading, the columns keep the plain pitch.
        g.CellAutoAdj = false;
        QCOMPARE(g.CellRect(3), QRect(215, 235, 195, 215));
        // Too narrow for a cell and its margins: the one column is centred.
        g.resize(199, 500);
        QCOMPARE(g.ViewColumns.load(), 1);
        QCOMPARE(g.CellRect(1), QRect(2, 235, 195, 215));
        QCOMPARE(g.ItemAtXY(QPoint(2, 240)), 1);
        QCOMPARE(g.ItemAtXY(QPoint(1, 240)), -1);
    }

    void hitTest_data()
    {
        QTest::addColumn<QPoint>("pt");
        QTest::addColumn<int>("item");
        QTest::newRow("first cell, corner") << QPoint(10, 10) << 0;
        QTest::newRow("first cell, far corner") << QPoint(204, 224) << 0;
        QTest::newRow("offset left of it") << QPoint(9, 20) << -1;
        QTest::newRow("gap between columns") << QPoint(210, 20) << -1;
        QTest::newRow("second column") << QPoint(220, 20) << 1;
        QTest::newRow("gap between rows") << QPoint(20, 230) << -1;
        QTest::newRow("second row") << QPoint(20, 235) << 2;
        QTest::newRow("right of the last column") << QPoint(425, 20) << -1;
        QTest::newRow("past the last cell") << QPoint(220, 470) << -1;
        QTest::newRow("outside, negative") << QPoint(-5, -5) << -1;
    }

    void hitTest()
    {
        QFETCH(QPoint, pt);
        QFETCH(int, item);
        TThumbGrid& g = Make(5); // cells 0..4: the second column of the third row is empty
        QCOMPARE(g.ItemAtXY(pt, false), item);
    }

    void hitTestCountsTheScrollPosition()
    {
        TThumbGrid& g = Make(100);
        g.verticalScrollBar()->setValue(225);
        QCOMPARE(g.ItemAtXY(QPoint(20, 10)), 2);
        QCOMPARE(g.ItemAtXY(QPoint(220, 5)), -1); // the gap above row 1 is now at the top
    }

    void itemAtRaisesOutOfRange()
    {
        TThumbGrid& g = Make(3);
        QCOMPARE(g.ItemAt(2), int64_t(2));
        for (const int p : {-1, 3}) {
            try {
                g.ItemAt(p);
                QFAIL("no exception");
            } catch (const std::out_of_range& e) {
                QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("List index Error"));
            }
        }
    }

    void viewIdxIsTheFirstCellOfTheTopmostVisibleRow()
    {
        TThumbGrid& g = Make(100);
        for (const auto& [scroll, idx] : {std::pair{0, 0}, {224, 0}, {225, 2}, {449, 2}, {450, 4}, {1000, 8}}) {
            g.verticalScrollBar()->setValue(scroll);
            QCOMPARE(g.ViewIdx.load(), idx);
        }
        // A paint draws from it: at 1000 rows 4 to 6 are in view (row 4 in part, row 7 not at all).
        Repaint();
        QCOMPARE(fPainted.begin()->first, 8);
        QCOMPARE(fPainted.rbegin()->first, 13);
    }

    void setAtTopScrollsTheRowOfTheCellToTheTop()
    {
        TThumbGrid& g = Make(100);
        g.SetAtTop(-1, 11);
        QCOMPARE(Scroll(), 5 * 225);
        QCOMPARE(g.ViewIdx.load(), 10);
        QCOMPARE(g.ItemAtXY(QPoint(20, 10)), 10);
        g.SetAtTop(-1, 99); // as far as the range allows
        QCOMPARE(Scroll(), g.verticalScrollBar()->maximum());
        g.SetAtTop(-1, -1); // lays out, does not scroll
        QCOMPARE(Scroll(), g.verticalScrollBar()->maximum());
    }

    void cellSizeTakesEffectAtCalcView()
    {
        TThumbGrid& g = Make(100);
        g.CellWidth = 80;
        g.CellHeight = 100;
        QCOMPARE(g.ViewColumns.load(), 2);
        g.CalcView(false);
        QCOMPARE(g.ViewColumns.load(), 4); // (430 - 10) / 90
        QCOMPARE(g.ViewRows.load(), 5);    // 500 / 110, a part row counted
        QCOMPARE(g.verticalScrollBar()->maximum(), 10 + 25 * 110 - 500);
    }

    void clearEmptiesAndScrollsToTheTop()
    {
        TThumbGrid& g = Make(100);
        g.verticalScrollBar()->setValue(900);
        g.Selection = {3, 4};
        g.IdxItem = 5;
        QTest::mouseMove(g.viewport(), Centre(9));
        QCOMPARE(g.HotItem(), 9);
        g.Clear();
        QVERIFY(g.Items.empty() && g.Selection.empty());
        QCOMPARE(g.IdxItem, -1);
        QCOMPARE(g.HotItem(), -1);
        QCOMPARE(Scroll(), 0);
        QCOMPARE(g.ViewIdx.load(), 0);
        Repaint();
        QVERIFY(fPainted.empty());
    }

    void keysMoveTheViewAndLeaveTheArrowsToTheWindow()
    {
        TThumbGrid& g = Make(100);
        g.setFocus();
        QTest::keyClick(&g, Qt::Key_PageDown);
        QCOMPARE(Scroll(), 500);
        QTest::keyClick(&g, Qt::Key_End);
        QCOMPARE(Scroll(), g.verticalScrollBar()->maximum());
        QTest::keyClick(&g, Qt::Key_PageUp);
        QCOMPARE(Scroll(), g.verticalScrollBar()->maximum() - 500);
        QTest::keyClick(&g, Qt::Key_Home);
        QCOMPARE(Scroll(), 0);
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Left, Qt::Key_Right}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(&g, &press);
            QVERIFY(!press.isAccepted());
            QCOMPARE(Scroll(), 0);
        }
    }

    void theWheelScrollsSmoothlyToWhereTheNotchesLead()
    {
        TThumbGrid& g = Make(100);
        const int notch = QApplication::wheelScrollLines() * g.verticalScrollBar()->singleStep();
        const auto wheel = [&](int eighths) {
            QWheelEvent e(QPointF(50, 50), g.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, eighths),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(g.viewport(), &e);
        };
        wheel(-120);
        QVERIFY(Scroll() < notch); // not there at once
        wheel(-120);               // a second notch adds to where the first one leads
        QTRY_COMPARE(Scroll(), 2 * notch);
        wheel(120);
        QTRY_COMPARE(Scroll(), notch);
        wheel(600); // beyond the top: stops there
        QTRY_COMPARE(Scroll(), 0);
        // A touchpad's pixels are followed at once.
        QWheelEvent pixels(QPointF(50, 50), g.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(0, -37), QPoint(0, -40),
                           Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
        QApplication::sendEvent(g.viewport(), &pixels);
        QCOMPARE(Scroll(), 37);
    }

    void aClickSelectsAndReportsThePressAndTheRelease()
    {
        TThumbGrid& g = Make(20);
        std::vector<std::pair<QString, QPoint>> calls;
        g.OnMouseDown = [&](Qt::MouseButton, Qt::KeyboardModifiers, const QPoint& pt) {
            QVERIFY(g.hasFocus()); // the press gave the grid the focus first
            calls.push_back({QStringLiteral("down"), pt});
        };
        g.OnMouseUp = [&](Qt::MouseButton, Qt::KeyboardModifiers, const QPoint& pt) {
            calls.push_back({QStringLiteral("up"), pt});
        };
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, Centre(3));
        QCOMPARE(g.Selection, std::vector<int64_t>{3});
        QCOMPARE(calls.size(), size_t(2));
        QCOMPARE(calls[0].first, QStringLiteral("down"));
        QCOMPARE(calls[0].second, Centre(3));
        QCOMPARE(calls[1].first, QStringLiteral("up"));

        QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::ControlModifier, Centre(5));
        QCOMPARE(g.Selection, (std::vector<int64_t>{3, 5}));
        QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::ControlModifier, Centre(3));
        QCOMPARE(g.Selection, std::vector<int64_t>{5});
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, Centre(6));
        QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::ShiftModifier, Centre(9)); // from the last click
        QCOMPARE(g.Selection, (std::vector<int64_t>{6, 7, 8, 9}));
        QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::ShiftModifier, Centre(4));
        QCOMPARE(g.Selection, (std::vector<int64_t>{4, 5, 6}));
        QTest::mouseClick(g.viewport(), Qt::RightButton, {}, Centre(0)); // only the left button selects
        QCOMPARE(g.Selection, (std::vector<int64_t>{4, 5, 6}));
        QCOMPARE(calls.size(), size_t(14));
    }

    void aRubberBandSelectsTheCellsItTouches()
    {
        TThumbGrid& g = Make(20);
        g.Selection = {7};
        // A click between the cells changes nothing.
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, QPoint(212, 20));
        QCOMPARE(g.Selection, std::vector<int64_t>{7});
        // From the gap between the columns down and right into cell 3: cells 1 and 3 are touched.
        QTest::mousePress(g.viewport(), Qt::LeftButton, {}, QPoint(212, 20));
        QCOMPARE(g.Selection, std::vector<int64_t>{7});
        QTest::mouseMove(g.viewport(), QPoint(300, 300));
        const std::vector<int64_t> touched = g.Selection;
        const QRect band = g.RubberBand();
        // The band is drawn in the selection colour, #3399FF.
        const QImage shot = g.viewport()->grab().toImage();
        QTest::mouseMove(g.viewport(), QPoint(100, 100)); // to the left instead: cell 0 alone
        const std::vector<int64_t> left = g.Selection;
        QTest::mouseRelease(g.viewport(), Qt::LeftButton, {}, QPoint(100, 100));
        QCOMPARE(touched, (std::vector<int64_t>{1, 3}));
        QCOMPARE(band, QRect(QPoint(212, 20), QPoint(300, 300)));
        QCOMPARE(shot.pixelColor(250, 20), QColor(0x33, 0x99, 0xFF));
        QCOMPARE(left, std::vector<int64_t>{0});
        QVERIFY(g.RubberBand().isEmpty());
        QCOMPARE(g.Selection, std::vector<int64_t>{0});

        // With Ctrl the band adds to the selection.
        QTest::mousePress(g.viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(212, 460));
        QTest::mouseMove(g.viewport(), QPoint(250, 470));
        QTest::mouseRelease(g.viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(250, 470));
        QCOMPARE(g.Selection, (std::vector<int64_t>{0, 5}));
    }

    void paintStatesFollowSelectionAndTheHotCell()
    {
        TThumbGrid& g = Make(20);
        g.Selection = {1, 2};
        QTest::mouseMove(g.viewport(), Centre(2));
        QCOMPARE(g.HotItem(), 2);
        Repaint();
        QCOMPARE(fPainted.size(), size_t(6)); // two rows in view and a part of the third
        QCOMPARE(fPainted[0], TsvItemState::svNormal);
        QCOMPARE(fPainted[1], TsvItemState::svSelected);
        QCOMPARE(fPainted[2], TsvItemState::svHot); // hot wins over selected
        g.HotTracking = false;
        Repaint();
        QCOMPARE(fPainted[2], TsvItemState::svSelected);
        g.HotTracking = true;
        QTest::mouseMove(g.viewport(), QPoint(212, 20)); // a gap: no hot cell
        QCOMPARE(g.HotItem(), -1);
    }

    void theHintIsTheCellsText()
    {
        TThumbGrid& g = Make(4);
        g.CellHint = [](int64_t idx) { return QStringLiteral("/data/file%1.dcm").arg(idx); };
        QHelpEvent help(QEvent::ToolTip, Centre(1), g.viewport()->mapToGlobal(Centre(1)));
        QApplication::sendEvent(g.viewport(), &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("/data/file1.dcm"));
        QToolTip::hideText();
    }
};

static test::RegisterSuite<TThumbGridTest> registered;

} // namespace calyxa

#include "TThumbGridTest.moc"

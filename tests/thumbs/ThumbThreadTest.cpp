// The worker's scheduling on a grid stand-in (a grid that is never shown, whose view the test
// sets) and records whose build the test replaces: the order of work around a scroll, the repaint
// messages, the end of the work, a stop during a build, and builds that fail.
#include "TThumbGrid.h"
#include "TThumbReadyChannel.h"
#include "ThumbThread.h"
#include "QtTestMain.h"

#include <QCoreApplication>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>
#include <thread>
#include <stdexcept>

namespace calyxa {

namespace {

// Counts the worker's repaint messages (posted on the worker thread).
struct TReceiver {
    std::atomic<int> ready{0};
};

// Counts the window's WM_THUMBREADY (on the user-interface thread).
class TWindowStandIn : public QObject {
public:
    int ready = 0;
    bool event(QEvent* e) override
    {
        if (e->type() == WM_THUMBREADY) {
            ++ready;
            return true;
        }
        return QObject::event(e);
    }
};

} // namespace

class ThumbThreadTest : public QObject {
    Q_OBJECT

    TThumbGrid fGrid; // the stand-in: never shown, its view set by the test
    TThumbRecords fItems;
    TReceiver fWindow;
    std::map<const TThumbData*, int> fIndex;
    std::vector<int> fOrder; // the records built, in order (written by the worker only while it runs)

    void MakeList(int count, int viewIdx, int columns, int rows)
    {
        fItems.clear();
        fGrid.Items.clear();
        fIndex.clear();
        fOrder.clear();
        for (int i = 0; i < count; ++i) {
            fItems.push_back(TThumbData::Make("cell" + std::to_string(i)));
            fIndex[fItems.back().get()] = i;
            fGrid.Items.push_back(i);
        }
        fGrid.ViewIdx.store(viewIdx);
        fGrid.ViewColumns.store(columns);
        fGrid.ViewRows.store(rows);
        fWindow.ready.store(0);
    }

    // A build that records the order and, through then, lets the test act at a given record.
    ThumbThread::TBuildFunc Recorder(std::function<void(int)> then = {})
    {
        return [this, then](TThumbData& r) {
            const int i = fIndex.at(&r);
            fOrder.push_back(i);
            if (then)
                then(i);
            r.GotThumb.store(true, std::memory_order_release);
        };
    }

    ThumbThread::TPostFunc Poster()
    {
        return [this] { fWindow.ready.fetch_add(1); };
    }

    // Runs a worker to its end.
    void RunToEnd(ThumbThread::TBuildFunc build)
    {
        ThumbThread t(&fGrid, &fItems, Poster(), std::move(build));
        t.WaitFor();
        QVERIFY(t.Finished());
    }

    static std::vector<int> Range(int from, int to) // from..to, both included
    {
        std::vector<int> v;
        for (int i = from; i <= to; ++i)
            v.push_back(i);
        return v;
    }

private slots:
    void anEmptyListEndsAtOnceAndPostsNothing()
    {
        MakeList(0, 0, 1, 1);
        RunToEnd(Recorder());
        QVERIFY(fOrder.empty());
        QCOMPARE(fWindow.ready.load(), 0);
    }

    void everyRecordInOrderWithMessagesForCellsNearTheViewAndOneAtTheEnd()
    {
        // View at cell 20, two columns, three rows: cells 20 to 20 + 2 x 4 = 28 are near it.
        MakeList(30, 20, 2, 3);
        RunToEnd(Recorder());
        QCOMPARE(fOrder, Range(0, 29)); // the view at the start is no jump
        QCOMPARE(fWindow.ready.load(), 9 + 1);
        for (const auto& r : fItems)
            QVERIFY(r->GotThumb.load());
    }

    void finishedRecordsAreSkipped()
    {
        MakeList(6, 0, 1, 0);
        for (const int done : {0, 2, 3})
            fItems[static_cast<size_t>(done)]->GotThumb.store(true);
        RunToEnd(Recorder());
        QCOMPARE(fOrder, (std::vector<int>{1, 4, 5}));
        QCOMPARE(fWindow.ready.load(), 1 + 1); // cell 1 lies within the view's reach (0 to 1), then the end
    }

    void aScrollIsFollowedAndSkippedCellsComeInTheNextPass()
    {
        // While cell 3 is built the user scrolls to cell 50: cell 49 comes next, then the rest.
        // At cell 60 the user scrolls back to cell 10: 9 to 48 follow, 49 to 60 are done, then
        // 61 to 99. The second pass builds what the jumps left: 4 to 8.
        MakeList(100, 0, 2, 3);
        RunToEnd(Recorder([this](int i) {
            if (i == 3)
                fGrid.ViewIdx.store(50);
            else if (i == 60)
                fGrid.ViewIdx.store(10);
        }));
        std::vector<int> expected = Range(0, 3);
        for (const auto& part : {Range(49, 60), Range(9, 48), Range(61, 99), Range(4, 8)})
            expected.insert(expected.end(), part.begin(), part.end());
        QCOMPARE(fOrder, expected);
    }

    void aScrollPastTheEndEndsThePass()
    {
        MakeList(10, 0, 1, 1);
        RunToEnd(Recorder([this](int i) {
            if (i == 1)
                fGrid.ViewIdx.store(11); // (a stale value: the cell before it is past the end too)
        }));
        QCOMPARE(fOrder, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    }

    void aStopDuringABuildWaitsForThatBuildOnly()
    {
        MakeList(10, 0, 2, 3);
        std::promise<void> started;
        std::promise<void> release;
        std::shared_future<void> go = release.get_future().share();
        {
            ThumbThread t(&fGrid, &fItems, Poster(), Recorder([&](int i) {
                if (i == 0) {
                    started.set_value();
                    go.wait();
                }
            }));
            started.get_future().wait();
            t.Terminate();
            QVERIFY(!t.Finished()); // the build of cell 0 is still running
            release.set_value();
            t.WaitFor();
            QVERIFY(t.Finished());
        }
        QCOMPARE(fOrder, std::vector<int>{0});
        QVERIFY(fItems[0]->GotThumb.load());
        QVERIFY(!fItems[1]->GotThumb.load());
        QVERIFY(fWindow.ready.load() <= 1); // at most the message of cell 0; no final one
    }

    void aBuildThatRaisesStillFinishesItsRecordAndTheWorkGoesOn()
    {
        MakeList(5, 0, 1, 4);
        RunToEnd([this](TThumbData& r) {
            const int i = fIndex.at(&r);
            fOrder.push_back(i);
            if (i == 2)
                throw std::runtime_error("disk gone");
            r.GotThumb.store(true, std::memory_order_release);
        });
        QCOMPARE(fOrder, Range(0, 4));
        QVERIFY(fItems[2]->GotThumb.load());
        QCOMPARE(fWindow.ready.load(), 5 + 1);
    }

    void theChannelDeliversPostsOfAnotherThreadAsOneMessage()
    {
        TWindowStandIn window;
        TThumbReadyChannel channel(&window);
        std::thread poster([&] {
            for (int i = 0; i < 5; ++i)
                channel.Post();
        });
        poster.join();
        QCOMPARE(window.ready, 0); // nothing until the event loop runs
        QTRY_COMPARE(window.ready, 1);
        QTest::qWait(50);
        QCOMPARE(window.ready, 1); // the five posts were one message
        channel.Post();
        QTRY_COMPARE(window.ready, 2);
        channel.Deliver(); // nothing pending: nothing sent
        QCOMPARE(window.ready, 2);
    }

    void theWorkerRunsOneStepBelowTheStartingPriority()
    {
        MakeList(1, 0, 1, 1);
        errno = 0;
        const int mine = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        int theirs = -100;
        RunToEnd(Recorder([&](int) { theirs = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }));
        QCOMPARE(theirs, std::min(mine + 1, 19));
    }
};

static test::RegisterSuite<ThumbThreadTest> registered;

} // namespace calyxa

#include "ThumbThreadTest.moc"

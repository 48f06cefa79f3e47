// Stepping through a series with the read-ahead (TImageStack over TReadAhead): the view ends on the
// place asked for last, a read for a place already left is cached but never shown, the cache keeps
// to its budget, and the window's event loop runs on while the steps come faster than the reads.
// Threaded: it runs under ThreadSanitizer (tools/sanitize.sh tsan).
#include "QtTestMain.h"
#include "ScanTree.h"
#include "StudyFiles.h"
#include "TImageStack.h"
#include "TImageView.h"
#include "TestPictures.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace calyxa {

namespace fs = std::filesystem;
using test::GreyAt;
using test::GreyFile;
using test::ScanTree;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// A series of count grey files in a new tree: file i is picture variant i (test::GreyAt).
std::vector<fs::path> WriteSeries(ScanTree& tree, int count)
{
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i)
        files.push_back(
            tree.Write(QStringLiteral("series/%1").arg(i * 7919 % 1000, 3, 10, QLatin1Char('0')).toStdString(),
                       GreyFile(kWidth, kHeight, i)));
    return files;
}

// A reader that waits for the test's leave before each read, and records what it was asked for.
class TGatedReader {
public:
    std::shared_ptr<TDecodedImage> Read(const TImageKey& key)
    {
        std::unique_lock<std::mutex> lock(fLock);
        fAsked.push_back(key.File);
        fChanged.notify_all();
        fChanged.wait(lock, [this] { return fOpen || fLeaves > 0; });
        if (!fOpen)
            --fLeaves;
        lock.unlock();
        return TDecodedImage::Read(key);
    }
    void Let(int reads)
    {
        std::lock_guard<std::mutex> lock(fLock);
        fLeaves += reads;
        fChanged.notify_all();
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(fLock);
        fOpen = true;
        fChanged.notify_all();
    }
    std::vector<fs::path> Asked() const
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fAsked;
    }

private:
    mutable std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<fs::path> fAsked;
    int fLeaves = 0;
    bool fOpen = false;
};

} // namespace

class TImageStackTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TImageView> fView;
    std::vector<int> fShown;       // the items shown, in order
    bool fOnlyForward = true;      // every picture shown was the one wanted at the time, or one on
                                   // the way to it from the picture before (never a step back)
    bool fShownMatchesView = true; // and the view held that file's picture then

    TImageStack& Watch(TImageStack& stack, const std::vector<fs::path>& files)
    {
        connect(&stack, &TImageStack::Shown, this, [this, &stack, files](int item, int, const TShowOutcome& outcome) {
            const int wanted = stack.WantedItem();
            bool ok = outcome.Shown;
            if (stack.Settled()) {
                ok = ok && item == wanted;
            } else {
                // Strictly between the picture before and the one wanted, the short way round.
                const int last = fShown.empty() ? -1 : fShown.back();
                const int n = static_cast<int>(files.size());
                const auto on = [n](int from, int to) { return ((to - from) % n + n) % n; };
                const int way = on(last, wanted);
                ok = ok && last >= 0
                    && (way <= n / 2 ? on(last, item) > 0 && on(last, item) < way
                                     : on(item, last) > 0 && on(item, last) < n - way);
            }
            fOnlyForward = fOnlyForward && ok;
            fShown.push_back(item);
            fShownMatchesView = fShownMatchesView && fView->IO().Params.FileName == files[static_cast<size_t>(item)]
                && GreyValue(item);
        });
        return stack;
    }

    // The view shows picture variant `variant`.
    bool GreyValue(int variant) const
    {
        const QImage& image = fView->DisplayImage();
        return image.width() == kWidth && image.height() == kHeight
            && qGreen(image.pixel(5, 7)) == GreyAt(5, 7, variant);
    }

private slots:
    void init()
    {
        fView = std::make_unique<TImageView>();
        fView->resize(320, 240);
        fView->show();
        QVERIFY(QTest::qWaitForWindowExposed(fView.get()));
        fShown.clear();
        fOnlyForward = true;
        fShownMatchesView = true;
    }

    void cleanup() { fView.reset(); }

    // Steps as fast as they can be asked for, without waiting on anything: the view ends on the
    // last place asked for, and shows only what was wanted when it came.
    void rapidStepsEndOnTheLastAsked()
    {
        ScanTree tree;
        const std::vector<fs::path> files = WriteSeries(tree, 40);
        TImageStack stack(*fView, {});
        Watch(stack, files);
        stack.SetFiles(files);
        for (int i = 0; i < 40; ++i)
            stack.ShowItem(i);
        for (int i = 38; i >= 25; --i) // and back some way
            stack.ShowItem(i);
        QTRY_VERIFY(stack.Settled());
        QVERIFY(!fShown.empty());
        QCOMPARE(fShown.back(), 25);
        QCOMPARE(fView->IO().Params.FileName, files[25]);
        QVERIFY(GreyValue(25));
        QVERIFY(fOnlyForward);
        QVERIFY(fShownMatchesView);

        // Stepping on now finds the neighbours read ahead: each step shows at once.
        QTRY_VERIFY(stack.ReadAhead().Idle());
        for (int i = 26; i < 30; ++i) {
            stack.ShowItem(i);
            QVERIFY2(stack.Settled(), qPrintable(QString::number(i)));
            QVERIFY(GreyValue(i));
        }
        for (int i = 24; i > 21; --i) { // behind, the other way
            stack.ShowItem(i);
            QVERIFY2(stack.Settled(), qPrintable(QString::number(i)));
        }
    }

    // Reads slower than the steps: a read for a place on the way to the one wanted now is shown
    // while that one is read (the series goes by); a read for a place the user has turned away
    // from is cached, not shown; the newest wish is read first.
    void onTheWayShownStaleCachedNotShown()
    {
        ScanTree tree;
        const std::vector<fs::path> files = WriteSeries(tree, 6);
        auto gate = std::make_shared<TGatedReader>();
        TImageStack stack(*fView, {size_t{64} << 20, 0, 0}, [gate](const TImageKey& key) { return gate->Read(key); });
        Watch(stack, files);
        stack.SetFiles(files);

        stack.ShowItem(0);
        QTRY_COMPARE(gate->Asked().size(), size_t(1));
        gate->Let(1);
        QTRY_COMPARE(fShown, std::vector<int>{0});

        // On: 1 is read while the user goes on to 2 and 3; 1 is on the way and shown.
        stack.ShowItem(1);
        QTRY_COMPARE(gate->Asked().size(), size_t(2));
        stack.ShowItem(2);
        stack.ShowItem(3);
        gate->Let(1);
        QTRY_COMPARE(fShown, (std::vector<int>{0, 1}));
        QVERIFY(!stack.Settled());
        QVERIFY(GreyValue(1));
        QTRY_COMPARE(gate->Asked().size(), size_t(3)); // 3 next, not 2: the newest wish first
        gate->Let(1);
        QTRY_VERIFY(stack.Settled());
        QCOMPARE(fShown, (std::vector<int>{0, 1, 3}));
        QCOMPARE(gate->Asked(), (std::vector<fs::path>{files[0], files[1], files[3]}));

        // On to 5, and back to 4 while 5 is read: 5 is stale, cached and not shown.
        stack.ShowItem(5);
        QTRY_COMPARE(gate->Asked().size(), size_t(4));
        stack.ShowItem(4);
        gate->Let(1);
        QTRY_VERIFY(stack.ReadAhead().Find({files[5], 0, false}) != nullptr);
        QTRY_COMPARE(gate->Asked().size(), size_t(5));
        QCOMPARE(fShown, (std::vector<int>{0, 1, 3}));
        QVERIFY(GreyValue(3)); // 3 stays on screen
        gate->Open();
        QTRY_VERIFY(stack.Settled());
        QCOMPARE(fShown, (std::vector<int>{0, 1, 3, 4}));
        QVERIFY(GreyValue(4));
        QVERIFY(fOnlyForward);
        QVERIFY(fShownMatchesView);

        // On to 5 again: its picture is in the cache, shown at once.
        stack.ShowItem(5);
        QVERIFY(stack.Settled());
        QCOMPARE(fShown.back(), 5);
        QVERIFY(GreyValue(5));
    }

    // The cache never holds more than its budget, however far the user steps and whatever the
    // plan asks to read ahead.
    void theCacheKeepsToItsBudget()
    {
        ScanTree tree;
        const std::vector<fs::path> files = WriteSeries(tree, 30);
        const size_t one = TDecodedImage::Read({files[0], 0, false})->Bytes();
        const size_t budget = one * 5;
        TImageStack stack(*fView, {budget, 12, 4});
        Watch(stack, files);
        stack.SetFiles(files);
        size_t most = 0;
        connect(&stack.ReadAhead(), &TReadAhead::Decoded, this,
                [&] { most = std::max(most, stack.ReadAhead().CachedBytes()); });
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 30; i += 1 + round) {
                stack.ShowItem(i);
                most = std::max(most, stack.ReadAhead().CachedBytes());
                if (i % 3 == 0)
                    QTRY_VERIFY(stack.Settled());
            }
        }
        QTRY_VERIFY(stack.Settled());
        QTRY_VERIFY(stack.ReadAhead().Idle());
        QVERIFY2(stack.ReadAhead().PeakBytes() <= budget,
                 qPrintable(QStringLiteral("%1 > %2").arg(stack.ReadAhead().PeakBytes()).arg(budget)));
        QVERIFY(most <= budget);
        QVERIFY(stack.ReadAhead().CachedCount() <= 5);
        QVERIFY(stack.ReadAhead().CachedCount() >= 4); // the room is used
        QVERIFY(fOnlyForward);
        QVERIFY(fShownMatchesView);
        QCOMPARE(fShown.back(), 28);
    }

    // With reads much slower than the steps, no step waits: each returns at once, and a timer of the
    // window's thread keeps firing while the steps come.
    void theEventLoopRunsWhileStepping()
    {
        ScanTree tree;
        const std::vector<fs::path> files = WriteSeries(tree, 20);
        const auto slow = [](const TImageKey& key) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            return TDecodedImage::Read(key);
        };
        TImageStack stack(*fView, {}, slow);
        Watch(stack, files);
        stack.SetFiles(files);
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
        timer.start(5);
        qint64 longestStep = 0;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer step;
            step.start();
            stack.ShowItem(i);
            longestStep = std::max(longestStep, step.elapsed());
            QTest::qWait(10); // the next repeat of a held key
        }
        const qint64 stepping = clock.elapsed();
        const int ticksWhileStepping = ticks;
        // A read takes 40 ms: a step that waited on one would take as long.
        QVERIFY2(longestStep < 35, qPrintable(QStringLiteral("a step took %1 ms").arg(longestStep)));
        // A tick each 5 ms, fewer on a loaded machine, but the loop comes round between the steps.
        QVERIFY2(ticksWhileStepping >= 10,
                 qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticksWhileStepping).arg(stepping)));
        QTRY_VERIFY(stack.Settled());
        QCOMPARE(fShown.back(), 19);
        QVERIFY(fShown.size() < 20); // the reads could not keep up: not every place was shown
        QVERIFY(GreyValue(19));
        QVERIFY(fOnlyForward);
        QVERIFY(fShownMatchesView);
    }

    // The frames of an enhanced multi-frame image step in reading order by their plane positions,
    // each read ahead like the files.
    void framesStepInReadingOrder()
    {
        ScanTree tree;
        test::EnhancedFile e;
        for (const char* z : {"5", "0", "7.5", "2.5"})
            e.Positions.push_back(std::string("-100\\-100\\") + z);
        e.SharedOrientation = "1\\0\\0\\0\\1\\0";
        const std::vector<fs::path> files{tree.Write("mf.dcm", test::EnhancedFileBytes(e)),
                                          tree.Write("other.dcm", GreyFile(kWidth, kHeight, 1))};
        TImageStack stack(*fView, {});
        stack.SetFiles(files);
        stack.ShowItem(0);
        QTRY_VERIFY(stack.Settled());
        QCOMPARE(stack.FrameCount(), 4);
        QCOMPARE(stack.FrameOrder(), (std::vector<int>{1, 3, 0, 2}));
        QCOMPARE(fView->Frame(), 0);
        std::vector<int> seen;
        for (int i = 0; i < 5; ++i) {
            stack.StepFrame(1);
            QTRY_VERIFY(stack.Settled());
            QCOMPARE(fView->IO().Params.ImageIndex, stack.WantedFrame());
            seen.push_back(fView->Frame());
        }
        QCOMPARE(seen, (std::vector<int>{2, 1, 3, 0, 2}));
        stack.StepFrame(-1);
        QTRY_VERIFY(stack.Settled());
        QCOMPARE(fView->Frame(), 0);
        // The frames ahead were read ahead.
        QTRY_VERIFY(stack.ReadAhead().Idle());
        for (const int f : {1, 2, 3})
            QVERIFY(stack.ReadAhead().Find({files[0], f, false}) != nullptr);
    }

    // A file changed since it was read ahead is read again before it is shown.
    void aFileChangedSinceItsReadIsReadAgain()
    {
        ScanTree tree;
        const std::vector<fs::path> files = WriteSeries(tree, 3);
        TImageStack stack(*fView, {});
        Watch(stack, files);
        stack.SetFiles(files);
        stack.ShowItem(0);
        QTRY_VERIFY(stack.Settled());
        QTRY_VERIFY(stack.ReadAhead().Find({files[1], 0, false}) != nullptr);
        QTest::qWait(30); // past the file system's clock step: the change shows in the file's time
        tree.Write(files[1].lexically_relative(tree.Root()).native(), GreyFile(kWidth, kHeight, 9));
        stack.ShowItem(1);
        QTRY_VERIFY(stack.Settled());
        QVERIFY(GreyValue(9));
        fs::remove(files[2]);
        stack.ShowItem(2);
        QTRY_VERIFY(stack.Settled());
        QVERIFY(fView->DisplayImage().isNull());
        QVERIFY(fView->Notice().contains(QStringLiteral("moved or deleted")));
    }
};

} // namespace calyxa

CALYXA_QTEST_MAIN(QApplication, calyxa::TImageStackTest)
#include "TImageStackTest.moc"

// Holding Down through a series in the real main window, on the offscreen platform:
//   hold_down [FOLDER] [REPEATS_PER_SECOND] [SECONDS]
// (default /tmp/calyxa-viewer-series300/series, made by bench/make-viewer-series.sh with 300 files;
// 30 repeats a second; 5 seconds). The folder's row is picked and, once its first picture is shown,
// Down is held: key repeats (auto-repeat presses, as the X server sends them for a held key) are
// posted to the window at the given rate by the clock, so that, as with a real keyboard, repeats
// pile up while the window is busy. A timer of 5 ms runs all the while; the longest gap between its
// ticks is how long the window left its event loop (what a window manager's ping would wait).
// Printed: pictures shown per second while the key is held, the longest gap, and how long after the
// key's release the picture of the last place asked for was shown.
//
// It builds against the window before the read-ahead too (pictures counted through the IO object's
// update then), so that the same program measures both.
#include "CalyxaApplication.h"
#include "MainUnit.h"
#include "TImageIO.h"
#include "TImageView.h"
#include "TStringGrid.h"
#include "TThumbGrid.h"
#if __has_include("TImageStack.h")
#include "TImageStack.h"
#define CALYXA_HAS_STACK 1
#endif

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace calyxa;
namespace fs = std::filesystem;

namespace {

// What holding the key did.
struct THeld {
    long Posted = 0;       // key repeats posted
    long Shown = 0;        // pictures shown while the key was held
    qint64 HeldMs = 0;     // how long it was held
    qint64 LongestGap = 0; // between the ticks of the 5 ms timer (ms)
    qint64 SettleMs = 0;   // from the release until the place asked for last was shown
    bool Reached = false;  // it was shown within 10 s
    int Target = 0;        // that place
};

// Picks the folder's row (the folder chosen by the browse dialog's stand-in) and waits for its first
// picture; the window is then active with the view focused. false, said, when it does not come.
bool ShowFolder(TForm1& form, const long& shown, int& count)
{
    form.BitBtn1Click();
    form.StringGrid1->setCurrentCell(0, 0);
    form.StringGrid1Click();
    count = form.viewMain->ItemCount();
    if (count < 2 || !QTest::qWaitFor([&] { return shown > 0; }, 10000)) {
        std::fprintf(stderr, "the folder's pictures are not shown\n");
        return false;
    }
    form.activateWindow(); // after the scan's progress
    if (!QTest::qWaitForWindowActive(&form)) {
        std::fprintf(stderr, "the window is not active: the held key would not step\n");
        return false;
    }
    form.ImageView1->setFocus();
    QApplication::processEvents();
    return true;
}

// Holds Down for the given seconds (repeats at rate a second), releases it and waits until the
// view shows the place asked for last, with the 5 ms timer running all the while.
THeld HoldDown(TForm1& form, const long& shown, double rate, double seconds)
{
    // The ping: the longest gap between the ticks of a 5 ms timer.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ping;
    QObject::connect(&ping, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    ping.start(5);

    // The held key: repeats due by the clock, posted whenever the loop comes round.
    const qint64 holdMs = static_cast<qint64>(seconds * 1000);
    long posted = 0;
    QTimer keys;
    QObject::connect(&keys, &QTimer::timeout, [&] {
        const long due = static_cast<long>(static_cast<double>(std::min(clock.elapsed(), holdMs)) * rate / 1000.0);
        for (; posted < due; ++posted)
            QCoreApplication::postEvent(form.ImageView1,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true));
    });
    keys.start(1);
    while (clock.elapsed() < holdMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 5);
    keys.stop();
    const long shownWhileHeld = shown;
    const qint64 heldMs = clock.elapsed();

    // After the release: the repeats still queued are taken, then until the view shows the place
    // asked for last.
    const qint64 released = clock.elapsed();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const int target = form.viewMain->IdxItem;
    const auto settled = [&] {
        QApplication::processEvents();
        return form.ShownFile == form.ItemPath(target) && form.viewMain->IdxItem == target;
    };
    while (!settled() && clock.elapsed() - released < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 settleMs = clock.elapsed() - released;
    const bool reached = settled();
    ping.stop();

    return THeld{posted, shownWhileHeld, heldMs, longestGap, settleMs, reached, target};
}

void PrintReport(TForm1& form, const fs::path& folder, int count, double rate, const THeld& h)
{
    std::printf("series: %d files in %s\n", count, folder.c_str());
    std::printf("repeats: %.0f a second for %.1f s, %ld posted; the place reached: item %d\n", rate,
                static_cast<double>(h.HeldMs) / 1000.0, h.Posted, h.Target);
    std::printf("pictures shown while held: %ld, %.1f a second\n", h.Shown,
                static_cast<double>(h.Shown) * 1000.0 / static_cast<double>(h.HeldMs));
    std::printf("longest gap of the 5 ms timer: %lld ms\n", static_cast<long long>(h.LongestGap));
    std::printf("the last place shown %lld ms after the release%s\n", static_cast<long long>(h.SettleMs),
                h.Reached ? "" : " (not reached)");
#ifdef CALYXA_HAS_STACK
    std::printf("read-ahead: %zu reads, %zu pictures cached in %.1f MB (peak %.1f MB)\n",
                form.Stack->ReadAhead().Reads(), form.Stack->ReadAhead().CachedCount(),
                static_cast<double>(form.Stack->ReadAhead().CachedBytes()) / 1e6,
                static_cast<double>(form.Stack->ReadAhead().PeakBytes()) / 1e6);
#else
    (void)form;
#endif
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    CalyxaApplication app(argc, argv);
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::path("/tmp/calyxa-viewer-series300/series");
    const double rate = argc > 2 ? std::atof(argv[2]) : 30.0;
    const double seconds = argc > 3 ? std::atof(argv[3]) : 5.0;
    if (!fs::is_directory(folder)) {
        std::fprintf(stderr, "no folder %s: run bench/make-viewer-series.sh /tmp/calyxa-viewer-series300 300\n",
                     folder.c_str());
        return 1;
    }

    TForm1 form;
    form.BrowseForFolder = [&](const QString&, const fs::path&, bool) { return folder; };
    form.ShowMessage = [](const QString&) {};
    form.resize(1280, 900);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "the window is not shown\n");
        return 1;
    }

    // Every picture that reaches the view.
    long shown = 0;
#ifdef CALYXA_HAS_STACK
    QObject::connect(form.Stack.get(), &TImageStack::Shown, [&shown](int, int, const TShowOutcome&) { ++shown; });
#else
    TImageIO& io = form.ImageView1->IO();
    io.OnUpdate = [&shown, view = form.ImageView1] {
        ++shown;
        view->Update();
    };
#endif
    int count = 0;
    if (!ShowFolder(form, shown, count))
        return 1;
    shown = 0;

    const THeld held = HoldDown(form, shown, rate, seconds);
    PrintReport(form, folder, count, rate, held);
    return 0;
}

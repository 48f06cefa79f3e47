// The thumbnails in the real main window, on the offscreen platform:
//   thumbs_window FOLDER50 FOLDER2000 [GRID_WIDTH]
// 1. Time from picking FOLDER50 (the folder row clicked) until every cell of the first view has
//    been painted with its thumbnail.
// 2. Paint times while scrolling FOLDER2000 a quarter row at a time: top to bottom while the worker
//    is still building, then with every thumbnail built (each new cell a cache miss), then up and
//    down over one screen (every cell a hit).
// 3. Memory: the process's resident set before the folder and once its 2,000 thumbnails are built,
//    and the bytes of the stored JPEG files.
// GRID_WIDTH widens the grid (the window's default is 213 pixels, one column).
#include "CalyxaApplication.h"
#include "MainUnit.h"
#include "TStringGrid.h"
#include "TThumbGrid.h"
#include "TThumbList.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

using namespace calyxa;
namespace fs = std::filesystem;

namespace {

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Whether every cell of the first view has been painted with its thumbnail: each is built, and the
// display cache holds its bitmap at the current size (it is made only when the cell is painted).
bool ViewPainted(TForm1& form)
{
    TThumbGrid& g = *form.viewMain;
    const int first = g.ViewIdx.load();
    const int last = std::min(g.ItemCount(), first + g.ViewColumns.load() * g.ViewRows.load());
    if (last <= first)
        return false;
    const auto& cache = form.Thumbs->Cache.DisplayCache;
    for (int i = first; i < last; ++i) {
        if (!form.Items[static_cast<size_t>(i)]->GotThumb.load(std::memory_order_acquire))
            return false;
        const bool cached = std::any_of(cache.begin(), cache.end(), [&](const auto& entry) {
            return entry->ItemIndex == i && entry->EntrySize == form.Thumbs->CurThumbSize;
        });
        if (!cached)
            return false;
    }
    return true;
}

void PickRow(TForm1& f, int row)
{
    TStringGrid* grid = f.StringGrid1;
    grid->scrollToItem(grid->item(row, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 0)).center());
}

int RowOf(TForm1& f, const fs::path& folder)
{
    for (int r = 0; r < f.StringGrid1->rowCount(); ++r)
        if (f.StringGrid1->item(r, 0) && FolderScan.FolderList()[static_cast<size_t>(r)] == folder)
            return r;
    return -1;
}

struct TStats {
    double mean = 0, p50 = 0, p99 = 0, max = 0;
    size_t n = 0;
};

TStats Stats(std::vector<double> v)
{
    TStats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.n = v.size();
    s.mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
    s.p50 = v[v.size() / 2];
    s.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    s.max = v.back();
    return s;
}

double ThreadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Paint times (ms) of synchronous repaints: the wall time, and the processor time of the
// user-interface thread (which leaves out the time other processes of a busy machine took).
struct TPaintTimes {
    std::vector<double> wall;
    std::vector<double> cpu;
};

// Scrolls from scroll position `from` to `to` a quarter row at a time, timing each repaint.
void Scroll(TForm1& f, int from, int to, TPaintTimes& times)
{
    TThumbGrid& g = *f.viewMain;
    QScrollBar* bar = g.verticalScrollBar();
    const int step = std::max(1, (g.CellHeight + g.CellSpace) / 4) * (to >= from ? 1 : -1);
    for (int v = from; step > 0 ? v <= to : v >= to; v += step) {
        bar->setValue(v);
        QCoreApplication::processEvents(); // the worker's messages, as the event loop runs them
        const double cpu = ThreadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        g.viewport()->repaint();
        times.wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        times.cpu.push_back(ThreadCpuMs() - cpu);
    }
}

void Print(const char* what, const TPaintTimes& t)
{
    const TStats w = Stats(t.wall);
    const TStats c = Stats(t.cpu);
    std::printf(
        "%-40s %5zu paints  wall: mean %5.2f  p99 %5.2f  max %6.2f ms   cpu: mean %5.2f  p99 %5.2f  max %5.2f ms\n",
        what, w.n, w.mean, w.p99, w.max, c.mean, c.p99, c.max);
}

// 1. First view of a newly chosen folder: the event loop runs until the cells are painted.
void TimeFirstView(TForm1& f, int row)
{
    QElapsedTimer clock;
    clock.start();
    PickRow(f, row);
    const qint64 clicked = clock.elapsed();
    while (!ViewPainted(f) && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
    const qint64 painted = clock.elapsed();
    std::printf("first view of %zu files painted with its %d thumbnails: %lld ms after the click (the click's "
                "handler itself: %lld ms)\n",
                f.Items.size(), f.viewMain->ViewColumns.load() * f.viewMain->ViewRows.load(),
                static_cast<long long>(painted), static_cast<long long>(clicked));
}

// Up and down over the first screen and a half, which the cache holds: every paint a hit.
void TimeWarmScrolling(TForm1& f)
{
    const int span = f.viewMain->viewport()->height() / 2;
    Scroll(f, 0, span, *std::make_unique<TPaintTimes>());
    TPaintTimes t;
    for (int i = 0; i < 5; ++i) {
        Scroll(f, span, 0, t);
        Scroll(f, 0, span, t);
    }
    Print("back and forth over one screen, warm", t);
}

// 3. The resident set at start, before the large folder and with its thumbnails built (KiB), beside
// the stored JPEG files and the display cache.
void PrintMemory(TForm1& f, long rssStart, long rssBefore, long rssBuilt)
{
    size_t jpegBytes = 0;
    for (const auto& r : f.Items)
        jpegBytes += r->Image ? r->Image->Data().size() : 0;
    std::printf("resident memory: %.1f MB at start, %.1f MB before the folder, %.1f MB with its %zu thumbnails built "
                "(%.1f MB of stored JPEG files); cache %.1f of %.1f MB\n",
                static_cast<double>(rssStart) / 1024.0, static_cast<double>(rssBefore) / 1024.0,
                static_cast<double>(rssBuilt) / 1024.0, f.Items.size(), static_cast<double>(jpegBytes) / 1048576.0,
                static_cast<double>(f.Thumbs->Cache.CacheBytes) / 1048576.0,
                static_cast<double>(f.Thumbs->Cache.CacheBudget) / 1048576.0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: thumbs_window FOLDER50 FOLDER2000 [GRID_WIDTH]\n");
        return 2;
    }
    const fs::path folder50 = fs::absolute(argv[1]);
    const fs::path folder2000 = fs::absolute(argv[2]);
    const int gridWidth = argc > 3 ? std::atoi(argv[3]) : 0;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    CalyxaApplication app(argc, argv);

    const long rssStart = ResidentKiB();
    TForm1 f;
    f.ShowMessage = [](const QString&) {};
    if (gridWidth > 0)
        f.viewMain->setMinimumWidth(gridWidth);
    f.show();
    if (!QTest::qWaitForWindowExposed(&f))
        return 1;

    // Scan both folders (their common parent, or each in turn) once; the rows are then picked.
    fs::path pick = folder50.parent_path() == folder2000.parent_path() ? folder50.parent_path() : folder50;
    f.BrowseForFolder = [&pick](const QString&, const fs::path&, bool) { return pick; };
    QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
    int row50 = RowOf(f, folder50);
    int row2000 = RowOf(f, folder2000);
    if (row50 < 0 || row2000 < 0) {
        std::fprintf(stderr, "the two folders must lie side by side in one parent folder\n");
        return 1;
    }
    std::printf("screen %dx%d, grid %dx%d, display size %d\n", f.screen()->size().width(), f.screen()->size().height(),
                f.viewMain->width(), f.viewMain->height(), f.tbSize->value());

    TimeFirstView(f, row50);

    // 2. and 3. The large folder.
    const long rssBefore = ResidentKiB();
    PickRow(f, row2000);
    QScrollBar* bar = f.viewMain->verticalScrollBar();
    {
        TPaintTimes t;
        Scroll(f, 0, bar->maximum(), t);
        Print("scrolling while the worker builds", t);
    }
    QElapsedTimer all;
    all.start();
    while (!f.Thumbs->ThumbThr->Finished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    QCoreApplication::processEvents();
    std::printf("all %zu thumbnails built %lld ms after that scroll ended\n", f.Items.size(),
                static_cast<long long>(all.elapsed()));
    const long rssBuilt = ResidentKiB();
    {
        // Every cell that comes into view is a miss: decode, fit, scale.
        f.Thumbs->Cache.ClearDisplayCache();
        TPaintTimes t;
        Scroll(f, 0, bar->maximum(), t);
        Print("top to bottom, built, cache cold", t);
    }
    TimeWarmScrolling(f);

    PrintMemory(f, rssStart, rssBefore, rssBuilt);
    return 0;
}

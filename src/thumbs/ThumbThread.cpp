#include "ThumbThread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace calyxa {

namespace {

// One step below the priority the thread was started with (the Linux thread's nice value + 1),
// so that the user interface keeps the processor.
void LowerThreadPriority()
{
    const id_t tid = static_cast<id_t>(::gettid());
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, tid, nice + 1);
}

} // namespace

ThumbThread::ThumbThread(const TThumbViewState* View, TThumbRecords* Items, TPostFunc post, TBuildFunc build)
    : ViewLink(View), ItemsLink(Items), fPost(std::move(post)), fBuild(std::move(build))
{
    fThread = std::thread([this] { Run(); });
}

ThumbThread::~ThumbThread()
{
    Terminate();
    WaitFor();
}

void ThumbThread::WaitFor()
{
    if (fThread.joinable())
        fThread.join();
}

void ThumbThread::Run()
{
    LowerThreadPriority();
    Execute();
    fFinished.store(true, std::memory_order_release);
}

void ThumbThread::PostThumbReady()
{
    if (fPost)
        fPost();
}

void ThumbThread::Execute()
{
    const TThumbViewState& view = *ViewLink;
    TThumbRecords& items = *ItemsLink;
    // Fixed for the thread's whole life; the rebuild makes one record per cell, in cell order.
    const int count = std::min(view.ItemCount(), static_cast<int>(items.size()));
    if (count == 0)
        return;

    int i = 0;
    int seen = view.ViewIdx.load(std::memory_order_relaxed);
    for (;;) {
        // One pass from i to the end, jumping to the view whenever the user has scrolled.
        while (i < count && !Terminated()) {
            const int v = view.ViewIdx.load(std::memory_order_relaxed);
            if (v != seen) {
                i = v - 1 < 0 ? 0 : v - 1; // the cell just before the first visible one
                seen = v;
                if (i >= count)
                    break;
            }
            TThumbData& r = *items[static_cast<size_t>(i)];
            if (!r.GotThumb.load(std::memory_order_acquire) && !Terminated()) {
                try {
                    fBuild(r);
                } catch (...) {
                    // A build that raises still finishes its record, so that the passes end.
                    r.GotThumb.store(true, std::memory_order_release);
                }
                // Repaint when the cell is in view, or within a row and a cell below it.
                const int top = view.ViewIdx.load(std::memory_order_relaxed);
                const int columns = view.ViewColumns.load(std::memory_order_relaxed);
                const int rows = view.ViewRows.load(std::memory_order_relaxed);
                if (top <= i && i <= top + columns * (rows + 1))
                    PostThumbReady();
            }
            ++i;
        }
        if (Terminated())
            return;
        int missing = 0;
        for (int k = 0; k < count; ++k)
            if (!items[static_cast<size_t>(k)]->GotThumb.load(std::memory_order_acquire))
                ++missing;
        if (missing == 0)
            break;
        i = 0; // another pass for the cells a jump forwards left behind
    }
    if (!Terminated())
        PostThumbReady();
}

} // namespace calyxa

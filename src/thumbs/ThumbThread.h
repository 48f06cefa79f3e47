// The thumbnail worker: one background thread that builds the records' thumbnails one file at a
// time, nearest to what the grid shows first, and asks the window to repaint the grid by posting
// WM_THUMBREADY when a cell in or near the view is done. It runs one step below normal priority.
//
// Shared without a lock: the grid's view state (TThumbViewState: atomics, relaxed, and its item
// count), the records list and each record's Name (fixed while a worker runs), and the
// records' thumbnail fields (published through GotThumb). The worker never calls the window nor
// any Qt code; it only posts (TThumbReadyChannel).
#pragma once

#include "TThumbData.h"
#include "TThumbViewState.h"

#include <QEvent>

#include <atomic>
#include <functional>
#include <thread>

namespace calyxa {

// The private message from the worker to the window: repaint the grid.
constexpr QEvent::Type WM_THUMBREADY = static_cast<QEvent::Type>(0x0C36);

class ThumbThread {
public:
    // Builds one record's thumbnail and sets its GotThumb last (TThumbBuilder::BuildThumbnail).
    using TBuildFunc = std::function<void(TThumbData& record)>;
    // Posts WM_THUMBREADY to the window (TThumbReadyChannel::Post); called on the worker thread.
    using TPostFunc = std::function<void()>;

    // Stores the links and starts the thread at once: it runs as soon as the constructor returns.
    // The view state, the records, the builder and the channel behind post must stay unchanged until
    // the thread has been stopped and freed.
    ThumbThread(const TThumbViewState* View, TThumbRecords* Items, TPostFunc post, TBuildFunc build);
    // Asks the thread to terminate and waits for it.
    ~ThumbThread();
    ThumbThread(const ThumbThread&) = delete;
    ThumbThread& operator=(const ThumbThread&) = delete;

    const TThumbViewState* const ViewLink;
    TThumbRecords* const ItemsLink;

    // Asks the thread to end; it does so before its next record or build. A build that runs is
    // finished first.
    void Terminate() { fTerminated.store(true, std::memory_order_relaxed); }
    bool Terminated() const { return fTerminated.load(std::memory_order_relaxed); }
    // Waits until the thread has ended.
    void WaitFor();
    // True once Execute has returned.
    bool Finished() const { return fFinished.load(std::memory_order_acquire); }

private:
    // The scheduling loop, on the worker thread.
    void Execute();
    void Run();
    void PostThumbReady();

    const TPostFunc fPost;
    const TBuildFunc fBuild;
    std::atomic<bool> fTerminated{false};
    std::atomic<bool> fFinished{false};
    std::thread fThread;
};

} // namespace calyxa

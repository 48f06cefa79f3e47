/*
 * Passes instances from Push to worker threads that store them through the cache. One mutex guards
 * the queue, the counters and the first error. A single condition variable serves producers,
 * workers and Finish, which is why every change wakes all waiters. An error is never cleared, so
 * after one each Push and Finish throws it again.
 */
#include "TStoreQueue.h"

#include "TArchiveError.h"
#include "TRetrieveCache.h"

namespace calyxa::archive {

TStoreQueue::TStoreQueue(TRetrieveCache& cache, size_t maxQueuedBytes, int threads)
    : FCache(cache), FMaxBytes(maxQueuedBytes)
{
    for (int i = 0; i < threads; ++i)
        FThreads.emplace_back([this] { Work(); });
}

TStoreQueue::~TStoreQueue()
{
    {
        std::lock_guard lock(FMutex);
        // Workers check this before taking an item, so each ends after the instance in its hands.
        FStopping = true;
        FItems.clear();
        FQueuedBytes = 0;
    }
    FChanged.notify_all();
    for (std::thread& t : FThreads)
        t.join();
}

void TStoreQueue::ThrowIfFailed()
{
    if (FError)
        std::rethrow_exception(FError);
}

void TStoreQueue::Push(std::vector<std::uint8_t> bytes, std::filesystem::path folder)
{
    std::unique_lock lock(FMutex);
    // One instance larger than the limit still goes in, alone.
    FChanged.wait(lock, [&] { return FError || FItems.empty() || FQueuedBytes + bytes.size() <= FMaxBytes; });
    ThrowIfFailed();
    FQueuedBytes += bytes.size();
    FItems.push_back({std::move(bytes), std::move(folder)});
    lock.unlock();
    FChanged.notify_all();
}

void TStoreQueue::Finish()
{
    std::unique_lock lock(FMutex);
    // An empty queue is not enough: FBusy counts the instances taken out but still being written.
    FChanged.wait(lock, [&] { return FError || (FItems.empty() && FBusy == 0); });
    ThrowIfFailed();
}

int TStoreQueue::Stored() const
{
    std::lock_guard lock(FMutex);
    return FStored;
}

void TStoreQueue::Work()
{
    std::unique_lock lock(FMutex);
    for (;;) {
        FChanged.wait(lock, [&] { return FStopping || !FItems.empty(); });
        if (FStopping)
            return;
        TItem item = std::move(FItems.front());
        FItems.pop_front();
        // Bytes being stored no longer count against the limit, so memory in use can exceed it by
        // one instance per worker.
        FQueuedBytes -= item.Bytes.size();
        ++FBusy;
        lock.unlock();
        FChanged.notify_all(); // room for the next Push
        std::exception_ptr error;
        try {
            const std::filesystem::path stored = FCache.Store(item.Bytes);
            // Paths are compared as text, so the folder given to Push must be built as the cache
            // builds it, by SeriesFolder.
            if (stored.parent_path() != item.Folder) {
                std::error_code ec;
                std::filesystem::remove(stored, ec);
                throw TArchiveError(TArchiveError::TKind::BadData, "the answer holds an instance of another series");
            }
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is carried
            // over to the pushing thread.
            error = std::current_exception();
        }
        lock.lock();
        --FBusy;
        if (error && !FError) {
            FError = error;
            FItems.clear(); // nothing after a failure is stored
            FQueuedBytes = 0;
        } else if (!error) {
            ++FStored;
        }
        FChanged.notify_all();
    }
}

} // namespace calyxa::archive

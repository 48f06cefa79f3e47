// Stores retrieved instances in the cache on worker threads while the next ones arrive, so that a
// retrieval waits for the disk (each file is flushed before it is renamed into place) no longer than
// for the network. Bounded: Push blocks while the instances waiting hold more than a limit of bytes.
// An instance that cannot be stored (not DICOM, of another series, a full disk) is an error the next
// Push or Finish throws; what was queued after it is dropped. Whole files only, whatever happens: an
// instance is either stored whole by TRetrieveCache or not at all.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace calyxa::archive {

class TRetrieveCache;

class TStoreQueue {
public:
    TStoreQueue(TRetrieveCache& cache, size_t maxQueuedBytes, int threads);
    // Drops what has not started and waits for the instances being stored.
    ~TStoreQueue();
    TStoreQueue(const TStoreQueue&) = delete;
    TStoreQueue& operator=(const TStoreQueue&) = delete;

    // Queues one instance, which must land in folder (its series' folder in the cache); throws the
    // error of an earlier instance, if one failed.
    void Push(std::vector<std::uint8_t> bytes, std::filesystem::path folder);
    // Waits until every queued instance is stored; throws the first error.
    void Finish();
    // Instances stored so far.
    int Stored() const;

private:
    struct TItem {
        std::vector<std::uint8_t> Bytes;
        std::filesystem::path Folder;
    };
    void Work();
    void ThrowIfFailed(); // with the lock held

    TRetrieveCache& FCache;
    size_t FMaxBytes;
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<TItem> FItems;
    size_t FQueuedBytes = 0;
    int FBusy = 0;
    int FStored = 0;
    bool FStopping = false;
    std::exception_ptr FError;
    std::vector<std::thread> FThreads;
};

} // namespace calyxa::archive

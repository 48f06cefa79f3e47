// Reading pictures ahead on a worker thread. The window's thread gives a plan (the picture wanted
// now first, then its neighbours in the order they should be read); the worker reads the first
// key of the plan that is not cached yet, each with an image IO object of its own
// (TDecodedImage::Read), into a cache of decoded pictures within a budget of bytes (TDecodeCache),
// and then tells the window's thread through Decoded(). It reads a neighbour only while the
// pictures before it in the plan and one more of the size last read fit the budget, so it never
// reads what it would evict at once. A failed read is cached too (its outcome is the picture), so
// a damaged file is not read again and again.
//
// Shared between the threads: the plan, the cache and the counters, under one lock that the
// worker never holds while it reads; a picture is handed over whole (never changed once cached).
// The worker tells the window's thread by writing to an eventfd (no Qt on the worker; the kernel's
// ordering, which ThreadSanitizer sees, as TThumbReadyChannel does for the thumbnails).
#pragma once

#include "TDecodeCache.h"
#include "TDecodedImage.h"

#include <QObject>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QSocketNotifier;

namespace calyxa {

class TReadAhead : public QObject {
    Q_OBJECT
public:
    // How a key is read (on the worker thread); TDecodedImage::Read unless a test sets its own.
    using TReader = std::function<std::shared_ptr<TDecodedImage>(const TImageKey&)>;

    // Starts the worker, which waits for a plan.
    explicit TReadAhead(size_t budgetBytes, TReader reader = {}, QObject* parent = nullptr);
    // Stops the worker; a read that runs is finished first.
    ~TReadAhead() override;
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    // The keys to read, the one wanted now first. Keys of an earlier plan not in it are no longer
    // read; what was read of them stays cached until the budget needs the room.
    void SetPlan(std::vector<TImageKey> plan);
    // The decoded picture of key, or nullptr when it is not (yet) read.
    std::shared_ptr<const TDecodedImage> Find(const TImageKey& key) const;
    // Forgets what was read of key (its file changed since): it is read again when planned.
    void Forget(const TImageKey& key);
    // Forgets everything read (the files may have changed: another folder was opened).
    void Clear();

    size_t Budget() const;
    size_t CachedBytes() const;
    size_t CachedCount() const;
    // The most bytes the cache held after any read, and the reads done, since the start.
    size_t PeakBytes() const;
    size_t Reads() const;
    // Whether the worker has nothing left to read in the plan (reads done, or the budget full).
    bool Idle() const;

signals:
    // One or more reads have finished since the last time (on the window's thread).
    void Decoded();

private:
    void Work();
    // The next key to read under the lock; none when there is nothing to read now.
    std::optional<TImageKey> NextKey() const;
    void Post();
    void Deliver();

    const TReader fReader;
    mutable std::mutex fLock;
    std::condition_variable fWake;
    std::vector<TImageKey> fPlan;
    TDecodeCache fCache;
    std::optional<TImageKey> fReading; // the key the worker reads now
    size_t fLastBytes = 0;             // the size of the last picture read, the estimate of the next
    size_t fPeakBytes = 0;
    size_t fReads = 0;
    uint64_t fGeneration = 0; // Clear() drops the reads that were running before it
    bool fStop = false;
    int fFd = -1;
    QSocketNotifier* fNotifier = nullptr;
    std::thread fWorker;
};

} // namespace calyxa

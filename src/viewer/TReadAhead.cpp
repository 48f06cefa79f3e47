/*
 * Fills a cache of decoded pictures from one worker thread. SetPlan wakes Work, which takes a key
 * from NextKey, reads it without the lock, caches the result and calls Post; the notifier then
 * runs Deliver, which emits Decoded. NextKey expects fLock to be held by its caller.
 */
#include "TReadAhead.h"

#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace calyxa {

TReadAhead::TReadAhead(size_t budgetBytes, TReader reader, QObject* parent)
    : QObject(parent), fReader(reader ? std::move(reader) : TReader(&TDecodedImage::Read)), fCache(budgetBytes)
{
    fFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fFd >= 0) {
        fNotifier = new QSocketNotifier(fFd, QSocketNotifier::Read, this);
        connect(fNotifier, &QSocketNotifier::activated, this, [this] { Deliver(); });
    }
    // Started last, since Work uses the cache, the plan and, through Post, fFd.
    fWorker = std::thread([this] { Work(); });
}

TReadAhead::~TReadAhead()
{
    {
        std::lock_guard<std::mutex> lock(fLock);
        fStop = true;
    }
    fWake.notify_all();
    // The worker may still write to fFd in Post, so it is joined before the descriptor is closed;
    // the notifier goes first too, so that it does not watch a closed descriptor.
    fWorker.join();
    delete fNotifier;
    if (fFd >= 0)
        ::close(fFd);
}

void TReadAhead::SetPlan(std::vector<TImageKey> plan)
{
    {
        std::lock_guard<std::mutex> lock(fLock);
        fPlan = std::move(plan);
        fCache.Trim(fPlan);
    }
    fWake.notify_all();
}

std::shared_ptr<const TDecodedImage> TReadAhead::Find(const TImageKey& key) const
{
    std::lock_guard<std::mutex> lock(fLock);
    return fCache.Find(key);
}

void TReadAhead::Forget(const TImageKey& key)
{
    {
        std::lock_guard<std::mutex> lock(fLock);
        fCache.Remove(key);
    }
    // A worker asleep with its whole plan cached may now have this key to read again.
    fWake.notify_all();
}

void TReadAhead::Clear()
{
    std::lock_guard<std::mutex> lock(fLock);
    fCache.Clear();
    fPlan.clear();
    ++fGeneration;
}

size_t TReadAhead::Budget() const
{
    std::lock_guard<std::mutex> lock(fLock);
    return fCache.Budget();
}

size_t TReadAhead::CachedBytes() const
{
    std::lock_guard<std::mutex> lock(fLock);
    return fCache.Bytes();
}

size_t TReadAhead::CachedCount() const
{
    std::lock_guard<std::mutex> lock(fLock);
    return fCache.Count();
}

size_t TReadAhead::PeakBytes() const
{
    std::lock_guard<std::mutex> lock(fLock);
    return fPeakBytes;
}

size_t TReadAhead::Reads() const
{
    std::lock_guard<std::mutex> lock(fLock);
    return fReads;
}

bool TReadAhead::Idle() const
{
    std::lock_guard<std::mutex> lock(fLock);
    // NextKey skips the key being read, so during the last read it alone would already report
    // nothing left.
    return !fReading && !NextKey();
}

std::optional<TImageKey> TReadAhead::NextKey() const
{
    // The first key of the plan not read; a neighbour only while it would fit beside the pictures
    // before it in the plan.
    size_t before = 0;
    for (size_t i = 0; i < fPlan.size(); ++i) {
        const TImageKey& key = fPlan[i];
        if (std::shared_ptr<const TDecodedImage> image = fCache.Find(key)) {
            before += image->Bytes();
            continue;
        }
        if (fReading && *fReading == key)
            continue;
        // The first key is exempt, so the picture wanted now is read whatever its size. With a
        // budget of 100 and a last size of 40, a cached 30 lets the next key in (70), but 30 + 40
        // cached stops the one after (110).
        if (i > 0 && before + fLastBytes > fCache.Budget())
            return std::nullopt;
        return key;
    }
    return std::nullopt;
}

void TReadAhead::Work()
{
    std::unique_lock<std::mutex> lock(fLock);
    for (;;) {
        std::optional<TImageKey> key;
        fWake.wait(lock, [&] { return fStop || (key = NextKey()).has_value(); });
        if (fStop)
            return;
        fReading = key;
        const uint64_t generation = fGeneration;
        lock.unlock();
        std::shared_ptr<TDecodedImage> image = fReader(*key);
        lock.lock();
        fReading.reset();
        if (image && generation == fGeneration) {
            // Taken before the move below empties image.
            fLastBytes = image->Bytes();
            fCache.Add(std::move(image), fPlan);
            fPeakBytes = std::max(fPeakBytes, fCache.Bytes());
            ++fReads;
            Post();
        }
    }
}

void TReadAhead::Post()
{
    if (fFd < 0)
        return;
    const uint64_t one = 1;
    // Non-blocking: should the counter ever be full, a wake-up is pending anyway.
    [[maybe_unused]] const ssize_t n = ::write(fFd, &one, sizeof one);
}

void TReadAhead::Deliver()
{
    uint64_t posts = 0;
    // Reading resets the counter to zero, so three posts made before the event loop gets here give
    // one Decoded.
    if (fFd < 0 || ::read(fFd, &posts, sizeof posts) != static_cast<ssize_t>(sizeof posts) || posts == 0)
        return;
    emit Decoded();
}

} // namespace calyxa

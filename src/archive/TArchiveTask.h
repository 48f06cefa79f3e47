// One archive call (a search, a listing of series, a retrieval) on a worker thread, so that the
// window stays live while the archive answers. The window's thread starts it, reads its progress,
// may cancel it, and reads its outcome once Done(): a failure keeps the error's words and kind.
#pragma once

#include "TArchiveClient.h"
#include "TArchiveError.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace calyxa::archive {

class TArchiveTask {
public:
    // The call; it reports progress and sees the cancel through the control it is given.
    using TWork = std::function<void(const TRetrieveControl& control)>;

    TArchiveTask() = default;
    TArchiveTask(const TArchiveTask&) = delete;
    TArchiveTask& operator=(const TArchiveTask&) = delete;
    // Cancels a call still running and waits for its worker.
    ~TArchiveTask();

    // Starts the call on a worker; once per task.
    void Start(TWork work);
    // Asks the call to stop; a call that cannot be stopped (a search) ends by its own timeout.
    void Cancel() { fCancel.store(true); }
    bool Cancelled() const { return fCancel.load(); }
    bool Done() const { return fDone.load(std::memory_order_acquire); }
    void Wait();

    // Instances stored so far and expected (-1 while unknown), as the call last reported.
    int Stored() const { return fStored.load(std::memory_order_relaxed); }
    int Expected() const { return fExpected.load(std::memory_order_relaxed); }

    // The outcome, once Done(): whether the call threw, its message and its kind.
    bool Failed() const { return fFailed; }
    const std::string& Error() const { return fError; }
    TArchiveError::TKind ErrorKind() const { return fErrorKind; }

private:
    void Run(const TWork& work);

    std::thread fWorker;
    std::atomic<bool> fCancel{false};
    std::atomic<bool> fDone{false};
    std::atomic<int> fStored{0};
    std::atomic<int> fExpected{-1};
    bool fFailed = false;
    std::string fError;
    TArchiveError::TKind fErrorKind = TArchiveError::TKind::Protocol;
};

} // namespace calyxa::archive

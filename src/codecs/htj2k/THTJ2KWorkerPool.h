// The HTJ2K helper processes of the program (THTJ2KWorker): each decode takes an idle one, or
// starts one while fewer than the limit run, or waits for one; a helper that died (a hostile
// codestream ended it) is replaced by a new one at the next decode. The helpers end when the
// program ends, however it ends: each one's socket closes then and it leaves its loop. At a
// normal exit the program's pool also waits for its idle helpers (EndIdleHelpers).
#pragma once

#include "THTJ2KJob.h"
#include "THTJ2KWorker.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace calyxa {

enum class TPoolOutcome {
    Done,      // the frame decoded; take() had its result
    Failed,    // OpenJPH refused the codestream, or it ended or hung the helper
    NoProcess, // no helper could be started, or no shared memory had
};

class THTJ2KWorkerPool {
public:
    // Helpers of the program `program`, at most maxWorkers at once.
    THTJ2KWorkerPool(std::string program, size_t maxWorkers);
    ~THTJ2KWorkerPool();
    THTJ2KWorkerPool(const THTJ2KWorkerPool&) = delete;
    THTJ2KWorkerPool& operator=(const THTJ2KWorkerPool&) = delete;

    // The program's pool of calyxa-htj2k-worker, installed next to the program (in its folder, or
    // in ../libexec/calyxa); null when there is none. Never destroyed: threads may decode until
    // the program ends.
    static THTJ2KWorkerPool* Shared();
    // Where the helper program is, or empty.
    static std::string FindHelperProgram();

    // Decodes codestream in a helper (THTJ2KWorker::Decode). A helper that died of a frame is
    // replaced, and the frame given once more to a new helper when it did not run out of time (a
    // helper ended from outside, or between frames, costs no frame).
    TPoolOutcome Decode(std::span<const uint8_t> codestream, const THTJ2KJob& job, int timeoutMs,
                        const std::function<void(std::span<const uint8_t> result)>& take);

    // Ends the idle helpers and waits for them (a decode later starts a new one).
    void EndIdleHelpers();

    // The process ids of the helpers running now (idle or busy).
    std::vector<pid_t> HelperPids() const;

private:
    std::unique_ptr<THTJ2KWorker> Acquire();
    void Release(std::unique_ptr<THTJ2KWorker> worker);

    const std::string fProgram;
    const size_t fMaxWorkers;
    mutable std::mutex fMutex;
    std::condition_variable fIdleOrFree;
    std::vector<std::unique_ptr<THTJ2KWorker>> fIdle;
    std::vector<pid_t> fRunning; // every helper's pid, idle or busy
    size_t fStarting = 0;        // helpers being started
};

} // namespace calyxa

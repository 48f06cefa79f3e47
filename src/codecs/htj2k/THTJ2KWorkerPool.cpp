/*
 * Runs each decode in a borrowed helper process: Decode takes a worker through Acquire, calls it
 * without holding the lock, and hands it back through Release. fMutex guards fIdle, fRunning and
 * fStarting; starting a helper or waiting for one to end happens with it unlocked, so other
 * threads can go on meanwhile. fIdleOrFree wakes threads waiting in Acquire when a worker turns
 * idle or a place under the limit comes free.
 */
#include "THTJ2KWorkerPool.h"

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <thread>

#include <unistd.h>

namespace calyxa {

namespace {

constexpr const char* kHelperName = "calyxa-htj2k-worker";

// The monotonic clock keeps elapsed times right when the system time is changed.
int64_t NowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool Runnable(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

} // namespace

// A limit of 0 is raised to 1, since Acquire would otherwise wait forever.
THTJ2KWorkerPool::THTJ2KWorkerPool(std::string program, size_t maxWorkers)
    : fProgram(std::move(program)), fMaxWorkers(std::max<size_t>(maxWorkers, 1))
{
}

THTJ2KWorkerPool::~THTJ2KWorkerPool() { EndIdleHelpers(); }

std::string THTJ2KWorkerPool::FindHelperProgram()
{
    char exe[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n > 0) {
        const std::string self(exe, static_cast<size_t>(n));
        // Keeps the slash: /usr/bin/viewer gives /usr/bin/.
        const std::string folder = self.substr(0, self.find_last_of('/') + 1);
        for (const std::string& candidate : {folder + kHelperName, folder + "../libexec/calyxa/" + kHelperName})
            if (Runnable(candidate))
                return candidate;
    }
#ifdef CALYXA_HTJ2K_WORKER_BUILD_PATH
    // A program of the build tree (a test) in a folder of its own.
    if (Runnable(CALYXA_HTJ2K_WORKER_BUILD_PATH))
        return CALYXA_HTJ2K_WORKER_BUILD_PATH;
#endif
    return {};
}

THTJ2KWorkerPool* THTJ2KWorkerPool::Shared()
{
    // Initialised once, even with several threads calling; a null result is kept too, so the
    // search is not repeated.
    static THTJ2KWorkerPool* const pool = [] {
        const std::string program = FindHelperProgram();
        // As many helpers as decodes can run at once on the machine's cores (the thumbnails').
        const size_t cores = std::max(2u, std::thread::hardware_concurrency());
        if (program.empty())
            return static_cast<THTJ2KWorkerPool*>(nullptr);
        // Between 2 and 16 helpers: an unknown core count (0) gives 2, and 32 cores give 16.
        auto* made = new THTJ2KWorkerPool(program, std::min<size_t>(cores, 16));
        // At exit the idle helpers end and are waited for, so that the program's own end accounts
        // for them (a busy one ends when its socket closes with the program).
        std::atexit([] { THTJ2KWorkerPool::Shared()->EndIdleHelpers(); });
        return made;
    }();
    return pool;
}

std::unique_ptr<THTJ2KWorker> THTJ2KWorkerPool::Acquire()
{
    std::unique_lock lock(fMutex);
    while (true) {
        while (!fIdle.empty()) {
            std::unique_ptr<THTJ2KWorker> worker = std::move(fIdle.back());
            fIdle.pop_back();
            if (!worker->Ended())
                return worker;
            // Ended while idle (killed from outside): replaced below.
            std::erase(fRunning, worker->Pid());
            lock.unlock();
            worker.reset();
            lock.lock();
        }
        // Helpers still starting count too, or threads could pass the limit together: with a limit
        // of 4, 3 running and 1 starting, the next caller waits.
        if (fRunning.size() + fStarting < fMaxWorkers)
            break;
        fIdleOrFree.wait(lock);
    }
    ++fStarting;
    lock.unlock();
    std::unique_ptr<THTJ2KWorker> worker = THTJ2KWorker::Start(fProgram);
    lock.lock();
    --fStarting;
    // A failed start frees its reserved place, so one waiter is woken to try for itself.
    if (worker)
        fRunning.push_back(worker->Pid());
    else
        fIdleOrFree.notify_one();
    return worker;
}

void THTJ2KWorkerPool::Release(std::unique_ptr<THTJ2KWorker> worker)
{
    std::unique_lock lock(fMutex);
    if (worker->Ended()) {
        std::erase(fRunning, worker->Pid());
        lock.unlock();
        worker.reset(); // waits for the process
        lock.lock();
    } else {
        fIdle.push_back(std::move(worker));
    }
    fIdleOrFree.notify_one();
}

TPoolOutcome THTJ2KWorkerPool::Decode(std::span<const uint8_t> codestream, const THTJ2KJob& job, int timeoutMs,
                                      const std::function<void(std::span<const uint8_t> result)>& take)
{
    // A second attempt cannot call take twice, because the worker calls it only just before
    // returning Done.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::unique_ptr<THTJ2KWorker> worker = Acquire();
        if (!worker)
            return TPoolOutcome::NoProcess;
        const int64_t started = NowMs();
        TWorkerOutcome outcome = TWorkerOutcome::Died;
        try {
            outcome = worker->Decode(codestream, job, timeoutMs, take);
        } catch (...) { // from take (out of memory): the helper is still fit for work
            Release(std::move(worker));
            throw;
        }
        // Died covers both a crash and a kill at the time limit; the elapsed time tells them
        // apart. With a limit of 5000 ms, a crash after 40 ms is tried again, while a hang is not
        // given another 5 seconds.
        const bool timedOut = NowMs() - started >= timeoutMs;
        Release(std::move(worker));
        switch (outcome) {
        case TWorkerOutcome::Done: return TPoolOutcome::Done;
        case TWorkerOutcome::Refused: return TPoolOutcome::Failed;
        case TWorkerOutcome::NoMemory: return TPoolOutcome::NoProcess;
        case TWorkerOutcome::Died:
            if (timedOut)
                return TPoolOutcome::Failed;
            break;
        }
    }
    return TPoolOutcome::Failed;
}

void THTJ2KWorkerPool::EndIdleHelpers()
{
    // The workers are moved out under the lock and ended after it, as End may wait about a second
    // for each.
    std::vector<std::unique_ptr<THTJ2KWorker>> idle;
    {
        std::lock_guard lock(fMutex);
        idle.swap(fIdle);
        for (const auto& worker : idle)
            std::erase(fRunning, worker->Pid());
    }
    for (const auto& worker : idle)
        worker->End();
    fIdleOrFree.notify_all();
}

std::vector<pid_t> THTJ2KWorkerPool::HelperPids() const
{
    std::lock_guard lock(fMutex);
    return fRunning;
}

} // namespace calyxa

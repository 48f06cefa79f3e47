// The extra threads the whole process may spend on splitting one piece of work by rows: one count,
// shared by every caller, so that callers already running side by side (the thumbnail workers, the
// read-ahead) do not each start as many threads as the machine has cores. The threads are the
// budget's own, started when first needed and kept; a caller hands them parts of its work
// (ParallelRows) and does every part itself that none of them has begun.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace calyxa {

class TRowBudget {
public:
    // A budget of extraThreads threads besides the callers' own (0 or more).
    explicit TRowBudget(int extraThreads);
    ~TRowBudget();
    TRowBudget(const TRowBudget&) = delete;
    TRowBudget& operator=(const TRowBudget&) = delete;

    // The process's budget: one thread fewer than the machine has cores (none on one core).
    static TRowBudget& Shared();

    // Takes up to wanted threads from the budget; returns how many it took (0 when it is spent).
    int Take(int wanted);
    // Returns count threads taken before.
    void Give(int count);
    // Threads not taken now.
    int Available() const { return fAvailable.load(std::memory_order_relaxed); }
    int Size() const { return fSize; }

    // Has one of the budget's threads run task, once, as soon as one is free. The caller has taken
    // a thread for it (Take); task must not throw. False when no thread could be started (the
    // task then never runs).
    bool Post(std::function<void()> task);

private:
    void Work();

    const int fSize;
    std::atomic<int> fAvailable;
    std::mutex fMutex;
    std::condition_variable fWake;
    std::deque<std::function<void()>> fTasks;
    std::vector<std::thread> fThreads;
    bool fStopping = false;
};

} // namespace calyxa

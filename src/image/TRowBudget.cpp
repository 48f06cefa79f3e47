/*
 * Keeps two things apart: an atomic count that Take and Give adjust without a lock, and a task
 * queue under a mutex that Post fills and Work empties. Post does not touch the count, so a caller
 * pairs it with Take and Give itself. Each thread loops in Work until the destructor sets the stop
 * flag and joins it.
 */
#include "TRowBudget.h"

#include <algorithm>
#include <system_error>

namespace calyxa {

// Shared passes -1 when hardware_concurrency reports 0; the clamp makes that an empty budget.
TRowBudget::TRowBudget(int extraThreads) : fSize(std::max(extraThreads, 0)), fAvailable(fSize) { }

TRowBudget::~TRowBudget()
{
    {
        const std::lock_guard<std::mutex> lock(fMutex);
        fStopping = true;
    }
    fWake.notify_all();
    for (std::thread& t : fThreads)
        t.join();
}

TRowBudget& TRowBudget::Shared()
{
    // Never destroyed: its threads wait for work until the process ends.
    static TRowBudget* budget = new TRowBudget(static_cast<int>(std::thread::hardware_concurrency()) - 1);
    return *budget;
}

int TRowBudget::Take(int wanted)
{
    if (wanted <= 0)
        return 0;
    int now = fAvailable.load(std::memory_order_relaxed);
    for (;;) {
        const int take = std::min(now, wanted);
        if (take <= 0)
            return 0;
        // A failed exchange reloads now, so the amount is worked out afresh. With 3 left and 5
        // wanted, it takes 3.
        if (fAvailable.compare_exchange_weak(now, now - take, std::memory_order_acq_rel, std::memory_order_relaxed))
            return take;
    }
}

void TRowBudget::Give(int count)
{
    if (count > 0)
        fAvailable.fetch_add(count, std::memory_order_acq_rel);
}

bool TRowBudget::Post(std::function<void()> task)
{
    {
        const std::lock_guard<std::mutex> lock(fMutex);
        // The budget's threads are started as the tasks waiting for them need, never more than
        // the budget.
        const size_t busy = fTasks.size() + 1;
        if (fThreads.size() < std::min(busy, static_cast<size_t>(fSize))) {
            try {
                fThreads.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                // An earlier thread can still run the task; with none, queueing it would strand
                // it.
                if (fThreads.empty())
                    return false;
            }
        }
        fTasks.push_back(std::move(task));
    }
    fWake.notify_one();
    return true;
}

void TRowBudget::Work()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(fMutex);
            fWake.wait(lock, [this] { return fStopping || !fTasks.empty(); });
            // Stopping ends the loop only once the queue is empty, so tasks already posted still
            // run.
            if (fTasks.empty())
                return; // stopping
            task = std::move(fTasks.front());
            fTasks.pop_front();
        }
        task();
    }
}

} // namespace calyxa

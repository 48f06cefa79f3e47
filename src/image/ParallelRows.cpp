#include "ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace calyxa {

namespace {

// One call's rows in parts, which the caller and the budget's threads take one after the other.
// Shared by the threads it was posted to: one that comes late finds no part left and lets it go.
struct TRowsJob {
    std::function<void(size_t, size_t)> Work;
    size_t Rows = 0;
    size_t Parts = 0;
    std::atomic<size_t> Next{0}; // the next part to take
    std::mutex Mutex;
    std::condition_variable AllDone;
    size_t Done = 0; // parts finished (under Mutex)

    // Takes parts until none is left.
    void Run()
    {
        for (;;) {
            const size_t k = Next.fetch_add(1, std::memory_order_relaxed);
            if (k >= Parts)
                return;
            Work(Rows * k / Parts, Rows * (k + 1) / Parts);
            const std::lock_guard<std::mutex> lock(Mutex);
            if (++Done == Parts)
                AllDone.notify_all();
        }
    }
};

} // namespace

void ParallelRows(size_t rows, size_t minRows, const std::function<void(size_t begin, size_t end)>& work,
                  TRowBudget& budget)
{
    if (rows == 0)
        return;
    const size_t most = std::max<size_t>(rows / std::max<size_t>(minRows, 1), 1);
    const int wanted = static_cast<int>(std::min<size_t>(most - 1, static_cast<size_t>(budget.Size())));
    const int extra = budget.Take(wanted);
    if (extra == 0) {
        work(0, rows);
        return;
    }
    // More parts than threads, so that a thread that starts late leaves its share to the others.
    auto job = std::make_shared<TRowsJob>();
    job->Work = work;
    job->Rows = rows;
    job->Parts = std::min<size_t>(most, static_cast<size_t>(extra + 1) * 4);
    for (int i = 0; i < extra; ++i)
        if (!budget.Post([job] { job->Run(); }))
            break;
    job->Run();
    {
        std::unique_lock<std::mutex> lock(job->Mutex);
        job->AllDone.wait(lock, [&] { return job->Done == job->Parts; });
    }
    budget.Give(extra);
}

} // namespace calyxa

// One archive call on a worker: its progress, its cancel and its failure as the window reads them.
#include "TArchiveTask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace calyxa::archive {
namespace {

// Gives up after about 5 s (500 steps of 10 ms) and returns either way, so the caller checks
// Done() itself. A hung call then shows as a failed check.
void WaitDone(const TArchiveTask& task)
{
    for (int i = 0; i < 500 && !task.Done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST(ArchiveTask, ReportsProgressAndSucceeds)
{
    TArchiveTask task;
    // -1 means that no total has been reported yet.
    EXPECT_EQ(task.Expected(), -1);
    int result = 0;
    task.Start([&](const TRetrieveControl& c) {
        c.Progress(3, 7);
        result = 42;
    });
    WaitDone(task);
    ASSERT_TRUE(task.Done());
    // result is a plain int written by the worker, so it is read after Wait().
    task.Wait();
    EXPECT_FALSE(task.Failed());
    EXPECT_EQ(result, 42);
    EXPECT_EQ(task.Stored(), 3);
    EXPECT_EQ(task.Expected(), 7);
}

TEST(ArchiveTask, KeepsTheFailuresWordsAndKind)
{
    struct TCase {
        std::function<void()> Throw;
        TArchiveError::TKind Kind;
        const char* Words;
    };
    // A TArchiveError keeps its kind. A runtime_error keeps its words but becomes Protocol, and
    // the thrown int, which has no text, becomes Protocol with "unknown reason".
    const TCase cases[] = {
        {[] { throw TArchiveError(TArchiveError::TKind::Refused, "http://h/dicom-web: 401 Unauthorized"); },
         TArchiveError::TKind::Refused, "http://h/dicom-web: 401 Unauthorized"},
        {[] { throw std::runtime_error("out of memory"); }, TArchiveError::TKind::Protocol, "out of memory"},
        {[] { throw 7; }, TArchiveError::TKind::Protocol, "unknown reason"},
    };
    for (const TCase& c : cases) {
        TArchiveTask task;
        task.Start([&](const TRetrieveControl&) { c.Throw(); });
        // Wait() does not rethrow: the failure stays in the task for Failed(), ErrorKind() and
        // Error().
        task.Wait();
        ASSERT_TRUE(task.Done());
        EXPECT_TRUE(task.Failed());
        EXPECT_EQ(task.ErrorKind(), c.Kind);
        EXPECT_NE(task.Error().find(c.Words), std::string::npos) << task.Error();
    }
}

TEST(ArchiveTask, TheCallSeesTheCancelAndTheTaskWaitsForIt)
{
    // The flag proves that the call is running before Done() is checked. The call cannot end
    // before Cancel(), so Done() must be false there.
    std::atomic<bool> started{false};
    auto task = std::make_unique<TArchiveTask>();
    task->Start([&](const TRetrieveControl& c) {
        started = true;
        while (!c.Cancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        throw TArchiveError(TArchiveError::TKind::Cancelled, "cancelled");
    });
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(task->Done());
    task->Cancel();
    WaitDone(*task);
    EXPECT_TRUE(task->Done());
    EXPECT_EQ(task->ErrorKind(), TArchiveError::TKind::Cancelled);
    // A task destroyed while its call runs cancels it and waits.
    auto running = std::make_unique<TArchiveTask>();
    std::atomic<bool> ended{false};
    // Nothing waits for this call to start, so the cancel may come before its first look at
    // Cancelled().
    running->Start([&](const TRetrieveControl& c) {
        while (!c.Cancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ended = true;
    });
    running.reset();
    // The call sets ended as its last act, so finding it true right after reset() shows that the
    // destructor waited.
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace calyxa::archive

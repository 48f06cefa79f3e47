#include "TArchiveTask.h"

#include <exception>
#include <utility>

namespace calyxa::archive {

TArchiveTask::~TArchiveTask()
{
    Cancel();
    Wait();
}

void TArchiveTask::Start(TWork work)
{
    fWorker = std::thread([this, work = std::move(work)] { Run(work); });
}

void TArchiveTask::Wait()
{
    if (fWorker.joinable())
        fWorker.join();
}

void TArchiveTask::Run(const TWork& work)
{
    TRetrieveControl control;
    control.Cancel = &fCancel;
    control.Progress = [this](int done, int expected) {
        fStored.store(done, std::memory_order_relaxed);
        fExpected.store(expected, std::memory_order_relaxed);
    };
    try {
        work(control);
    } catch (const TArchiveError& e) {
        fFailed = true;
        fError = e.what();
        fErrorKind = e.Kind();
    } catch (const std::exception& e) {
        fFailed = true;
        fError = e.what();
    } catch (...) {
        fFailed = true;
        fError = "the archive call failed for an unknown reason";
    }
    fDone.store(true, std::memory_order_release);
}

} // namespace calyxa::archive

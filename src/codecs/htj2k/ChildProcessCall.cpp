#include "ChildProcessCall.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Set by the sanitizers' runtimes when the program is built with them (a fuzz target): what they
// call before they end a process on a report.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace calyxa {

namespace {

// The child ends the plain way on a crash: without the program's handlers of fatal signals (a
// fuzzer's would write the input as its own finding) and without a core file.
void PlainCrashes()
{
    prctl(PR_SET_DUMPABLE, 0);
    for (const int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        signal(s, SIG_DFL);
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(nullptr);
}

// The shared memory: the work's result length, then its output.
struct TSharedHead {
    int64_t Length;
};

class TSharedMemory {
public:
    explicit TSharedMemory(size_t bytes) : fBytes(bytes)
    {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        fData = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    }
    ~TSharedMemory()
    {
        if (fData)
            munmap(fData, fBytes);
    }
    TSharedMemory(const TSharedMemory&) = delete;
    TSharedMemory& operator=(const TSharedMemory&) = delete;
    uint8_t* Data() const { return fData; }

private:
    size_t fBytes;
    uint8_t* fData = nullptr;
};

int64_t NowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

TChildOutcome RunInChildProcess(size_t capacity, const std::function<int64_t(std::span<uint8_t> output)>& work,
                                const std::function<void(std::span<const uint8_t> result)>& take, int timeoutMs)
{
    TSharedMemory shared(sizeof(TSharedHead) + capacity);
    if (!shared.Data())
        return TChildOutcome::NoProcess;
    auto* head = reinterpret_cast<TSharedHead*>(shared.Data());
    head->Length = -1;
    const pid_t pid = fork();
    if (pid < 0)
        return TChildOutcome::NoProcess;
    if (pid == 0) {
        PlainCrashes();
        int64_t length = -1;
        try {
            length = work(std::span<uint8_t>(shared.Data() + sizeof(TSharedHead), capacity));
        } catch (...) {
            length = -1;
        }
        head->Length = length <= static_cast<int64_t>(capacity) ? length : -1;
        _exit(head->Length >= 0 ? 0 : 1);
    }

    // Waits for the child: on its pidfd, which becomes readable when it ends, else a millisecond
    // at a time at first, then longer; up to the time limit.
    const int64_t deadline = NowMs() + timeoutMs;
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    int status = 0;
    long pauseNs = 100'000;
    while (true) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            break;
        const int64_t left = deadline - NowMs();
        if (left < 0) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            status = -1;
            break;
        }
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(left < 1000 ? left + 1 : 1000));
        } else {
            const timespec pause{0, pauseNs};
            nanosleep(&pause, nullptr);
            pauseNs = pauseNs < 20'000'000 ? pauseNs * 2 : pauseNs;
        }
    }
    if (pidfd >= 0)
        close(pidfd);
    if (status == -1)
        return TChildOutcome::Failed;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || head->Length < 0
        || head->Length > static_cast<int64_t>(capacity))
        return TChildOutcome::Failed;
    take(std::span<const uint8_t>(shared.Data() + sizeof(TSharedHead), static_cast<size_t>(head->Length)));
    return TChildOutcome::Done;
}

} // namespace calyxa

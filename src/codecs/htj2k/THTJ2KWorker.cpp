#include "THTJ2KWorker.h"

#include "HTJ2KWorkerProtocol.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace calyxa {

namespace {

int64_t NowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

constexpr size_t kPage = 4096;
size_t RoundUp(size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

} // namespace

std::unique_ptr<THTJ2KWorker> THTJ2KWorker::Start(const std::string& program)
{
    int pair[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return nullptr;
    // The helper's end becomes its descriptor 3 (dup2 clears close-on-exec); it must not be 3
    // already, or it would stay close-on-exec.
    if (pair[1] == kHTJ2KWorkerSocket) {
        const int moved = fcntl(pair[1], F_DUPFD_CLOEXEC, kHTJ2KWorkerSocket + 1);
        close(pair[1]);
        pair[1] = moved;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, pair[1], kHTJ2KWorkerSocket);
    // The helper starts with no signal blocked and every signal's default action (the program may
    // ignore SIGPIPE or block signals in its threads).
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    const int error = pair[1] < 0 ? EMFILE : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (pair[1] >= 0)
        close(pair[1]);
    if (error != 0) {
        close(pair[0]);
        errno = error;
        return nullptr;
    }
    return std::unique_ptr<THTJ2KWorker>(new THTJ2KWorker(pid, pair[0]));
}

THTJ2KWorker::~THTJ2KWorker()
{
    Kill();
    if (fMapping)
        munmap(fMapping, fMappingBytes);
    if (fMemory >= 0)
        close(fMemory);
}

void THTJ2KWorker::End()
{
    if (fSocket >= 0) {
        close(fSocket);
        fSocket = -1;
    }
    // An idle helper leaves its loop as soon as its socket closes; one that does not within a
    // second is killed.
    for (int i = 0; i < 100 && fPid > 0 && !fWaited; ++i) {
        const pid_t done = waitpid(fPid, nullptr, WNOHANG);
        if (done == fPid || (done < 0 && errno != EINTR))
            fWaited = true;
        else
            usleep(10'000);
    }
    Kill();
}

void THTJ2KWorker::Kill()
{
    if (fSocket >= 0) {
        close(fSocket);
        fSocket = -1;
    }
    if (fPid > 0 && !fWaited) {
        kill(fPid, SIGKILL);
        while (waitpid(fPid, nullptr, 0) < 0 && errno == EINTR) {
        }
        fWaited = true;
    }
}

bool THTJ2KWorker::Ended() const
{
    if (fSocket < 0 || fWaited)
        return true;
    // The helper's end of the socket closes when it ends: the socket reads as at its end.
    pollfd p{fSocket, POLLIN, 0};
    return poll(&p, 1, 0) != 0;
}

bool THTJ2KWorker::Reserve(size_t bytes)
{
    if (fMapping && bytes <= fMappingBytes)
        return true;
    if (fMapping)
        munmap(fMapping, fMappingBytes);
    if (fMemory >= 0)
        close(fMemory);
    fMapping = nullptr;
    fMappingBytes = 0;
    fHelperHasMemory = false;
    fMemory = memfd_create("calyxa-htj2k", MFD_CLOEXEC);
    if (fMemory < 0 || ftruncate(fMemory, static_cast<off_t>(bytes)) != 0)
        return false;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fMemory, 0);
    if (p == MAP_FAILED)
        return false;
    // The pages are made at once, writable, rather than a fault at a time as the codestream is
    // written (a kernel before 5.14 faults them in as they come).
    madvise(p, bytes, MADV_POPULATE_WRITE);
    fMapping = static_cast<uint8_t*>(p);
    fMappingBytes = bytes;
    return true;
}

TWorkerOutcome THTJ2KWorker::Decode(std::span<const uint8_t> codestream, const THTJ2KJob& job, int timeoutMs,
                                    const std::function<void(std::span<const uint8_t> result)>& take)
{
    if (fSocket < 0)
        return TWorkerOutcome::Died;
    // The result first (page-aligned: its samples' words are aligned), then the codestream.
    const size_t resultBytes = RoundUp(job.ResultCapacity());
    if (!Reserve(resultBytes + RoundUp(codestream.size())))
        return TWorkerOutcome::NoMemory;
    std::memcpy(fMapping + resultBytes, codestream.data(), codestream.size());

    THTJ2KRequest request;
    request.NewMemory = fHelperHasMemory ? 0 : 1;
    request.MemoryBytes = fMappingBytes;
    request.ResultOffset = 0;
    request.ResultCapacity = job.ResultCapacity();
    request.CodestreamOffset = resultBytes;
    request.CodestreamBytes = codestream.size();
    request.Job = job;
    iovec iov{&request, sizeof(request)};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (request.NewMemory) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fMemory, sizeof(int));
    }
    ssize_t sent = 0;
    do {
        sent = sendmsg(fSocket, &msg, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(sizeof(request))) {
        Kill();
        return TWorkerOutcome::Died;
    }
    fHelperHasMemory = true;

    // The reply, or the end of the helper (its socket reads as at its end), up to the time limit.
    const int64_t deadline = NowMs() + timeoutMs;
    THTJ2KReply reply;
    ssize_t got = -1;
    while (true) {
        const int64_t left = deadline - NowMs();
        if (left < 0)
            break;
        pollfd p{fSocket, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left < 1000 ? left + 1 : 1000));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0) {
            do {
                got = recv(fSocket, &reply, sizeof(reply), 0);
            } while (got < 0 && errno == EINTR);
            break;
        }
    }
    if (got != static_cast<ssize_t>(sizeof(reply))) {
        Kill();
        return TWorkerOutcome::Died;
    }
    if (reply.Length < 0)
        return TWorkerOutcome::Refused;
    if (reply.Length < 8 || static_cast<uint64_t>(reply.Length) > job.ResultCapacity()) {
        Kill();
        return TWorkerOutcome::Died;
    }
    take(std::span<const uint8_t>(fMapping, static_cast<size_t>(reply.Length)));
    return TWorkerOutcome::Done;
}

} // namespace calyxa

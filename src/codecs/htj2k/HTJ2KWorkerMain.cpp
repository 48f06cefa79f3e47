// calyxa-htj2k-worker: the helper process the HTJ2K codec decodes in (THTJ2KWorker starts it).
// It reads requests from the socket on descriptor 3 and decodes frame after frame into the shared
// memory that comes with them, until the socket closes (the program has ended or let it go). If
// OpenJPH aborts or overruns a buffer here, only this process ends.
#include "HTJ2KWorkerProtocol.h"
#include "OpenJPHDecode.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A job runs this long at most; the program gives up on it far earlier and ends this process, so
// this only ends a decode that hangs after the program itself has gone.
constexpr unsigned kJobSeconds = 120;

struct TMapping {
    uint8_t* Data = nullptr;
    size_t Bytes = 0;
    void Reset()
    {
        if (Data)
            munmap(Data, Bytes);
        Data = nullptr;
        Bytes = 0;
    }
};

// One request and the descriptor it may carry (-1 if none). False: the socket closed or broke.
bool Receive(calyxa::THTJ2KRequest& request, int& fd)
{
    fd = -1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    iovec iov{&request, sizeof(request)};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    ssize_t got = 0;
    do {
        got = recvmsg(calyxa::kHTJ2KWorkerSocket, &msg, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int)))
            std::memcpy(&fd, CMSG_DATA(c), sizeof(int));
    if (got != static_cast<ssize_t>(sizeof(request)) || request.Magic != calyxa::kHTJ2KRequestMagic
        || (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    return true;
}

bool Reply(int64_t length)
{
    const calyxa::THTJ2KReply reply{length};
    ssize_t sent = 0;
    do {
        sent = send(calyxa::kHTJ2KWorkerSocket, &reply, sizeof(reply), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(sizeof(reply));
}

bool Within(uint64_t offset, uint64_t bytes, uint64_t total) { return offset <= total && bytes <= total - offset; }

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1) { // started by hand
        const bool help = std::strcmp(argv[1], "--help") == 0;
        std::fputs("calyxa-htj2k-worker: the helper process of Calyxa's HTJ2K decoder; Calyxa starts it.\n",
                   help ? stdout : stderr);
        return help ? 0 : 2;
    }
    // No core file of a crash on a hostile codestream; no descriptor of the program's but the socket.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    close_range(calyxa::kHTJ2KWorkerSocket + 1, ~0U, 0);
    std::signal(SIGPIPE, SIG_IGN);

    TMapping mapping;
    while (true) {
        calyxa::THTJ2KRequest request;
        int fd = -1;
        if (!Receive(request, fd))
            break;
        if (request.NewMemory) {
            mapping.Reset();
            if (fd < 0)
                break;
            void* p = mmap(nullptr, request.MemoryBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            close(fd);
            if (p == MAP_FAILED)
                break;
            // Mapped at once, writable (the result is written, the codestream read): no fault a
            // page as the decode goes.
            madvise(p, request.MemoryBytes, MADV_POPULATE_WRITE);
            mapping.Data = static_cast<uint8_t*>(p);
            mapping.Bytes = request.MemoryBytes;
        } else if (fd >= 0) {
            close(fd);
        }
        if (!mapping.Data || request.MemoryBytes != mapping.Bytes
            || !Within(request.ResultOffset, request.ResultCapacity, mapping.Bytes)
            || !Within(request.CodestreamOffset, request.CodestreamBytes, mapping.Bytes))
            break;
        alarm(kJobSeconds);
        const int64_t length = calyxa::DecodeWithOpenJPH(
            {mapping.Data + request.CodestreamOffset, request.CodestreamBytes}, request.Job,
            {mapping.Data + request.ResultOffset, request.ResultCapacity});
        alarm(0);
        if (!Reply(length))
            break;
    }
    mapping.Reset();
    return 0;
}

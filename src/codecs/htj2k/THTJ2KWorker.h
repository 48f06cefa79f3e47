// One HTJ2K helper process (calyxa-htj2k-worker) that decodes frame after frame for the program,
// so that what OpenJPH does on a hostile codestream (an abort, a write past a buffer, a hang) ends
// that process, never the program. The codestream and the samples travel in shared memory that
// stays mapped between frames and grows for a larger one. One caller at a time
// (THTJ2KWorkerPool hands workers out).
#pragma once

#include "THTJ2KJob.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include <sys/types.h>

namespace calyxa {

enum class TWorkerOutcome {
    Done,     // the frame decoded; take() had its result
    Refused,  // OpenJPH refused the codestream; the worker goes on
    Died,     // the worker ended (a crash, or killed after the time limit) or broke the protocol
    NoMemory, // no shared memory of the frame's size could be had
};

class THTJ2KWorker {
public:
    // Starts the helper program `program`; null when it could not be started (errno says why).
    static std::unique_ptr<THTJ2KWorker> Start(const std::string& program);
    // Ends the helper process and waits for it.
    ~THTJ2KWorker();
    THTJ2KWorker(const THTJ2KWorker&) = delete;
    THTJ2KWorker& operator=(const THTJ2KWorker&) = delete;

    // Decodes codestream (already checked against job) in the helper. On Done, take(result) is
    // called with the result (DecodeWithOpenJPH's layout, its length checked against job; valid
    // during the call). The helper is killed once the frame has taken `timeoutMs` milliseconds:
    // Died.
    TWorkerOutcome Decode(std::span<const uint8_t> codestream, const THTJ2KJob& job, int timeoutMs,
                          const std::function<void(std::span<const uint8_t> result)>& take);
    // Lets the helper process end (its socket closed) and waits for it; kills it if it does not.
    void End();
    // Whether the helper process has ended (checked without waiting).
    bool Ended() const;
    // Its process id (that of the process that was, once ended).
    pid_t Pid() const { return fPid; }

private:
    THTJ2KWorker(pid_t pid, int socket) : fPid(pid), fSocket(socket) { }
    bool Reserve(size_t bytes);
    void Kill();

    pid_t fPid = -1;
    bool fWaited = false; // the process has been killed and waited for
    int fSocket = -1;
    int fMemory = -1; // the memfd of the shared memory
    uint8_t* fMapping = nullptr;
    size_t fMappingBytes = 0;
    bool fHelperHasMemory = false; // the helper has mapped fMemory
};

} // namespace calyxa

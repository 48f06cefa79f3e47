// A piece of work run in a child process of its own, for a codec library that does not hold its
// ground against hostile input: whatever it does there (an assertion that aborts, a write past a
// buffer, a hang) ends the child, never the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace calyxa {

enum class TChildOutcome {
    Done,      // the work returned its result
    Failed,    // the work reported failure, or the child ended any other way (a signal, a time out)
    NoProcess, // no child could be started (fork failed: the system is out of processes or memory)
};

// Runs work(output) in a forked child. output is shared memory of `capacity` bytes (zeros); work
// returns how many bytes of it hold its result, or a negative number for failure. On Done, take(result)
// is called in this process with those bytes (valid during the call). The child is killed once it
// has run for `timeoutMs` milliseconds.
// The child only runs work and ends with _exit: it must not start threads or take locks that
// other threads of the program may hold.
TChildOutcome RunInChildProcess(size_t capacity, const std::function<int64_t(std::span<uint8_t> output)>& work,
                                const std::function<void(std::span<const uint8_t> result)>& take, int timeoutMs);

} // namespace calyxa

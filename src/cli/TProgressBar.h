// The progress line of a long command on a terminal:
// "[#####.....]  done/total  rate files/s  m:ss left", redrawn in place on standard error.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace calyxa::cli {

class TProgressBar {
public:
    // shown false: every call does nothing (not a terminal, or --quiet).
    TProgressBar(bool shown, size_t total);

    void Draw(size_t done);
    // Clears the line so a message or the summary starts at the left edge.
    void Clear();

    // The line drawn for done of total after elapsed seconds, without the leading "\r" and the
    // trailing erase.
    static std::string Line(size_t done, size_t total, double elapsed);
    // "m:ss", or "h:mm:ss" from an hour on.
    static std::string Clock(double seconds);

private:
    bool fShown;
    size_t fTotal;
    std::chrono::steady_clock::time_point fStart;
    bool fDrawn = false;
};

} // namespace calyxa::cli

// What the thumbnail worker reads of the grid while the grid runs on the user-interface thread:
// where the view stands and how many cells there are. The three positions are atomics (relaxed: a
// stale value only changes the order of work); the count is fixed while a worker runs.
#pragma once

#include <atomic>

namespace calyxa {

class TThumbViewState {
public:
    // Position of the first cell of the topmost visible row; set at every paint and layout.
    std::atomic<int> ViewIdx{0};
    // Cells per row (at least 1) and rows the client area shows (a partly visible row counted).
    std::atomic<int> ViewColumns{1};
    std::atomic<int> ViewRows{0};

    // The number of cells.
    virtual int ItemCount() const = 0;

protected:
    TThumbViewState() = default;
    ~TThumbViewState() = default;
};

} // namespace calyxa

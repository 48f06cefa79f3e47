// Work over rows split between the calling thread and as many extra threads as the row budget
// (TRowBudget) grants for it at that moment: with the budget spent, the caller runs every row.
#pragma once

#include "TRowBudget.h"

#include <cstddef>
#include <functional>

namespace calyxa {

// Calls work(begin, end) on consecutive parts [begin, end) of the rows 0 .. rows, together exactly
// once each, and returns when every part is done. A part has at least minRows rows (all rows when
// there are fewer), so that a small piece of work stays on the caller's thread. The caller takes as
// many of the budget's threads as there are parts beyond its own (at most what is left of the
// budget) and gives them back when the call ends; the caller and those threads take the parts one
// after the other, so that a thread that is slow to start (a busy machine) leaves its parts to the
// caller. work runs on several threads at once: it writes only its own rows, and must not throw.
void ParallelRows(size_t rows, size_t minRows, const std::function<void(size_t begin, size_t end)>& work,
                  TRowBudget& budget = TRowBudget::Shared());

} // namespace calyxa

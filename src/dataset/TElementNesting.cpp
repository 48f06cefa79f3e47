/*
 * Keeps the stack of open sequences and items, outermost first, which the caller drives by
 * entering levels at tags, leaving them at delimiters and calling LeaveEnded as the position moves
 * on.
 */
#include "TElementNesting.h"

#include <cstddef>

namespace calyxa {

void TElementNesting::LeaveEnded(int64_t position)
{
    // A level of undefined length inside one that has ended ends with it.
    for (std::size_t i = 0; i < fLevels.size(); ++i) {
        // Scans from the outermost level; with ends 100, -1 and 80, position 100 cuts at the first
        // and drops all three.
        if (fLevels[i].End >= 0 && fLevels[i].End <= position) {
            fLevels.resize(i);
            return;
        }
    }
}

void TElementNesting::EnterSequence(uint32_t tag, int64_t length, int64_t valueStart, bool fragments)
{
    TNestingLevel level;
    level.Tag = tag;
    level.Fragments = fragments;
    level.End = length >= 0 ? valueStart + length : -1;
    fLevels.push_back(level);
}

bool TElementNesting::EnterItem(int64_t length, int64_t valueStart)
{
    TNestingLevel level;
    level.Item = true;
    if (!fLevels.empty() && !fLevels.back().Item) {
        TNestingLevel& sequence = fLevels.back();
        // Only fragments of defined length are refused; the item count is not raised for them.
        if (sequence.Fragments && length >= 0)
            return false;
        level.Tag = sequence.Tag;
        level.Index = sequence.Items++;
    }
    level.End = length >= 0 ? valueStart + length : -1;
    fLevels.push_back(level);
    return true;
}

void TElementNesting::LeaveItem()
{
    if (!fLevels.empty() && fLevels.back().Item)
        fLevels.pop_back();
}

void TElementNesting::LeaveSequence()
{
    if (!fLevels.empty() && fLevels.back().Item)
        fLevels.pop_back();
    if (!fLevels.empty() && !fLevels.back().Item)
        fLevels.pop_back();
}

} // namespace calyxa

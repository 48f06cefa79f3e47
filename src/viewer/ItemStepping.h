// Which item the viewer moves to. "Next" and "Preview" walk the items of the grid and wrap around
// at both ends; an index out of range (none current) starts at the first or the last item.
#pragma once

namespace calyxa {

// True when index names one of count items.
bool IsItemIndex(int index, int count);

// The item after current: the first one after the last, and after none (a negative index).
int NextItemIndex(int current, int count);

// The item before current: the last one before the first, for none and for an index past the end.
int PrevItemIndex(int current, int count);

} // namespace calyxa

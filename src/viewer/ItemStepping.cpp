/*
 * Plain index arithmetic for moving through a list, without state.
 */
#include "ItemStepping.h"

namespace calyxa {

bool IsItemIndex(int index, int count) { return index >= 0 && index < count; }

int NextItemIndex(int current, int count)
{
    if (current < count - 1)
        return current < 0 ? 0 : current + 1;
    return 0;
}

int PrevItemIndex(int current, int count)
{
    // With count 0 this gives -1, which IsItemIndex rejects.
    if (current <= 0 || current > count - 1)
        return count - 1;
    return current - 1;
}

} // namespace calyxa

/*
 * Remembers the first path reported and counts the arrivals behind one mutex; both flags only go
 * from false to true, so once End has run TakeFirst gives nothing.
 */
#include "TRetrievalArrivals.h"

namespace calyxa::archive {

namespace fs = std::filesystem;

bool TRetrievalArrivals::Arrived(const fs::path& file)
{
    std::lock_guard lock(fMutex);
    if (fCount++ > 0)
        return false;
    fFirst = file;
    return true;
}

int TRetrievalArrivals::Count() const
{
    std::lock_guard lock(fMutex);
    return fCount;
}

std::optional<fs::path> TRetrievalArrivals::TakeFirst()
{
    std::lock_guard lock(fMutex);
    if (fCount == 0 || fFirstTaken || fEnded)
        return std::nullopt;
    fFirstTaken = true;
    return fFirst;
}

std::optional<TRetrievalArrivals::TOpening> TRetrievalArrivals::End(bool succeeded, const fs::path& folder)
{
    std::lock_guard lock(fMutex);
    fEnded = true;
    // A failed run with 3 arrivals still opens the folder, one with 0 opens nothing; an empty
    // folder opens nothing either way.
    if (folder.empty() || (!succeeded && fCount == 0))
        return std::nullopt;
    return TOpening{folder, fFirst};
}

bool TRetrievalArrivals::Ended() const
{
    std::lock_guard lock(fMutex);
    return fEnded;
}

} // namespace calyxa::archive

// The studies and series a user chose to fetch, fetched one after another into the cache with one
// progress for all of them; then each study is marked as opened now and the cache is trimmed to its
// cap, never dropping the study about to be shown. Runs on a worker (TArchiveTask).
#pragma once

#include "TArchiveClient.h"
#include "TRetrieveCache.h"

#include <filesystem>
#include <string>
#include <vector>

namespace calyxa::archive {

class TRetrieveBatch {
public:
    struct TItem {
        std::string StudyInstanceUID;
        std::string SeriesInstanceUID; // empty: the whole study
        int Expected = -1;             // instances the search announced; -1 unknown
    };

    // Adds a study or a series; a series of a study already whole in the batch, or one already in
    // it, is left out, and a study added after its own series takes their place.
    void Add(TItem item);
    const std::vector<TItem>& Items() const { return fItems; }
    bool Empty() const { return fItems.empty(); }
    // The distinct studies, in the order first added.
    std::vector<std::string> Studies() const;

    // Fetches every item through the client (which throws TArchiveError when one fails or the user
    // cancels: the items fetched before stay whole in the cache), reporting instances stored and
    // expected over the whole batch (-1 while an item's count is unknown). Returns the instances stored.
    int Run(TArchiveClient& client, TRetrieveCache& cache, const TRetrieveControl& control);
    // After a run: the studies are marked as opened and the cache trimmed, the first study kept.
    void Finish(TRetrieveCache& cache) const;
    // The folder to open after a run: the study's folder for one study, else the cache's root.
    std::filesystem::path FolderToOpen(const TRetrieveCache& cache) const;

private:
    std::vector<TItem> fItems;
};

} // namespace calyxa::archive

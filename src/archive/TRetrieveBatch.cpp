/*
 * Collects studies and series without overlap, then fetches them one by one and folds the progress
 * of each fetch into a running total. Items are added before Run; Finish and FolderToOpen work
 * from the same list afterwards. The order of adding matters: the study added first is the one
 * Finish protects from trimming.
 */
#include "TRetrieveBatch.h"

#include <algorithm>
#include <utility>

namespace calyxa::archive {

void TRetrieveBatch::Add(TItem item)
{
    const auto wholeStudy = [&](const TItem& i) {
        return i.StudyInstanceUID == item.StudyInstanceUID && i.SeriesInstanceUID.empty();
    };
    if (std::any_of(fItems.begin(), fItems.end(), wholeStudy))
        return;
    if (item.SeriesInstanceUID.empty()) {
        std::erase_if(fItems, [&](const TItem& i) { return i.StudyInstanceUID == item.StudyInstanceUID; });
    } else if (std::any_of(fItems.begin(), fItems.end(),
                           [&](const TItem& i) { return i.SeriesInstanceUID == item.SeriesInstanceUID; })) {
        return;
    }
    fItems.push_back(std::move(item));
}

std::vector<std::string> TRetrieveBatch::Studies() const
{
    std::vector<std::string> studies;
    for (const TItem& i : fItems)
        if (std::find(studies.begin(), studies.end(), i.StudyInstanceUID) == studies.end())
            studies.push_back(i.StudyInstanceUID);
    return studies;
}

int TRetrieveBatch::Run(TArchiveClient& client, TRetrieveCache& cache, const TRetrieveControl& control)
{
    std::vector<int> expected;
    for (const TItem& i : fItems)
        expected.push_back(i.Expected);
    // One unknown count makes the whole sum unknown: 10 and -1 give -1, and once the second turns
    // out to be 5 the total is 15.
    const auto total = [&] {
        int sum = 0;
        for (const int e : expected) {
            if (e < 0)
                return -1;
            sum += e;
        }
        return sum;
    };
    int storedBefore = 0;
    for (size_t n = 0; n < fItems.size(); ++n) {
        TRetrieveControl itemControl;
        itemControl.Cancel = control.Cancel;
        // The client counts within one item, so what earlier items stored is added: 10 stored
        // before and 3 done now report 13. A count the client learns replaces the one from the
        // search.
        itemControl.Progress = [&, n](int done, int itemExpected) {
            if (itemExpected >= 0)
                expected[n] = itemExpected;
            if (control.Progress)
                control.Progress(storedBefore + done, total());
        };
        if (control.Progress)
            control.Progress(storedBefore, total());
        const int stored = client.Retrieve(fItems[n].StudyInstanceUID, fItems[n].SeriesInstanceUID, cache, itemControl);
        storedBefore += stored;
        // No count was ever given, so the number stored takes its place; otherwise total() would
        // stay at -1 to the end.
        if (expected[n] < 0)
            expected[n] = stored;
    }
    if (control.Progress)
        control.Progress(storedBefore, total());
    return storedBefore;
}

void TRetrieveBatch::Finish(TRetrieveCache& cache) const
{
    const std::vector<std::string> studies = Studies();
    // The first study last: it is the newest, and Trim keeps it in any case.
    for (auto it = studies.rbegin(); it != studies.rend(); ++it)
        cache.Touch(*it);
    cache.Trim(studies.empty() ? std::string() : studies.front());
}

std::filesystem::path TRetrieveBatch::FolderToOpen(const TRetrieveCache& cache) const
{
    const std::vector<std::string> studies = Studies();
    return studies.size() == 1 ? cache.StudyFolder(studies.front()) : cache.Root();
}

} // namespace calyxa::archive

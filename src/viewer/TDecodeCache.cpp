/*
 * Keeps decoded pictures by key, with a running byte total that each change to the entries must
 * keep in step. Adding a picture ends in a trim, which evicts one victim at a time until the total
 * fits. Pictures are shared, so one handed out by Find outlives its eviction.
 */
#include "TDecodeCache.h"

#include <limits>

namespace calyxa {

std::shared_ptr<const TDecodedImage> TDecodeCache::Find(const TImageKey& key) const
{
    const auto it = fEntries.find(key);
    return it == fEntries.end() ? nullptr : it->second.Image;
}

void TDecodeCache::Add(std::shared_ptr<const TDecodedImage> image, const std::vector<TImageKey>& plan)
{
    if (!image)
        return;
    TEntry& entry = fEntries[image->Key];
    // A new entry has no image yet; a replaced one gives back its bytes first.
    if (entry.Image)
        fBytes -= entry.Image->Bytes();
    fBytes += image->Bytes();
    entry.Image = std::move(image);
    entry.Added = ++fClock;
    Trim(plan);
}

void TDecodeCache::Trim(const std::vector<TImageKey>& plan)
{
    if (fBytes <= fBudget)
        return;
    std::unordered_map<TImageKey, size_t, TImageKeyHash> rank;
    // emplace keeps the first, most important place of a key listed twice.
    for (size_t i = 0; i < plan.size(); ++i)
        rank.emplace(plan[i], i);
    while (fBytes > fBudget) {
        // The victim: outside the plan and oldest, else latest in the plan; never the plan's first.
        auto victim = fEntries.end();
        size_t victimRank = 0;
        uint64_t victimAdded = 0;
        for (auto it = fEntries.begin(); it != fEntries.end(); ++it) {
            const auto r = rank.find(it->first);
            // Keys outside the plan all get the highest rank, so they go first and Added settles
            // the tie between them.
            const size_t itRank = r == rank.end() ? std::numeric_limits<size_t>::max() : r->second;
            if (itRank == 0)
                continue;
            if (victim == fEntries.end() || itRank > victimRank
                || (itRank == victimRank && it->second.Added < victimAdded)) {
                victim = it;
                victimRank = itRank;
                victimAdded = it->second.Added;
            }
        }
        if (victim == fEntries.end())
            return; // only the picture wanted now is left
        // The bytes are read before erase, which ends the entry.
        fBytes -= victim->second.Image->Bytes();
        fEntries.erase(victim);
    }
}

void TDecodeCache::Remove(const TImageKey& key)
{
    const auto it = fEntries.find(key);
    if (it == fEntries.end())
        return;
    fBytes -= it->second.Image->Bytes();
    fEntries.erase(it);
}

void TDecodeCache::Clear()
{
    fEntries.clear();
    fBytes = 0;
}

} // namespace calyxa

// The pictures the read-ahead has read, within a budget of bytes. Plain data for one thread at a
// time (TReadAhead holds it under its lock). Eviction follows a plan, the keys that matter most
// first: a picture outside the plan goes before any in it (the oldest first), and of those in it
// the one latest in the plan goes first. The plan's first key (the picture wanted now) is never
// evicted, so a single picture larger than the budget is still kept while it is wanted.
#pragma once

#include "TDecodedImage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace calyxa {

class TDecodeCache {
public:
    explicit TDecodeCache(size_t budgetBytes) : fBudget(budgetBytes) { }

    size_t Budget() const { return fBudget; }
    size_t Bytes() const { return fBytes; }
    size_t Count() const { return fEntries.size(); }

    // The picture of key, or nullptr.
    std::shared_ptr<const TDecodedImage> Find(const TImageKey& key) const;
    bool Contains(const TImageKey& key) const { return fEntries.count(key) != 0; }
    // Adds image (replacing one of its key), then evicts by plan until within the budget.
    void Add(std::shared_ptr<const TDecodedImage> image, const std::vector<TImageKey>& plan);
    // Evicts by plan until within the budget.
    void Trim(const std::vector<TImageKey>& plan);
    void Remove(const TImageKey& key);
    void Clear();

private:
    struct TEntry {
        std::shared_ptr<const TDecodedImage> Image;
        uint64_t Added = 0; // order of arrival
    };
    size_t fBudget;
    size_t fBytes = 0;
    uint64_t fClock = 0;
    std::unordered_map<TImageKey, TEntry, TImageKeyHash> fEntries;
};

} // namespace calyxa

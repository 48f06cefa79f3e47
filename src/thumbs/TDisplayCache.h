// The display cache: stored thumbnails (JPEG files of up to 255 x 255 pixels) decoded and shrunk
// to the displayed size the first time a cell is painted, and kept, within a byte budget, so that
// repainting and scrolling draw from memory. Used on the user-interface thread only.
#pragma once

#include "TDisplayCacheEntry.h"
#include "TJPEGReader.h"
#include "TThumbData.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace calyxa {

class TDisplayCache {
public:
    TDisplayCache();

    // How the stored thumbnails are decoded: libjpeg's fast integer inverse DCT, always to 24-bit
    // colour; the scale is chosen per lookup (TDisplayBitmap).
    TJPEGReadOptions CacheJPEG;
    // The entries in the order they were made; at most one per item index.
    std::vector<std::unique_ptr<TDisplayCacheEntry>> DisplayCache;
    // The sum of ByteCount over DisplayCache, and the bytes it may hold.
    int64_t CacheBytes = 0;
    int64_t CacheBudget = 0;
    // The clock of LastUsed: the local date-time in days since 1899-12-30, millisecond resolution.
    // Replaceable for tests.
    std::function<double()> Now;

    // The bitmap of record r (index idx in the records) at the displayed size s, or none when the
    // record has no stored thumbnail or it cannot be decoded. Only for a record whose GotThumb has
    // been read true. The bitmap stays the cache's: draw it at once and keep no reference.
    const QImage* GetDisplayBitmap(int idx, const TThumbData& r, int s);
    // Frees every entry; CacheBytes becomes 0.
    void ClearDisplayCache();

    // One and a half screens of 24-bit pixels for a screen of w x h device pixels, rounded to the
    // nearest integer with a half going to the even neighbour (1920 x 1080: 9,331,200).
    static int64_t BudgetForScreen(int w, int h);
    // The local date-time now, in days since 1899-12-30, to the millisecond.
    static double LocalNow();

private:
    void Remove(size_t index);
    void Evict(const TDisplayCacheEntry* made);
};

} // namespace calyxa

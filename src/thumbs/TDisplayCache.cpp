#include "TDisplayCache.h"

#include "TDisplayBitmap.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

namespace calyxa {

namespace {

QImage ToImage(const TIEBitmap& b)
{
    if (b.IsEmpty())
        return {};
    QImage image(b.Width(), b.Height(), QImage::Format_BGR888);
    const size_t len = static_cast<size_t>(b.Width()) * 3;
    for (int y = 0; y < b.Height(); ++y)
        std::memcpy(image.scanLine(y), b.Scanline(y), len);
    return image;
}

} // namespace

TDisplayCache::TDisplayCache() : Now(&TDisplayCache::LocalNow)
{
    CacheJPEG.DCTMethod = TJPEGDCTMethod::IFast; // speed over quality
    CacheJPEG.Force24Bit = true;
}

int64_t TDisplayCache::BudgetForScreen(int w, int h)
{
    // nearbyint rounds in the current mode: to nearest, a half to even.
    return static_cast<int64_t>(std::nearbyint(static_cast<double>(w) * h * 3 * 1.5));
}

double TDisplayCache::LocalNow()
{
    using namespace std::chrono;
    const int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const time_t t = static_cast<time_t>(ms / 1000);
    struct tm local { };
    const int64_t offset = ::localtime_r(&t, &local) ? local.tm_gmtoff : 0;
    constexpr double kDays1899To1970 = 25569;
    return kDays1899To1970 + static_cast<double>(ms + offset * 1000) / 86400000.0;
}

void TDisplayCache::Remove(size_t index)
{
    CacheBytes -= DisplayCache[index]->ByteCount;
    DisplayCache.erase(DisplayCache.begin() + static_cast<std::ptrdiff_t>(index));
}

void TDisplayCache::ClearDisplayCache()
{
    while (!DisplayCache.empty())
        DisplayCache.pop_back();
    CacheBytes = 0;
}

const QImage* TDisplayCache::GetDisplayBitmap(int idx, const TThumbData& r, int s)
{
    // Newest first: the entries of the cells just painted are at the end.
    for (size_t i = DisplayCache.size(); i-- > 0;) {
        TDisplayCacheEntry& e = *DisplayCache[i];
        if (e.ItemIndex != idx)
            continue;
        if (e.EntrySize == s) {
            e.LastUsed = Now();
            return &e.Bitmap;
        }
        Remove(i); // made for another size: made anew below
        break;
    }
    if (!r.Image || s <= 0)
        return nullptr;

    TIEBitmap b;
    if (!TDisplayBitmap::Make(*r.Image, r.ThumbWidth.load(std::memory_order_relaxed),
                              r.ThumbHeight.load(std::memory_order_relaxed), s, CacheJPEG, b))
        return nullptr;
    auto entry = std::make_unique<TDisplayCacheEntry>();
    entry->Bitmap = ToImage(b);
    entry->ItemIndex = idx;
    entry->ByteCount = entry->Bitmap.width() * entry->Bitmap.height() * 3;
    entry->LastUsed = Now();
    entry->EntrySize = s;
    TDisplayCacheEntry* made = entry.get();
    DisplayCache.push_back(std::move(entry));
    CacheBytes += made->ByteCount;
    Evict(made);
    return &made->Bitmap;
}

void TDisplayCache::Evict(const TDisplayCacheEntry* made)
{
    while (CacheBytes > CacheBudget && DisplayCache.size() > 1) {
        // The least recently used entry other than the one just made; among equal times the
        // later one in the list; if every time lies ahead of the clock, the first entry.
        size_t victim = 0;
        double smallest = Now();
        for (size_t i = 0; i < DisplayCache.size(); ++i) {
            const TDisplayCacheEntry& e = *DisplayCache[i];
            if (&e == made)
                continue;
            if (e.LastUsed <= smallest) {
                victim = i;
                smallest = e.LastUsed;
            }
        }
        if (DisplayCache[victim].get() == made)
            break; // (only when the one just made is first and every other lies ahead of the clock)
        Remove(victim);
    }
}

} // namespace calyxa

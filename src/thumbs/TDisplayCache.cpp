#include "TDisplayCache.h"

#include "FitInBox.h"
#include "ScaleBilinear.h"
#include "StretchNearest.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

namespace calyxa {

namespace {

// A fitted side below this is drawn with a plain stretch: the bilinear weights need room.
constexpr int kMinBilinearSide = 5;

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

TJPEGScale TDisplayCache::ScaleFor(int tw, int th, int s)
{
    if (s <= 0)
        return TJPEGScale::Full;
    const double k = std::min(static_cast<double>(tw) / s, static_cast<double>(th) / s);
    const int ki = k < 0 ? 0 : static_cast<int>(k);
    if (ki >= 8)
        return TJPEGScale::Eighth;
    if (ki >= 4)
        return TJPEGScale::Quarter;
    if (ki >= 2)
        return TJPEGScale::Half;
    return TJPEGScale::Full;
}

double TDisplayCache::LocalNow()
{
    using namespace std::chrono;
    const int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const time_t t = static_cast<time_t>(ms / 1000);
    struct tm local {};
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

    TMemoryStream& jpeg = *r.Image;
    jpeg.SetPosition(0);
    TJPEGReadOptions options = CacheJPEG;
    options.Scale = ScaleFor(r.ThumbWidth.load(std::memory_order_relaxed),
                             r.ThumbHeight.load(std::memory_order_relaxed), s);
    TIEBitmap decoded;
    TJPEGInfo info;
    if (!TJPEGReader(jpeg, options).Read(decoded, info) || decoded.PixelFormat() != TIEPixelFormat::ie24RGB)
        return nullptr;

    const int dw = decoded.Width();
    const int dh = decoded.Height();
    const TFitSize fit = FitInBox(dw, dh, s, s);
    auto entry = std::make_unique<TDisplayCacheEntry>();
    if (dw == fit.Width) {
        entry->Bitmap = ToImage(decoded);
    } else {
        TIEBitmap b;
        b.Allocate(fit.Width, fit.Height, TIEPixelFormat::ie24RGB);
        if (fit.Width < kMinBilinearSide || fit.Height < kMinBilinearSide)
            StretchNearest(decoded, b);
        else
            ScaleBilinear(decoded, b);
        entry->Bitmap = ToImage(b);
    }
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

// One bitmap of the display cache: a stored thumbnail scaled to the displayed size.
#pragma once

#include <QImage>

#include <cstdint>

namespace calyxa {

struct TDisplayCacheEntry {
    int32_t ItemIndex = 0; // index of the record in the window's Items; the cache key
    int32_t ByteCount = 0; // width x height x 3
    double LastUsed = 0;   // local date-time (days since 1899-12-30, millisecond resolution) made or last returned
    int32_t EntrySize = 0; // the thumbnail size it was made for
    QImage Bitmap;         // 24-bit bitmap at the displayed size (blue, green, red in memory); null when empty
};

} // namespace calyxa

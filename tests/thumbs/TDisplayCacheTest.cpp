// The display cache: the decoding scale, the sizes of the bitmaps it makes, replacement for another
// size, the eviction order under a clock the test sets, and the budget of a screen.
#include "TDisplayCache.h"

#include "TDisplayBitmap.h"

#include "ScaleBilinear.h"
#include "StretchNearest.h"
#include "TJPEGWriter.h"
#include "QtTestMain.h"

#include <QTest>

#include <QDateTime>

#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>

// Feeds the display cache with thumbnails encoded in the test and checks the bitmaps it returns,
// its list of entries and its byte count. Stored and Grey make finished records, GetDisplayBitmap
// turns them into bitmaps, and DecodeFull and SameBytes provide a reference for byte comparison.
// One cache object serves the whole suite; Reset empties it before each run and gives it a clock
// that stands still until the code here sets it, so the order of eviction is fixed. TJPEGScale
// travels through the data tables of Qt Test, which need it declared as a metatype.
Q_DECLARE_METATYPE(calyxa::TJPEGScale)

namespace calyxa {

namespace {

// A finished record whose stored thumbnail is a w x h JPEG of the picture colour(x, y) (blue, green, red).
std::unique_ptr<TThumbData> Stored(int w, int h, const std::function<uint32_t(int x, int y)>& colour)
{
    TIEBitmap b;
    b.Allocate(w, h, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            uint8_t* p = b.Scanline(y) + 3 * x;
            // The colour is 0xRRGGBB, so the low byte is blue and goes first: 0xFF0000 is stored
            // as 0, 0, 255.
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c >> 16);
        }
    auto r = std::make_unique<TThumbData>();
    r->Image = std::make_unique<TMemoryStream>(TJPEGWriter().Encode(b));
    r->ThumbWidth.store(static_cast<uint16_t>(w));
    r->ThumbHeight.store(static_cast<uint16_t>(h));
    r->GotThumb.store(true);
    return r;
}

// The factor 0x010101 copies one value into all three channels. Pixel (10, 5) gives 70 + 15 = 85,
// or 0x555555; the mask wraps larger sums, so (40, 0) gives 280 - 256 = 24.
std::unique_ptr<TThumbData> Grey(int w, int h)
{
    return Stored(w, h, [](int x, int y) { return static_cast<uint32_t>(((x * 7 + y * 3) & 0xFF) * 0x010101); });
}

// The stored JPEG decoded as the cache decodes it, at full size.
void DecodeFull(const TThumbData& r, TIEBitmap& out)
{
    r.Image->SetPosition(0);
    TJPEGReadOptions o;
    // This has to be the DCT method of the cache, since another one may round pixels differently
    // and break the byte comparison.
    o.DCTMethod = TJPEGDCTMethod::IFast;
    o.Force24Bit = true;
    TJPEGInfo info;
    QVERIFY(TJPEGReader(*r.Image, o).Read(out, info));
}

// Only width * 3 bytes of each row are compared, because the end of a row may hold padding.
bool SameBytes(const QImage& image, const TIEBitmap& b)
{
    if (image.width() != b.Width() || image.height() != b.Height() || image.format() != QImage::Format_BGR888)
        return false;
    for (int y = 0; y < b.Height(); ++y)
        if (std::memcmp(image.constScanLine(y), b.Scanline(y), static_cast<size_t>(b.Width()) * 3) != 0)
            return false;
    return true;
}

} // namespace

class TDisplayCacheTest : public QObject {
    Q_OBJECT

    TDisplayCache fCache;
    double fClock = 45000;

    // The budget of 1 GiB is far above what the tests fill, so evictions happen only where a test
    // lowers it. Now reads fClock at each call, so assigning fClock is enough to move the time.
    void Reset()
    {
        fCache.ClearDisplayCache();
        fCache.CacheBudget = 1 << 30;
        fClock = 45000;
        fCache.Now = [this] { return fClock; };
    }

private slots:
    // Qt Test calls init before each test function and again before each row of its data, so no
    // row finds the entries of the row before.
    void init() { Reset(); }

    // The scale follows from k, the smaller side divided by s without remainder: an eighth from k
    // 8, a quarter from 4, half from 2, else full size. At 70, 255 / 70 gives 3 and so Half.
    void scaleChoice_data()
    {
        QTest::addColumn<int>("tw");
        QTest::addColumn<int>("th");
        QTest::addColumn<int>("s");
        QTest::addColumn<TJPEGScale>("scale");
        QTest::newRow("255 x 200 at 100: k 2") << 255 << 200 << 100 << TJPEGScale::Half;
        QTest::newRow("placeholder at 60: k 0") << 32 << 32 << 60 << TJPEGScale::Full;
        QTest::newRow("255 x 255 at 60: k 4") << 255 << 255 << 60 << TJPEGScale::Quarter;
        QTest::newRow("255 x 255 at 175: k 1") << 255 << 255 << 175 << TJPEGScale::Full;
        QTest::newRow("the smaller side decides") << 255 << 119 << 60 << TJPEGScale::Full;
        QTest::newRow("k 3") << 255 << 255 << 70 << TJPEGScale::Half;
        QTest::newRow("k 7") << 255 << 255 << 32 << TJPEGScale::Quarter;
        QTest::newRow("k 8") << 255 << 255 << 31 << TJPEGScale::Eighth;
        QTest::newRow("no size") << 0 << 0 << 60 << TJPEGScale::Full;
    }

    void scaleChoice()
    {
        QFETCH(int, tw);
        QFETCH(int, th);
        QFETCH(int, s);
        QFETCH(TJPEGScale, scale);
        QCOMPARE(TDisplayBitmap::ScaleFor(tw, th, s), scale);
    }

    void decoderFavoursSpeed()
    {
        QCOMPARE(fCache.CacheJPEG.DCTMethod, TJPEGDCTMethod::IFast);
        QCOMPARE(fCache.CacheJPEG.Scale, TJPEGScale::Full);
    }

    // A size comes from two steps: the decoding scale, which rounds up, then the fit into s x s,
    // which rounds down. 255 x 200 at 100 is decoded to 128 x 100, and 100 * 100 / 128 = 78.1
    // gives a height of 78. A picture that already fits is not enlarged.
    void sizesOfTheBitmaps_data()
    {
        QTest::addColumn<int>("tw");
        QTest::addColumn<int>("th");
        QTest::addColumn<int>("s");
        QTest::addColumn<QSize>("made");
        QTest::newRow("255 x 200 at 100: half to 128 x 100, fitted 100 x 78") << 255 << 200 << 100 << QSize(100, 78);
        QTest::newRow("placeholder at 60: as it is") << 32 << 32 << 60 << QSize(32, 32);
        QTest::newRow("255 x 255 at 60: quarter to 64 x 64, fitted 60 x 60") << 255 << 255 << 60 << QSize(60, 60);
        QTest::newRow("255 x 255 at 175") << 255 << 255 << 175 << QSize(175, 175);
        QTest::newRow("at 128: half to 128 x 128, fits as decoded") << 255 << 255 << 128 << QSize(128, 128);
        // 1 * 60 / 255 goes down to 0. The call must still return a bitmap, not null, and keep an
        // entry of 0 bytes.
        QTest::newRow("a flat one fits to a height of 0") << 255 << 1 << 60 << QSize(0, 0);
    }

    void sizesOfTheBitmaps()
    {
        QFETCH(int, tw);
        QFETCH(int, th);
        QFETCH(int, s);
        QFETCH(QSize, made);
        const auto r = Grey(tw, th);
        const QImage* b = fCache.GetDisplayBitmap(7, *r, s);
        QVERIFY(b);
        QCOMPARE(b->size(), made);
        QCOMPARE(fCache.DisplayCache.size(), size_t(1));
        const TDisplayCacheEntry& e = *fCache.DisplayCache[0];
        QCOMPARE(e.ItemIndex, 7);
        QCOMPARE(e.EntrySize, s);
        // Row padding is not counted: 100 x 78 takes 23,400 bytes.
        QCOMPARE(e.ByteCount, made.width() * made.height() * 3);
        QCOMPARE(e.LastUsed, fClock);
        QCOMPARE(fCache.CacheBytes, int64_t(e.ByteCount));
    }

    // Red is the high byte of the colour, so red and blue swapped anywhere between the encoder and
    // the QImage would show as blue. The margin of 10 is for the loss of JPEG.
    void thePlaceholderStaysRed()
    {
        const auto r = Stored(32, 32, [](int, int) { return 0xFF0000u; });
        const QImage* b = fCache.GetDisplayBitmap(0, *r, 60);
        QVERIFY(b);
        QCOMPARE(fCache.CacheBytes, int64_t(3072));
        for (const QPoint p : {QPoint(0, 0), QPoint(16, 16), QPoint(31, 31)}) {
            const QColor c = b->pixelColor(p);
            QVERIFY2(c.red() > 245 && c.green() < 10 && c.blue() < 10, qPrintable(c.name()));
        }
    }

    void belowFivePixelsTheStretchAboveTheBilinearScaler()
    {
        // Stored 17 x 255 fits to 4 x 60 at 60, 22 x 255 to 5 x 60; both are decoded at full size.
        for (const auto& [w, fitted, bilinear] : {std::tuple{17, 4, false}, std::tuple{22, 5, true}}) {
            // Both rounds ask for index 0 at size 60; without the reset the second would hit the
            // entry of the first.
            Reset();
            const auto r = Stored(w, 255, [](int x, int y) { return static_cast<uint32_t>((x * 40 + y) & 0xFF) << 8; });
            TIEBitmap full;
            DecodeFull(*r, full);
            TIEBitmap expected;
            expected.Allocate(fitted, 60, TIEPixelFormat::ie24RGB);
            // The fitted width picks the scaler: 17 * 60 / 255 = 4 takes the stretch, 22 * 60 /
            // 255 = 5.2 becomes 5 and takes the bilinear one.
            if (bilinear)
                ScaleBilinear(full, expected);
            else
                StretchNearest(full, expected);
            const QImage* b = fCache.GetDisplayBitmap(0, *r, 60);
            QVERIFY(b);
            QVERIFY2(SameBytes(*b, expected), bilinear ? "bilinear" : "stretch");
        }
    }

    // A hit needs the same index and the same size, and renews LastUsed. An item has one entry at
    // a time, so another size takes the place of the old bitmap and of its bytes.
    void aHitReturnsTheSameBitmapAndAnotherSizeReplacesIt()
    {
        const auto r = Grey(255, 200);
        const QImage* first = fCache.GetDisplayBitmap(3, *r, 100);
        fClock += 1;
        QCOMPARE(fCache.GetDisplayBitmap(3, *r, 100), first);
        QCOMPARE(fCache.DisplayCache[0]->LastUsed, fClock);
        QCOMPARE(fCache.DisplayCache.size(), size_t(1));

        const QImage* other = fCache.GetDisplayBitmap(3, *r, 60);
        // 200 / 60 gives k 3, so the picture is decoded at half to 128 x 100, and 100 * 60 / 128 =
        // 46.9 goes down to 46. Fitted straight from 255 x 200 the height would be 47.
        QCOMPARE(other->size(), QSize(60, 46));
        QCOMPARE(fCache.DisplayCache.size(), size_t(1));
        QCOMPARE(fCache.DisplayCache[0]->EntrySize, 60);
        QCOMPARE(fCache.CacheBytes, int64_t(60 * 46 * 3));
    }

    // GotThumb alone is not enough: without an Image the result is null and no entry is added.
    void aRecordWithoutAThumbnailHasNoBitmap()
    {
        TThumbData r;
        r.GotThumb.store(true);
        QVERIFY(!fCache.GetDisplayBitmap(0, r, 100));
        QVERIFY(fCache.DisplayCache.empty());
    }

    void evictionDropsTheLeastRecentlyUsed()
    {
        // Budget for three 60 x 60 bitmaps (10,800 bytes each).
        fCache.CacheBudget = 3 * 10800;
        std::vector<std::unique_ptr<TThumbData>> r;
        for (int i = 0; i < 6; ++i)
            r.push_back(Grey(60, 60));
        const auto keys = [this] {
            std::vector<int> k;
            for (const auto& e : fCache.DisplayCache)
                k.push_back(e->ItemIndex);
            return k;
        };
        for (int i = 0; i < 3; ++i) {
            fClock = 45000 + i;
            fCache.GetDisplayBitmap(i, *r[static_cast<size_t>(i)], 60);
        }
        fClock = 45010;
        fCache.GetDisplayBitmap(0, *r[0], 60); // 0 is used again
        fClock = 45011;
        // The fourth bitmap brings 43,200 bytes against a budget of 32,400. Entries 0, 1 and 2
        // were last used at 45010, 45001 and 45002, so 1 goes. The hit on 0 did not move it in the
        // list.
        fCache.GetDisplayBitmap(3, *r[3], 60);
        QCOMPARE(keys(), (std::vector<int>{0, 2, 3})); // 1 was the least recently used
        QCOMPARE(fCache.CacheBytes, int64_t(3 * 10800));

        // Equal times: of 0 and 2 (both at 45020) the one later in the list goes first.
        fClock = 45020;
        fCache.GetDisplayBitmap(0, *r[0], 60);
        fCache.GetDisplayBitmap(2, *r[2], 60);
        fClock = 45021;
        fCache.GetDisplayBitmap(3, *r[3], 60);
        fClock = 45022;
        fCache.GetDisplayBitmap(4, *r[4], 60);
        QCOMPARE(keys(), (std::vector<int>{0, 3, 4}));

        // A clock set back before every entry: the first entry goes.
        fClock = 40000;
        // The new entry has the lowest time of all, 40000, and stays nonetheless.
        fCache.GetDisplayBitmap(5, *r[5], 60);
        QCOMPARE(keys(), (std::vector<int>{3, 4, 5}));
    }

    // The caller still needs the bitmap it was just given, so the cache keeps it even when it
    // alone exceeds the budget. The pointer returned leads into the entry itself and not to a
    // copy.
    void theEntryJustMadeIsNeverEvicted()
    {
        fCache.CacheBudget = 0;
        const auto a = Grey(60, 60);
        const auto b = Grey(60, 60);
        fCache.GetDisplayBitmap(0, *a, 60);
        const QImage* kept = fCache.GetDisplayBitmap(1, *b, 60);
        QCOMPARE(fCache.DisplayCache.size(), size_t(1));
        QCOMPARE(fCache.DisplayCache[0]->ItemIndex, 1);
        QCOMPARE(&fCache.DisplayCache[0]->Bitmap, kept);
        QCOMPARE(fCache.CacheBytes, int64_t(10800));
    }

    // A bitmap takes 175 * 175 * 3 = 91,875 bytes and the budget is 9,331,200: 101 entries take
    // 9,279,375, one more would make 9,371,250. One record serves for all of them, as the index
    // tells the entries apart.
    void onScreenAt175TheHundredAndSecondEntryStartsTheEviction()
    {
        fCache.CacheBudget = TDisplayCache::BudgetForScreen(1920, 1080);
        const auto r = Grey(255, 255);
        for (int i = 0; i < 101; ++i) {
            fClock = 45000 + i;
            fCache.GetDisplayBitmap(i, *r, 175);
        }
        QCOMPARE(fCache.DisplayCache.size(), size_t(101));
        QCOMPARE(fCache.CacheBytes, int64_t(101 * 91875));
        fClock = 46000;
        fCache.GetDisplayBitmap(101, *r, 175);
        QCOMPARE(fCache.DisplayCache.size(), size_t(101));
        QCOMPARE(fCache.DisplayCache.front()->ItemIndex, 1);
    }

    void clearEmptiesTheCache()
    {
        const auto r = Grey(100, 100);
        fCache.GetDisplayBitmap(0, *r, 60);
        fCache.GetDisplayBitmap(1, *r, 60);
        fCache.ClearDisplayCache();
        QVERIFY(fCache.DisplayCache.empty());
        QCOMPARE(fCache.CacheBytes, int64_t(0));
    }

    // The budget is 4.5 bytes for each pixel of the screen. The last three sizes fall on exact
    // halves, which are rounded to the even neighbour and not upwards: 22.5 gives 22.
    void budgetOfAScreen()
    {
        QCOMPARE(TDisplayCache::BudgetForScreen(1920, 1080), int64_t(9331200));
        QCOMPARE(TDisplayCache::BudgetForScreen(1024, 768), int64_t(3538944));
        QCOMPARE(TDisplayCache::BudgetForScreen(1, 1), int64_t(4));  // 4.5: the even neighbour
        QCOMPARE(TDisplayCache::BudgetForScreen(3, 1), int64_t(14)); // 13.5
        QCOMPARE(TDisplayCache::BudgetForScreen(5, 1), int64_t(22)); // 22.5
    }

    // The whole days since 1899-12-30 plus the time of day as a fraction, so noon adds 0.5. Date
    // and time are taken from one reading of the clock, so that midnight cannot fall between them.
    void theClockIsTheLocalTimeInDays()
    {
        const double now = TDisplayCache::LocalNow();
        const QDateTime local = QDateTime::currentDateTime();
        const double expected = static_cast<double>(QDateTime(QDate(1899, 12, 30), QTime(0, 0)).daysTo(local))
            + static_cast<double>(local.time().msecsSinceStartOfDay()) / 86400000.0;
        QVERIFY(std::abs(now - expected) < 2.0 / 86400); // within two seconds
    }
};

static test::RegisterSuite<TDisplayCacheTest> registered;

} // namespace calyxa

#include "TDisplayCacheTest.moc"

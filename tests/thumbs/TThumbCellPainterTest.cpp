// Cells painted into an offscreen image: the frame of an unbuilt cell, backgrounds, outlines and
// shades by state and focus, the thumbnail's place, the caption, and the red placeholder.
#include "TThumbCellPainter.h"

#include "TJPEGWriter.h"
#include "QtTestMain.h"

#include <QImage>
#include <QTest>

namespace calyxa {

namespace {

QColor Rgb(int r, int g, int b) { return QColor(r, g, b); }

std::unique_ptr<TThumbData> Record(const std::string& name)
{
    auto r = std::make_unique<TThumbData>();
    r->Name = "/data/study/" + name;
    return r;
}

// A finished record with a stored w x h thumbnail of one colour (red, green, blue).
std::unique_ptr<TThumbData> Built(int w, int h, QColor c, const std::string& name = "a.dcm")
{
    TIEBitmap b;
    b.Allocate(w, h, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b.Scanline(y) + 3 * x;
            p[0] = static_cast<uint8_t>(c.blue());
            p[1] = static_cast<uint8_t>(c.green());
            p[2] = static_cast<uint8_t>(c.red());
        }
    auto r = Record(name);
    r->Image = std::make_unique<TMemoryStream>(TJPEGWriter().Encode(b));
    r->ThumbWidth.store(static_cast<uint16_t>(w));
    r->ThumbHeight.store(static_cast<uint16_t>(h));
    r->GotThumb.store(true);
    return r;
}

bool Near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class TThumbCellPainterTest : public QObject {
    Q_OBJECT

    TThumbColors fColors;
    TDisplayCache fCache;
    QFont fFont;
    const QColor fText = Qt::black;

    // Paints one cell of display size s at (0, 0) of a black image of the cell's size.
    QImage Paint(const TThumbData& r, TsvItemState state, bool focused, int s = 100)
    {
        QImage image(s + 20, s + 40, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        p.setFont(fFont);
        TThumbCellPainter::PaintCell(p, image.rect(), r, 0, state, focused, s, fColors, fCache, fText);
        return image;
    }

    // Pixels of a region that are not black.
    static int Lit(const QImage& image, const QRect& region)
    {
        int n = 0;
        for (int y = region.top(); y <= region.bottom(); ++y)
            for (int x = region.left(); x <= region.right(); ++x)
                n += image.pixelColor(x, y) != QColor(Qt::black) ? 1 : 0;
        return n;
    }

private slots:
    void initTestCase()
    {
        InitThumbColors(fColors, 0xFFFFFF);
        fFont = QFont(QStringLiteral("Tahoma"));
        fFont.setPixelSize(11);
    }

    void init()
    {
        fCache.ClearDisplayCache();
        fCache.CacheBudget = 1 << 30;
    }

    void colours()
    {
        QCOMPARE(fColors.cGSelectedStart, 16576452u);
        QCOMPARE(TThumbCellPainter::ToQColor(fColors.cGSelectedStart), Rgb(196, 239, 252));
        QCOMPARE(TThumbCellPainter::ToQColor(fColors.cShadeDisabled), Rgb(245, 245, 246));
        QCOMPARE(TThumbCellPainter::ToQColor(fColors.CellBrdColor[1][0]), Rgb(181, 181, 181));
        QCOMPARE(TThumbCellPainter::ToQColor(clCream), Rgb(255, 251, 240));
        QCOMPARE(fColors.cBackground, 0xFFFFFFu);
        QCOMPARE(fColors.CellShade0, 0u);
    }

    void anUnbuiltCellShowsAFourByFourFrameAndItsCaption()
    {
        const auto r = Record("unbuilt.dcm");
        const QImage image = Paint(*r, TsvItemState::svNormal, true);
        // Box 0 x 0 at x = 120 / 2 = 60, y = 140 / 2 - 10 = 60: the outer outline 58..61, white 59..60.
        const QColor outer = TThumbCellPainter::ToQColor(fColors.CellBrdColor[1][0]);
        for (int y = 58; y <= 61; ++y)
            for (int x = 58; x <= 61; ++x) {
                const bool inner = x >= 59 && x <= 60 && y >= 59 && y <= 60;
                QCOMPARE(image.pixelColor(x, y), inner ? QColor(Qt::white) : outer);
            }
        QCOMPARE(Lit(image, QRect(0, 0, 120, 120)), 16);  // nothing else above the caption strip
        QVERIFY(Lit(image, QRect(0, 120, 120, 20)) > 10); // the caption
    }

    void backgroundsOutlinesAndShadesByStateAndFocus_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<QColor>("top");    // gradient, first row
        QTest::addColumn<QColor>("bottom"); // gradient, last row
        QTest::addColumn<QColor>("outline");
        QTest::addColumn<QColor>("shade");
        QTest::addColumn<QColor>("frame"); // the outer thumbnail frame
        QTest::newRow("selected, focused")
            << int(TsvItemState::svSelected) << true << Rgb(239, 248, 253) << Rgb(196, 239, 252) << Rgb(153, 206, 253)
            << Rgb(234, 243, 248) << Rgb(153, 206, 253);
        QTest::newRow("selected, focus elsewhere")
            << int(TsvItemState::svSelected) << false << Rgb(251, 251, 252) << Rgb(233, 233, 234) << Rgb(217, 217, 217)
            << Rgb(245, 245, 246) << Rgb(217, 217, 217);
        QTest::newRow("hot, focused") << int(TsvItemState::svHot) << true << Rgb(246, 251, 253) << Rgb(230, 245, 253)
                                      << Rgb(153, 222, 253) << Rgb(234, 243, 248) << Rgb(181, 181, 181);
        QTest::newRow("hot, focus elsewhere")
            << int(TsvItemState::svHot) << false << Rgb(246, 251, 253) << Rgb(230, 245, 253) << Rgb(153, 222, 253)
            << Rgb(245, 245, 246) << Rgb(217, 217, 217);
    }

    void backgroundsOutlinesAndShadesByStateAndFocus()
    {
        QFETCH(int, state);
        QFETCH(bool, focused);
        QFETCH(QColor, top);
        QFETCH(QColor, bottom);
        QFETCH(QColor, outline);
        QFETCH(QColor, shade);
        QFETCH(QColor, frame);
        const auto r = Record("a.dcm");
        const QImage image = Paint(*r, static_cast<TsvItemState>(state), focused);
        const int R = 120;
        const int B = 140;
        // The outline on the cell's edges (corners aside), the shade inside it and on the corners.
        for (const QPoint p : {QPoint(30, 0), QPoint(0, 30), QPoint(R - 1, 30), QPoint(30, B - 1)})
            QCOMPARE(image.pixelColor(p), outline);
        for (const QPoint p :
             {QPoint(0, 0), QPoint(0, B - 1), QPoint(R - 1, 0), QPoint(R - 1, B - 1), QPoint(1, 2), QPoint(1, B - 3),
              QPoint(1, B - 2), QPoint(R - 3, B - 2), QPoint(R - 2, B - 2), QPoint(R - 2, 2)})
            QCOMPARE(image.pixelColor(p), shade);
        // Where the shade stops: (1, 1) and (R - 2, 1) keep the gradient.
        QVERIFY(Near(image.pixelColor(1, 1), top, 1));
        QVERIFY(Near(image.pixelColor(R - 2, 1), top, 1));
        // The gradient between them, from top to bottom (rows 1 and B - 3 are one step in).
        QVERIFY(Near(image.pixelColor(30, 1), top, 1));
        QVERIFY(Near(image.pixelColor(30, B - 3), bottom, 1));
        QCOMPARE(image.pixelColor(58, 58), frame);
        QCOMPARE(image.pixelColor(59, 59), QColor(Qt::white));
    }

    void aHotCellThatIsSelectedFramesAsNotSelected()
    {
        // The grid passes svHot for the cell under the mouse, selected or not: the frame follows.
        const auto r = Record("a.dcm");
        QCOMPARE(Paint(*r, TsvItemState::svHot, true).pixelColor(58, 58), Rgb(181, 181, 181));
        QCOMPARE(Paint(*r, TsvItemState::svSelected, true).pixelColor(58, 58), Rgb(153, 206, 253));
    }

    void aNormalCellHasNoBackgroundAndACreamCaption()
    {
        const auto r = Record("WWWWWWWW.dcm");
        const QImage normal = Paint(*r, TsvItemState::svNormal, true);
        QCOMPARE(normal.pixelColor(30, 0), QColor(Qt::black));
        QCOMPARE(normal.pixelColor(30, 70), QColor(Qt::black));
        // The caption's darkest ink is cream on black; on a selected cell it is the window text.
        int best = 0;
        QColor ink;
        for (int y = 120; y < 140; ++y)
            for (int x = 0; x < 120; ++x) {
                const QColor c = normal.pixelColor(x, y);
                if (c.red() > best) {
                    best = c.red();
                    ink = c;
                }
            }
        QCOMPARE(ink, Rgb(255, 251, 240));
        const QImage selected = Paint(*r, TsvItemState::svSelected, true);
        bool dark = false;
        for (int x = 0; x < 120 && !dark; ++x)
            dark = selected.pixelColor(x, 130).lightness() < 60;
        QVERIFY(dark);
    }

    void theThumbnailSitsCentredAboveTheCaption()
    {
        // Stored 255 x 200 at size 100: shown 100 x 78 at (10, 21), the white frame round it and the
        // outer frame round that.
        const auto r = Built(255, 200, Rgb(128, 64, 32));
        const QImage image = Paint(*r, TsvItemState::svNormal, false);
        for (const QPoint p : {QPoint(10, 21), QPoint(109, 21), QPoint(10, 98), QPoint(109, 98), QPoint(60, 60)})
            QVERIFY2(Near(image.pixelColor(p), Rgb(128, 64, 32), 6), qPrintable(image.pixelColor(p).name()));
        for (const QPoint p : {QPoint(9, 21), QPoint(110, 98), QPoint(50, 20), QPoint(50, 99)})
            QCOMPARE(image.pixelColor(p), QColor(Qt::white));
        for (const QPoint p : {QPoint(8, 21), QPoint(111, 98), QPoint(50, 19), QPoint(50, 100)})
            QCOMPARE(image.pixelColor(p), Rgb(217, 217, 217));
        QCOMPARE(fCache.DisplayCache.size(), size_t(1));
    }

    // On a screen scaled 2x the bitmap is made at twice the size each way and drawn 1:1 into the
    // device's pixels: sharp, and counted in the cache by the pixels it holds.
    void theThumbnailIsDrawnAtDevicePixels()
    {
        // Stored 255 x 200 at size 100: 100 x 78 logical, 200 x 156 device pixels.
        TIEBitmap b;
        b.Allocate(255, 200, TIEPixelFormat::ie24RGB);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 255; ++x) {
                uint8_t* px = b.Scanline(y) + 3 * x;
                px[0] = px[1] = px[2] = x % 2 ? 255 : 0; // one-pixel stripes, blurred by any blow-up
            }
        auto r = Record("a.dcm");
        r->Image = std::make_unique<TMemoryStream>(TJPEGWriter().Encode(b));
        r->ThumbWidth.store(255);
        r->ThumbHeight.store(200);
        r->GotThumb.store(true);
        TDisplayCache cache;
        cache.CacheBudget = 1 << 30;
        QImage image(2 * 120, 2 * 140, QImage::Format_RGB32);
        image.setDevicePixelRatio(2.0);
        image.fill(Qt::black);
        {
            QPainter p(&image);
            p.setFont(fFont);
            TThumbCellPainter::PaintCell(p, QRect(0, 0, 120, 140), *r, 0, TsvItemState::svNormal, false, 100, fColors,
                                         cache, fText);
        }
        QCOMPARE(cache.DisplayCache.size(), size_t(1));
        const QImage& made = cache.DisplayCache.front()->Bitmap;
        QCOMPARE(made.size(), QSize(200, 156));
        QCOMPARE(cache.CacheBytes, int64_t(200 * 156 * 3));
        // The picture lies at (10, 21) logical, (20, 42) device, each made pixel on one device pixel.
        for (int x = 20; x < 220; ++x)
            QCOMPARE(image.pixelColor(x, 100), made.pixelColor(x - 20, 100 - 42));
    }

    void aRecordStillBeingBuiltShowsNoPicture()
    {
        // The sizes may already be set while GotThumb is not: the frame follows them, nothing is drawn.
        auto r = Built(100, 100, Rgb(200, 200, 200));
        r->GotThumb.store(false);
        const QImage image = Paint(*r, TsvItemState::svNormal, false);
        QCOMPARE(image.pixelColor(60, 50), QColor(Qt::black));
        QVERIFY(fCache.DisplayCache.empty());
    }

    void thePlaceholderIsRed()
    {
        const auto r = Built(32, 32, Rgb(255, 0, 0));
        const QImage image = Paint(*r, TsvItemState::svNormal, false, 60);
        // Size 60, cell 80 x 100: the 32 x 32 picture at (24, 24).
        for (const QPoint p : {QPoint(24, 24), QPoint(55, 55), QPoint(40, 40)}) {
            const QColor c = image.pixelColor(p);
            QVERIFY2(c.red() > 245 && c.green() < 10 && c.blue() < 10, qPrintable(c.name()));
        }
    }

    void theCaptionIsTheFileNameCutWithAnEllipsis()
    {
        const int width = 120;
        QCOMPARE(TThumbCellPainter::CaptionText(fFont, "/data/study/IM0001.dcm", width), QStringLiteral("IM0001.dcm"));
        const QString cut = TThumbCellPainter::CaptionText(fFont, "/data/" + std::string(60, 'W') + ".dcm", width);
        QVERIFY(cut.endsWith(QChar(0x2026)));
        QVERIFY(QFontMetrics(fFont).horizontalAdvance(cut) <= width);
        QCOMPARE(TThumbCellPainter::CaptionText(fFont, "/data/a&b.dcm", width), QStringLiteral("a&b.dcm"));
    }

    void anAmpersandIsDrawnAsItself()
    {
        // "a&b" drawn with "&" as a mnemonic marker would show "ab" with b underlined: the ink differs
        // from that of "a&b" drawn as plain text only if the painter kept the character.
        const auto amp = Record("a&b");
        const auto plain = Record("ab");
        const QImage withAmp = Paint(*amp, TsvItemState::svNormal, false);
        const QImage without = Paint(*plain, TsvItemState::svNormal, false);
        const QRect strip(0, 120, 120, 20);
        QVERIFY(withAmp.copy(strip) != without.copy(strip));
        QVERIFY(Lit(withAmp, strip) > Lit(without, strip));
    }

    void gradientEnds()
    {
        QImage image(10, 50, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter p(&image);
            TThumbCellPainter::GradientFillV(p, QRect(2, 5, 6, 40), fColors.cGHotEnd, fColors.cGHotStart);
        }
        QCOMPARE(image.pixelColor(2, 5), Rgb(246, 251, 253));
        QCOMPARE(image.pixelColor(7, 44), Rgb(230, 245, 253));
        QCOMPARE(image.pixelColor(1, 5), QColor(Qt::black));
        QCOMPARE(image.pixelColor(2, 45), QColor(Qt::black));
        // Monotone in between.
        for (int y = 6; y <= 44; ++y)
            QVERIFY(image.pixelColor(4, y).red() <= image.pixelColor(4, y - 1).red());
    }
};

static test::RegisterSuite<TThumbCellPainterTest> registered;

} // namespace calyxa

#include "TThumbCellPainterTest.moc"

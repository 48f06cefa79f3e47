// Draws the viewer's pictures: the splash, the About picture, the two pictures of the control
// column, the button glyphs and the application icon (PNG sizes and SVG). The files it writes are
// kept in the repository; run it again after changing a drawing:
//   cmake --build build --target pictures
// or by hand: calyxa-make-pictures OUTPUT_FOLDER (usually src/app/resources).
// Text is set in DejaVu Sans, which Debian installs with fontconfig.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The colours of the product: deep blue-black grounds, a calm teal, near-white text.
const QColor kGroundDeep(3, 8, 13);
const QColor kGroundMid(10, 30, 44);
const QColor kGroundLift(20, 58, 78);
const QColor kTealDark(18, 110, 118);
const QColor kTeal(58, 190, 184);
const QColor kTealLight(150, 232, 224);
const QColor kText(234, 246, 245);
const QColor kMuted(140, 174, 182);

// DrawMark and IconSvg both divide the full turn by this count, so five gives steps of 72 degrees
// and the PNG and SVG icons change together.
constexpr int kPetals = 5;

// Sizes are in pixels, not points, so the fixed text positions below do not depend on the
// resolution of the screen. A spacing of 0 leaves the font's own letter spacing alone; any other
// value is extra pixels after each letter.
QFont Font(int pixelSize, QFont::Weight weight = QFont::Normal, double spacing = 0)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    f.setHintingPreference(QFont::PreferNoHinting);
    if (spacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

// Takes the colour by value, so the shared constants stay opaque. The alpha runs from 0
// (invisible) to 255 (opaque).
QColor Alpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// One petal of the mark, pointing up from the centre (0,0), of length r.
QPainterPath Petal(double r)
{
    QPainterPath p;
    p.moveTo(0, 0);
    // The y axis points down, so the tip lies at -r. The second curve uses the same control points
    // with x negated and in reverse order, which makes the halves mirror images. The control
    // points are not touched by the outline: at its widest it reaches only about 0.26 r to each
    // side.
    p.cubicTo(0.40 * r, -0.30 * r, 0.30 * r, -0.80 * r, 0, -r);
    p.cubicTo(-0.30 * r, -0.80 * r, -0.40 * r, -0.30 * r, 0, 0);
    return p;
}

// The mark: five translucent petals around a centre, like a calyx seen from above; where the petals
// overlap they grow lighter, as stacked slices do. With ring, a thin circle (the scanner's gantry)
// surrounds it.
void DrawMark(QPainter& p, QPointF centre, double r, bool ring)
{
    // The shift of origin, the pen and the brush set here are undone at the end, so a caller goes
    // on drawing in canvas coordinates after the mark.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(centre);

    if (ring) {
        p.setBrush(Qt::NoBrush);
        // Line widths in the mark grow with r but have a lower limit, so that small marks keep
        // visible lines. Here r = 76 gives 2.66 pixels, while any r below about 29 gets 1 pixel.
        p.setPen(QPen(Alpha(kTeal, 110), std::max(1.0, r * 0.035)));
        p.drawEllipse(QPointF(0, 0), r * 1.16, r * 1.16);
    }

    // The sepals: a second, darker whorl behind the petals, between them.
    const QPainterPath sepal = Petal(r * 0.8);
    // The sepals must be drawn before the petals, since later shapes cover earlier ones.
    for (int i = 0; i < kPetals; ++i) {
        p.save();
        // The half step puts the sepals at 36, 108, 180, 252 and 324 degrees, midway between the
        // petals. The save and restore in each pass keep the rotations from adding up.
        p.rotate(360.0 / kPetals * (i + 0.5));
        // The gradient is in the rotated coordinates and ends at the sepal's length, so the
        // lighter colour falls on the tip whichever way the sepal points.
        QLinearGradient g(0, 0, 0, -r * 0.8);
        g.setColorAt(0.0, Alpha(kTealDark, 120));
        g.setColorAt(1.0, Alpha(kTealDark.lighter(130), 200));
        p.setBrush(g);
        p.setPen(QPen(Alpha(kTeal, 120), std::max(0.5, r * 0.014)));
        p.drawPath(sepal);
        p.restore();
    }

    const QPainterPath petal = Petal(r);
    for (int i = 0; i < kPetals; ++i) {
        p.save();
        // Petal 0 is not rotated and points straight up; the others follow clockwise at 72, 144,
        // 216 and 288 degrees.
        p.rotate(360.0 / kPetals * i);
        QLinearGradient g(0, 0, 0, -r);
        g.setColorAt(0.0, Alpha(kTealDark, 150));
        g.setColorAt(0.55, Alpha(kTeal, 150));
        g.setColorAt(1.0, Alpha(kTealLight, 190));
        p.setBrush(g);
        p.setPen(QPen(Alpha(kTealLight, 170), std::max(0.6, r * 0.018)));
        p.drawPath(petal);
        p.restore();
    }

    // The centre: a small bright disc.
    QRadialGradient c(QPointF(0, 0), r * 0.16);
    c.setColorAt(0, kText);
    c.setColorAt(1, Alpha(kTealLight, 200));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(0, 0), r * 0.12, r * 0.12);
    p.restore();
}

// A dark ground with a soft light behind the mark.
void DrawGround(QPainter& p, const QSize& size, QPointF light)
{
    // For a 500 pixel picture the light fades over 375 pixels. Anything farther away keeps the
    // last colour, so the ground is filled to the corners wherever the light sits.
    QRadialGradient g(light, size.width() * 0.75);
    g.setColorAt(0.0, kGroundLift);
    g.setColorAt(0.45, kGroundMid);
    g.setColorAt(1.0, kGroundDeep);
    p.fillRect(QRect(QPoint(0, 0), size), g);

    // Faint rings round the light, as on a scanner's gantry.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 6; ++i) {
        // The alpha falls from 22 to 7 over the six rings. It would drop below zero at i = 8, so
        // more rings need a smaller step.
        p.setPen(QPen(Alpha(kTeal, 22 - 3 * i), 1.0));
        // Radii run from 150 to 390 pixels and do not scale with the picture. The outer rings
        // cross the edges of a 500 by 349 canvas and are cut off there.
        const double radius = 150.0 + 48.0 * i;
        p.drawEllipse(light, radius, radius);
    }
    p.restore();
}

// A fine measuring scale, as along the edge of a radiograph.
void DrawScale(QPainter& p, double x0, double x1, double y)
{
    p.save();
    // Without antialiasing, and with x rounded to whole pixels below, each tick stays a sharp line
    // instead of a blur over two columns.
    p.setRenderHint(QPainter::Antialiasing, false);
    // Each position is computed from i, so no rounding error builds up, and a tick exactly on x1
    // is still drawn. From 30 to 470 the last tick is i = 73 at 468; every fifth tick, 30 pixels
    // apart, is longer and stronger.
    for (int i = 0; x0 + i * 6.0 <= x1; ++i) {
        const bool major = i % 5 == 0;
        p.setPen(QPen(Alpha(kTeal, major ? 120 : 60), 1));
        const double x = std::round(x0 + i * 6.0);
        p.drawLine(QPointF(x, y), QPointF(x, y + (major ? 7 : 4)));
    }
    p.restore();
}

// The point is the left end of the text's baseline, not its top left corner, so the letters stand
// above the given y.
void Text(QPainter& p, const QFont& font, const QColor& colour, QPointF baseline, const QString& text)
{
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(baseline, text);
    p.restore();
}

// A new QImage holds undefined pixels, so it is filled before anyone paints on it. The choice of
// format also decides how Save converts the picture: only the transparent one has an alpha
// channel.
QImage Canvas(int w, int h, bool transparent)
{
    QImage img(w, h, transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    img.fill(transparent ? Qt::transparent : kGroundDeep);
    return img;
}

// The ground goes first because it fills the whole canvas. The light and the mark share one
// centre, so the faint rings surround the mark's own ring.
QImage Splash()
{
    QImage img = Canvas(500, 349, false);
    QPainter p(&img);
    const QPointF centre(132, 160);
    DrawGround(p, img.size(), centre);
    DrawMark(p, centre, 76, true);

    Text(p, Font(58, QFont::ExtraLight, 1), kText, {238, 168}, QStringLiteral("Calyxa"));
    p.fillRect(QRectF(241, 184, 200, 1), Alpha(kTeal, 170));
    Text(p, Font(12, QFont::Bold, 3.2), kTeal, {241, 207}, QStringLiteral("DICOM IMAGE VIEWER"));

    DrawScale(p, 30, 470, 300);
    Text(p, Font(11, QFont::Normal, 0.5), kMuted, {30, 328}, QStringLiteral("Studies, series and slices at a glance"));
    return img;
}

QImage About()
{
    QImage img = Canvas(500, 349, false);
    QPainter p(&img);
    const QPointF centre(104, 118);
    DrawGround(p, img.size(), centre);
    DrawMark(p, centre, 58, true);

    Text(p, Font(46, QFont::ExtraLight, 1), kText, {196, 118}, QStringLiteral("Calyxa"));
    p.fillRect(QRectF(199, 132, 170, 1), Alpha(kTeal, 170));
    Text(p, Font(11, QFont::Bold, 2.8), kTeal, {199, 152}, QStringLiteral("DICOM IMAGE VIEWER"));

    const QFont body = Font(12);
    Text(p, body, kMuted, {199, 192}, QStringLiteral("Finds the DICOM files of a folder tree,"));
    Text(p, body, kMuted, {199, 210}, QStringLiteral("shows each series as thumbnails, steps"));
    Text(p, body, kMuted, {199, 228}, QStringLiteral("and plays through it, saves JPEG images."));

    DrawScale(p, 24, 476, 268);
    Text(p, Font(11), Alpha(kMuted, 200), {24, 312}, QStringLiteral("Qt 6 \u00b7 libjpeg-turbo"));

    // Where to click, since the box has no border and no buttons.
    QFont hint = Font(10);
    const QString close = QStringLiteral("click to close");
    // The text is right-aligned by subtracting its measured width, so it ends at x = 476, level
    // with the right end of the scale. Measure with the same font that draws it, or the edge
    // moves.
    Text(p, hint, Alpha(kMuted, 150), {476 - QFontMetricsF(hint).horizontalAdvance(close), 24}, close);
    return img;
}

// Image2: the mark over the name, for the top of the black control column.
QImage Logo()
{
    QImage img = Canvas(83, 76, true);
    QPainter p(&img);
    // The petals reach from y = 2 to y = 52, clear of the name below. A ring would need a radius
    // of 29 and would be cut off at the top, which is only 27 pixels from the centre.
    DrawMark(p, {41.5, 27}, 25, false);
    const QFont f = Font(13, QFont::Bold, 0.6);
    const QString name = QStringLiteral("Calyxa");
    const double w = QFontMetricsF(f).horizontalAdvance(name);
    // Half of the leftover width goes on each side. A name wider than 83 pixels would start at a
    // negative x and lose both ends.
    Text(p, f, kText, {(83 - w) / 2, 68}, name);
    return img;
}

// Image1: a small mark and "About Calyxa", for the bottom of the control column.
QImage Badge()
{
    // The mark spans 4 to 26 in both directions, which leaves a gap of 5 pixels before the text at
    // x = 31.
    QImage img = Canvas(120, 30, true);
    QPainter p(&img);
    DrawMark(p, {15, 15}, 11, false);
    Text(p, Font(11, QFont::Normal, 0.2), kMuted, {31, 19.5}, QStringLiteral("About Calyxa"));
    return img;
}

// --- Button glyphs: a coloured disc with a white sign, legible on light and dark button faces -----

enum class Sign { Next, Previous, Play, Exit };

QImage Glyph(Sign sign, int size)
{
    QImage img = Canvas(size, size, true);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is laid out on a grid of 16 by 16 units. Size 32 scales it by two, pen
    // widths included, so both sizes come from one set of coordinates.
    p.scale(size / 16.0, size / 16.0);

    // Next and Previous keep these colours; Play and Exit replace both, and the rim is derived
    // from the lower one.
    QColor top = kTeal;
    QColor bottom = kTealDark;
    if (sign == Sign::Play) {
        top = QColor(92, 196, 120);
        bottom = QColor(34, 128, 70);
    } else if (sign == Sign::Exit) {
        top = QColor(224, 104, 92);
        bottom = QColor(160, 44, 38);
    }
    QLinearGradient g(0, 1, 0, 15);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setBrush(g);
    p.setPen(QPen(bottom.darker(130), 0.8));
    // With half the pen width the disc reaches 7.1 + 0.4 = 7.5 units from the centre, half a unit
    // short of the canvas edge.
    p.drawEllipse(QPointF(8, 8), 7.1, 7.1);

    p.setBrush(Qt::white);
    QPen white(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (sign) {
    case Sign::Next:
        p.setBrush(Qt::NoBrush);
        p.setPen(white);
        p.drawPolyline(QPolygonF({QPointF(6.8, 4.6), QPointF(10.2, 8), QPointF(6.8, 11.4)}));
        break;
    case Sign::Previous:
        p.setBrush(Qt::NoBrush);
        p.setPen(white);
        // Mirrors the Next sign about x = 8: 16 - 6.8 = 9.2 and 16 - 10.2 = 5.8. Change both
        // together.
        p.drawPolyline(QPolygonF({QPointF(9.2, 4.6), QPointF(5.8, 8), QPointF(9.2, 11.4)}));
        break;
    case Sign::Play:
        p.setPen(QPen(Qt::white, 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The triangle looks shifted to the right, but its centre of gravity is on the disc's
        // centre: (6.3 + 11.4 + 6.3) / 3 = 8. The thin round pen softens the corners.
        p.drawPolygon(QPolygonF({QPointF(6.3, 4.6), QPointF(11.4, 8), QPointF(6.3, 11.4)}));
        break;
    case Sign::Exit:
        // The power sign: an open ring and a bar.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Starting at 60 and sweeping 300 degrees clockwise ends at 120, which leaves a gap of 60
        // degrees centred at the top for the bar.
        p.drawArc(QRectF(4.4, 4.6, 7.2, 7.2), 60 * 16, -300 * 16);
        p.drawLine(QPointF(8, 3.6), QPointF(8, 8));
        break;
    }
    return img;
}

// The folder of "Open Directory": a warm folder, the one colour everyone reads as "folder".
QImage FolderGlyph(int size)
{
    // Uses the same grid of 16 units as Glyph, so the two button sizes share these coordinates.
    QImage img = Canvas(size, size, true);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    const QColor edge(138, 96, 28);

    // The rear sheet with its tab is drawn first; the front sheet then covers its lower part.
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6.0, 3.5);
    back.lineTo(7.5, 5.0);
    back.lineTo(14.5, 5.0);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.setPen(QPen(edge, 0.9, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    p.setBrush(QColor(214, 160, 62));
    p.drawPath(back);

    QPainterPath front;
    front.moveTo(1.5, 13.5);
    // The front shares the bottom edge of the back, but its top edge leans to the right, which
    // makes the folder look open.
    front.lineTo(3.4, 7.2);
    front.lineTo(15.3, 7.2);
    front.lineTo(14.5, 13.5);
    front.closeSubpath();
    QLinearGradient g(0, 7, 0, 14);
    g.setColorAt(0, QColor(252, 214, 120));
    g.setColorAt(1, QColor(232, 176, 70));
    p.setBrush(g);
    // Only the brush was changed, so the front is outlined with the pen set for the back.
    p.drawPath(front);
    return img;
}

// --- The application icon ---------------------------------------------------------------------------

QImage Icon(int size)
{
    QImage img = Canvas(size, size, true);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    // All measures are fractions of the size, so every icon has the same proportions. At 256 the
    // inset is 10.24, the corner radius 51.2 and the border 4, the figures written out in IconSvg.
    const double inset = s * 0.04;
    const QRectF tile(inset, inset, s - 2 * inset, s - 2 * inset);
    QLinearGradient g(0, 0, 0, s);
    g.setColorAt(0, kGroundLift);
    g.setColorAt(1, kGroundDeep);
    p.setBrush(g);
    p.setPen(QPen(Alpha(kTeal, 140), std::max(1.0, s / 64)));
    p.drawRoundedRect(tile, s * 0.2, s * 0.2);
    // Below 48 pixels the ring is left out, where it would crowd the petals. With it the mark
    // reaches 0.36 * 1.16 = 0.42 of the size from the centre, inside the tile's half width of
    // 0.46.
    DrawMark(p, {s / 2, s / 2}, s * 0.36, size >= 48);
    return img;
}

// The same icon as SVG, for the scalable icon theme folder.
QString IconSvg()
{
    // This form of the colour name has no alpha, so the opacities are written as separate
    // attributes. They are the alphas of DrawMark and Icon divided by 255, for example 150 / 255 =
    // 0.59.
    const auto c = [](const QColor& col) { return col.name(QColor::HexRgb); };
    QString svg;
    QTextStream out(&svg);
    // The literal figures are those of Icon(256) and DrawMark worked out by hand, such as the ring
    // radius 92.16 * 1.16 = 106.9. They do not follow a change made there and must be edited as
    // well.
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
        << "  <title>Calyxa</title>\n"
        << "  <defs>\n"
        << "    <linearGradient id=\"ground\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n"
        << "      <stop offset=\"0\" stop-color=\"" << c(kGroundLift) << "\"/>\n"
        << "      <stop offset=\"1\" stop-color=\"" << c(kGroundDeep) << "\"/>\n"
        << "    </linearGradient>\n"
        << "    <linearGradient id=\"petal\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"-92\">\n"
        << "      <stop offset=\"0\" stop-color=\"" << c(kTealDark) << "\" stop-opacity=\"0.59\"/>\n"
        << "      <stop offset=\"0.55\" stop-color=\"" << c(kTeal) << "\" stop-opacity=\"0.59\"/>\n"
        << "      <stop offset=\"1\" stop-color=\"" << c(kTealLight) << "\" stop-opacity=\"0.75\"/>\n"
        << "    </linearGradient>\n"
        << "    <linearGradient id=\"sepal\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"0\" "
           "y2=\"-73.7\">\n"
        << "      <stop offset=\"0\" stop-color=\"" << c(kTealDark) << "\" stop-opacity=\"0.47\"/>\n"
        << "      <stop offset=\"1\" stop-color=\"" << c(kTealDark.lighter(130)) << "\" stop-opacity=\"0.78\"/>\n"
        << "    </linearGradient>\n"
        << "    <radialGradient id=\"heart\" r=\"0.667\">\n"
        << "      <stop offset=\"0\" stop-color=\"" << c(kText) << "\"/>\n"
        << "      <stop offset=\"1\" stop-color=\"" << c(kTealLight) << "\" stop-opacity=\"0.78\"/>\n"
        << "    </radialGradient>\n"
        << "  </defs>\n"
        << "  <rect x=\"10.24\" y=\"10.24\" width=\"235.52\" height=\"235.52\" rx=\"51.2\" fill=\"url(#ground)\""
        << " stroke=\"" << c(kTeal) << "\" stroke-opacity=\"0.55\" stroke-width=\"4\"/>\n"
        << "  <g transform=\"translate(128 128)\">\n"
        << "    <circle r=\"106.9\" fill=\"none\" stroke=\"" << c(kTeal) << "\" stroke-opacity=\"0.43\""
        << " stroke-width=\"3.2\"/>\n";
    // The same share of the size as in Icon, giving 92.16; the gradient ends above, -92 and -73.7,
    // are this and 0.8 of it.
    const double r = 256 * 0.36;
    const auto n = [](double v) { return QString::number(v, 'f', 2); };
    const auto petal = [&n](double len) {
        // This is the outline of Petal as an SVG path. %2 and %4 appear twice because the mirrored
        // halves share their heights. For a length of 92.16 the first curve is "C36.86 -27.65
        // 27.65 -73.73 0 -92.16".
        return QStringLiteral("M0 0C%1 %2 %3 %4 0 %5C%6 %4 %7 %2 0 0Z")
            .arg(n(0.40 * len), n(-0.30 * len), n(0.30 * len), n(-0.80 * len), n(-len), n(-0.30 * len), n(-0.40 * len));
    };
    // SVG paints in document order, so the sepals are written before the petals to lie behind
    // them.
    for (int i = 0; i < kPetals; ++i)
        out << "    <path transform=\"rotate(" << 360.0 / kPetals * (i + 0.5) << ")\" d=\"" << petal(r * 0.8)
            << "\" fill=\"url(#sepal)\" stroke=\"" << c(kTeal) << "\" stroke-opacity=\"0.47\""
            << " stroke-width=\"1.29\"/>\n";
    for (int i = 0; i < kPetals; ++i)
        out << "    <path transform=\"rotate(" << 360.0 / kPetals * i << ")\" d=\"" << petal(r)
            << "\" fill=\"url(#petal)\" stroke=\"" << c(kTealLight) << "\" stroke-opacity=\"0.67\""
            << " stroke-width=\"1.66\"/>\n";
    out << "    <circle r=\"" << n(r * 0.12) << "\" fill=\"url(#heart)\"/>\n"
        << "  </g>\n"
        << "</svg>\n";
    return svg;
}

// A quality of -1 leaves the choice to Qt's writer for the format. A failure is reported here and
// returned, so the caller only has to keep count of the result.
bool Save(const QImage& img, const QString& path, const char* format, int quality = -1)
{
    QImage out = img;
    // Canvas stores transparent pictures with colours multiplied by their alpha; this turns them
    // back to plain colours, as PNG keeps them. Opaque pictures become three bytes per pixel.
    if (out.hasAlphaChannel())
        out = out.convertToFormat(QImage::Format_ARGB32);
    else
        out = out.convertToFormat(QImage::Format_RGB888);
    if (!out.save(path, format, quality)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the application object is built, so this must come first.
    // It lets the tool run without a display, yet respects a platform the user has chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts need this object, so it must exist before any picture is drawn. It also removes the
    // options Qt knows from argc and argv, so the check below counts only what is left.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: calyxa-make-pictures OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // Creates missing parents too, so the output folder itself need not exist, and folders already
    // there are no error.
    if (!dir.mkpath(QStringLiteral("glyphs")) || !dir.mkpath(QStringLiteral("icons"))) {
        std::fprintf(stderr, "cannot create folders in %s\n", argv[1]);
        return 1;
    }
    const auto at = [&dir](const QString& name) { return dir.filePath(name); };

    bool ok = Save(Splash(), at(QStringLiteral("splash.jpg")), "JPEG", 92);
    // Save stands before "&& ok" on purpose: the other way round, one failure would skip all later
    // pictures. As it is, the rest are still tried and the exit code is 1.
    ok = Save(About(), at(QStringLiteral("about.png")), "PNG") && ok;
    ok = Save(Logo(), at(QStringLiteral("logo.png")), "PNG") && ok;
    ok = Save(Badge(), at(QStringLiteral("badge.png")), "PNG") && ok;

    struct Named {
        const char* name;
        Sign sign;
    };
    for (const Named g : {Named{"next", Sign::Next}, Named{"previous", Sign::Previous}, Named{"play", Sign::Play},
                          Named{"exit", Sign::Exit}}) {
        ok = Save(Glyph(g.sign, 16), at(QStringLiteral("glyphs/%1.png").arg(QLatin1String(g.name))), "PNG") && ok;
        // Qt looks for the "@2x" name by itself on high-density screens, so the suffix has to stay
        // exactly like this.
        ok = Save(Glyph(g.sign, 32), at(QStringLiteral("glyphs/%1@2x.png").arg(QLatin1String(g.name))), "PNG") && ok;
    }
    ok = Save(FolderGlyph(16), at(QStringLiteral("glyphs/open.png")), "PNG") && ok;
    ok = Save(FolderGlyph(32), at(QStringLiteral("glyphs/open@2x.png")), "PNG") && ok;

    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        ok = Save(Icon(size), at(QStringLiteral("icons/calyxa-%1.png").arg(size)), "PNG") && ok;

    QFile svg(at(QStringLiteral("icons/calyxa.svg")));
    if (svg.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        // The bytes must be UTF-8 because the XML header in IconSvg declares that encoding.
        svg.write(IconSvg().toUtf8());
    } else {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(svg.fileName()));
        ok = false;
    }
    return ok ? 0 : 1;
}

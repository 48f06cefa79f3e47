/*
 * Turns the points of a drawn measurement into numbers and text. Nothing is stored: every call
 * works from the current points and the calibration and samples passed in, so a changed point
 * shows at the next call. Label and Line lay out the same strings from Fields, which picks the
 * figures by kind. For regions, Box sets both the area and, through ForEachRun, the pixels Stats
 * counts.
 */
#include "TMeasurement.h"

#include "TFrameSamples.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace calyxa {

QString ValueText(double value)
{
    // Infinity and NaN are caught first, as llround has no defined result for them.
    if (!std::isfinite(value))
        return QStringLiteral("-");
    // The tolerance hides rounding noise, so 40.0000000001 prints as 40; the 1e15 limit keeps
    // llround inside the range of qlonglong.
    if (std::abs(value - std::round(value)) < 1e-9 && std::abs(value) < 1e15)
        return QString::number(static_cast<qlonglong>(std::llround(value)));
    return QString::number(value, 'g', 8);
}

QString TMeasurement::Name() const
{
    switch (fKind) {
    case TMeasureKind::Distance: return QStringLiteral("distance");
    case TMeasureKind::Angle: return QStringLiteral("angle");
    case TMeasureKind::Ellipse: return QStringLiteral("ellipse");
    case TMeasureKind::Rectangle: return QStringLiteral("rectangle");
    }
    return {};
}

double TMeasurement::Length(const TCalibration& c) const
{
    return fPoints.size() >= 2 ? c.Length(fPoints[0], fPoints[1]) : 0.0;
}

double TMeasurement::AngleDegrees(const TCalibration& c) const
{
    if (fPoints.size() < 3)
        return std::numeric_limits<double>::quiet_NaN();
    const QPointF& v = fPoints[1];
    // Scaling each axis before taking the angle matters when pixels are not square: with SizeY
    // twice SizeX, an arm of (1, 1) lies 63.4 degrees from the horizontal, not 45.
    const double ax = (fPoints[0].x() - v.x()) * c.SizeX();
    const double ay = (fPoints[0].y() - v.y()) * c.SizeY();
    const double bx = (fPoints[2].x() - v.x()) * c.SizeX();
    const double by = (fPoints[2].y() - v.y()) * c.SizeY();
    // atan2(0, 0) returns 0, which would pass for a real angle; NaN makes Fields show a dash
    // instead.
    if ((ax == 0 && ay == 0) || (bx == 0 && by == 0))
        return std::numeric_limits<double>::quiet_NaN();
    // atan2 of the cross and dot products keeps its precision near 0 and 180 degrees.
    return std::abs(std::atan2(ax * by - ay * bx, ax * bx + ay * by)) * 180.0 / M_PI;
}

QRectF TMeasurement::Box() const
{
    if (fPoints.size() < 2)
        return {};
    // The corners may come in any order: (10, 8) and (2, 3) give left 2, top 3, width 8, height 5.
    return QRectF(fPoints[0], fPoints[1]).normalized();
}

double TMeasurement::Area(const TCalibration& c) const
{
    const QRectF box = Box();
    const double area = c.Area(box.width(), box.height());
    // An ellipse fills pi/4 of its box: 40 x 30 gives 1200, then 942.5.
    return fKind == TMeasureKind::Ellipse ? area * M_PI / 4 : area;
}

TRegionStats TMeasurement::Stats(const TFrameSamples* samples) const
{
    TRegionStats s;
    if (!samples || samples->Empty())
        return s;
    // The pixels are counted by stored word, and each word is rescaled once: a region of millions
    // of pixels costs one increment a pixel.
    std::vector<uint32_t> counts(samples->WordCount(), 0);
    ForEachRun(samples->Width(), samples->Height(),
               [&](int y, int x0, int x1) { samples->CountRow(y, x0, x1, counts.data()); });
    double sum = 0;
    s.Min = std::numeric_limits<double>::infinity();
    s.Max = -std::numeric_limits<double>::infinity();
    for (size_t w = 0; w < counts.size(); ++w) {
        if (!counts[w])
            continue;
        const double r = samples->Rescaled(static_cast<uint32_t>(w));
        s.Count += counts[w];
        sum += counts[w] * r;
        s.Min = std::min(s.Min, r);
        s.Max = std::max(s.Max, r);
    }
    // Returning a fresh struct keeps the infinite starting values of Min and Max from leaking out,
    // and avoids dividing by zero.
    if (s.Count == 0)
        return TRegionStats{};
    s.Mean = sum / static_cast<double>(s.Count);
    // A second pass, as the deviations need the finished mean; it runs over words, not pixels.
    // Values 10 and 20, one pixel each, give mean 15, squares 50 and SD 7.1.
    double squares = 0;
    for (size_t w = 0; w < counts.size(); ++w) {
        if (counts[w]) {
            const double d = samples->Rescaled(static_cast<uint32_t>(w)) - s.Mean;
            squares += counts[w] * d * d;
        }
    }
    s.SD = s.Count > 1 ? std::sqrt(squares / static_cast<double>(s.Count - 1)) : 0.0;
    return s;
}

QStringList TMeasurement::Fields(const TCalibration& c, const TFrameSamples* samples, const QString& unit) const
{
    const QString u = unit.isEmpty() ? QString() : QLatin1Char(' ') + unit;
    switch (fKind) {
    case TMeasureKind::Distance: return {c.LengthText(Length(c))};
    case TMeasureKind::Angle: {
        const double a = AngleDegrees(c);
        return {std::isfinite(a) ? QString::number(a, 'f', 1) + QStringLiteral("°") : QStringLiteral("-")};
    }
    case TMeasureKind::Ellipse:
    case TMeasureKind::Rectangle: {
        QStringList f;
        // Without samples only the area is listed; an empty region gives two fields, a counted one
        // five, which Label relies on.
        if (samples && !samples->Empty()) {
            const TRegionStats s = Stats(samples);
            if (s.Count == 0) {
                f << QStringLiteral("no pixels");
            } else {
                f << QStringLiteral("mean %1%2").arg(QString::number(s.Mean, 'f', 1), u)
                  << QStringLiteral("SD %1%2").arg(QString::number(s.SD, 'f', 1), u)
                  << QStringLiteral("min %1%2").arg(ValueText(s.Min), u)
                  << QStringLiteral("max %1%2").arg(ValueText(s.Max), u);
            }
        }
        f << QStringLiteral("area ") + c.AreaText(Area(c));
        return f;
    }
    }
    return {};
}

QString TMeasurement::Label(const TCalibration& c, const TFrameSamples* samples, const QString& unit) const
{
    QStringList f = Fields(c, samples, unit);
    if (f.size() == 5) // mean and SD, min and max, area
        return f[0] + QStringLiteral("  ") + f[1] + QLatin1Char('\n') + f[2] + QStringLiteral("  ") + f[3]
            + QLatin1Char('\n') + f[4];
    return f.join(QLatin1Char('\n'));
}

QString TMeasurement::Line(const TCalibration& c, const TFrameSamples* samples, const QString& unit) const
{
    return Name() + QLatin1Char('\t') + Fields(c, samples, unit).join(QLatin1Char('\t'));
}

} // namespace calyxa

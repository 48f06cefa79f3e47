/*
 * Turns a frame's pixel spacing into a scale for measuring, and formats measured values with their
 * unit. The spacing is checked once, when the calibration is made; the measuring and text methods
 * rely on that.
 */
#include "TCalibration.h"

#include <cmath>

namespace calyxa {

TCalibration TCalibration::Of(const TFrameGeometry& geometry)
{
    TCalibration c;
    // The geometry keeps only spacings above 0; a pixel more than 1000 times as tall as it is wide
    // is no picture to measure on either.
    const double x = geometry.ColumnSpacing;
    const double y = geometry.RowSpacing;
    // The negated comparisons also turn away NaN.
    if (!geometry.Calibrated() || !(x > 0) || !(y > 0) || !std::isfinite(x) || !std::isfinite(y) || x / y > 1000
        || y / x > 1000)
        return c;
    // Source and sizes are set together, so a rejected geometry keeps None with 1 x 1 pixels.
    c.fSource = geometry.Source;
    c.fX = x;
    c.fY = y;
    return c;
}

double TCalibration::Length(const QPointF& a, const QPointF& b) const
{
    // Each axis is scaled before the root: 6 across at 0.5 mm and 4 down at 1 mm give 5 mm.
    return std::hypot((b.x() - a.x()) * fX, (b.y() - a.y()) * fY);
}

QString TCalibration::Qualifier() const
{
    switch (fSource) {
    case TSpacingSource::ImagerAtDetector: return QStringLiteral("at detector");
    case TSpacingSource::ImagerCorrected: return QStringLiteral("(magnification corrected)");
    default: return {};
    }
}

QString TCalibration::LengthText(double length) const
{
    QString s = QString::number(length, 'f', 1) + (InMillimetres() ? QStringLiteral(" mm") : QStringLiteral(" px"));
    const QString q = Qualifier();
    return q.isEmpty() ? s : s + QLatin1Char(' ') + q;
}

QString TCalibration::AreaText(double area) const
{
    QString s = QString::number(area, 'f', 1) + (InMillimetres() ? QStringLiteral(" mm²") : QStringLiteral(" px²"));
    const QString q = Qualifier();
    return q.isEmpty() ? s : s + QLatin1Char(' ') + q;
}

} // namespace calyxa

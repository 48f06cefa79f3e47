// What one picture pixel measures: millimetres across and down from the frame's geometry, or pixels
// when the frame has no usable spacing. Lengths and areas are worked out on the true aspect of
// non-square pixels; the texts name the unit and, for a spacing at the detector, say so.
#pragma once

#include "TFrameGeometry.h"

#include <QPointF>
#include <QString>

namespace calyxa {

class TCalibration {
public:
    TCalibration() = default;
    static TCalibration Of(const TFrameGeometry& geometry);

    bool InMillimetres() const { return fSource != TSpacingSource::None; }
    TSpacingSource Source() const { return fSource; }
    // Size of one pixel across (x) and down (y): mm, or 1 (px).
    double SizeX() const { return fX; }
    double SizeY() const { return fY; }
    // How much taller than wide a pixel is (1 for square pixels and for px).
    double Aspect() const { return fY / fX; }

    // The distance between two picture points.
    double Length(const QPointF& a, const QPointF& b) const;
    // The area of w x h pixels.
    double Area(double w, double h) const { return w * fX * h * fY; }

    // "40.0 mm", "40.0 mm at detector", "40.0 mm (magnification corrected)", "40.0 px".
    QString LengthText(double length) const;
    // "942.5 mm²" (with the same qualifier), "100.0 px²".
    QString AreaText(double area) const;
    // The qualifier of the spacing ("at detector", "(magnification corrected)"), empty when none.
    QString Qualifier() const;

private:
    TSpacingSource fSource = TSpacingSource::None;
    double fX = 1;
    double fY = 1;
};

} // namespace calyxa

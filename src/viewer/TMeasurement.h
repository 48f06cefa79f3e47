// One measurement drawn on a picture: a distance between two points, an angle at the middle one of
// three, or an ellipse or rectangle region between two corners, in picture coordinates (pixel
// (i, j) covers i .. i+1 across and j .. j+1 down). What it measures is worked out on demand from
// the picture's calibration and stored samples: lengths and areas in mm or px, a region's mean,
// standard deviation (of the sample, n - 1), minimum and maximum of the modality values of the
// pixels whose centres lie inside it.
#pragma once

#include "TCalibration.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <vector>

namespace calyxa {

class TFrameSamples;

enum class TMeasureKind { Distance, Angle, Ellipse, Rectangle };

struct TRegionStats {
    int64_t Count = 0; // pixels inside; the other values mean nothing when 0
    double Mean = 0;
    double SD = 0;
    double Min = 0;
    double Max = 0;
};

// A modality value as shown: whole numbers without decimals, others with up to 8 digits.
QString ValueText(double value);

class TMeasurement {
public:
    TMeasurement() = default;
    TMeasurement(TMeasureKind kind, std::vector<QPointF> points) : fKind(kind), fPoints(std::move(points)) { }

    TMeasureKind Kind() const { return fKind; }
    const std::vector<QPointF>& Points() const { return fPoints; }
    std::vector<QPointF>& Points() { return fPoints; }
    // Points it takes when drawn whole: 3 for an angle, 2 for the others.
    int PointsNeeded() const { return fKind == TMeasureKind::Angle ? 3 : 2; }
    bool Complete() const { return static_cast<int>(fPoints.size()) >= PointsNeeded(); }
    // "distance", "angle", "ellipse", "rectangle".
    QString Name() const;

    double Length(const TCalibration& c) const;
    // The angle at the second point between the first and the third, 0 .. 180 degrees, on the true
    // aspect of the pixels; NaN while an arm has no length.
    double AngleDegrees(const TCalibration& c) const;
    // The region's box between its two corners.
    QRectF Box() const;
    // The region's area: pi a b for an ellipse, w h for a rectangle.
    double Area(const TCalibration& c) const;
    // The statistics of the pixels inside the region; Count 0 without samples or pixels.
    TRegionStats Stats(const TFrameSamples* samples) const;
    // Calls row(y, x0, x1) for the runs of pixels inside the region on a picture of w x h.
    template <typename F>
    void ForEachRun(int w, int h, F&& row) const;

    // The text drawn next to it (lines split with '\n').
    QString Label(const TCalibration& c, const TFrameSamples* samples, const QString& unit) const;
    // One tab-separated line: "distance\t40.0 mm", "angle\t90.0°",
    // "ellipse\tmean 40.0 HU\tSD 0.0 HU\tmin 40 HU\tmax 40 HU\tarea 942.5 mm²".
    QString Line(const TCalibration& c, const TFrameSamples* samples, const QString& unit) const;

private:
    QStringList Fields(const TCalibration& c, const TFrameSamples* samples, const QString& unit) const;

    TMeasureKind fKind = TMeasureKind::Distance;
    std::vector<QPointF> fPoints;
};

} // namespace calyxa

#include <algorithm>
#include <cmath>

namespace calyxa {

template <typename F>
void TMeasurement::ForEachRun(int w, int h, F&& row) const
{
    if (fKind != TMeasureKind::Ellipse && fKind != TMeasureKind::Rectangle)
        return;
    if (fPoints.size() < 2 || w <= 0 || h <= 0)
        return;
    const QRectF box = Box();
    if (!(box.width() > 0) || !(box.height() > 0))
        return;
    // Rows whose centre y + 0.5 lies within the box.
    const int y0 = std::max(0, static_cast<int>(std::ceil(box.top() - 0.5)));
    const int y1 = std::min(h - 1, static_cast<int>(std::floor(box.bottom() - 0.5)));
    const double cx = box.center().x();
    const double cy = box.center().y();
    const double a = box.width() / 2;
    const double b = box.height() / 2;
    for (int y = y0; y <= y1; ++y) {
        double left = box.left();
        double right = box.right();
        if (fKind == TMeasureKind::Ellipse) {
            const double dy = (y + 0.5 - cy) / b;
            if (dy * dy > 1)
                continue;
            const double half = a * std::sqrt(1 - dy * dy);
            left = cx - half;
            right = cx + half;
        }
        const int x0 = std::max(0, static_cast<int>(std::ceil(left - 0.5)));
        const int x1 = std::min(w - 1, static_cast<int>(std::floor(right - 0.5)));
        if (x0 <= x1)
            row(y, x0, x1);
    }
}

} // namespace calyxa

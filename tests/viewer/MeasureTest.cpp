// Measuring on small pictures made here: the reader's geometry of each (Pixel Spacing, non-square
// pixels, Imager Pixel Spacing with and without the magnification factor, none, an enhanced frame's
// own Pixel Measures), distances, angles and regions worked out by hand in the test, the value of a
// pixel, the orientation letters, and the values that cannot be right.
#include "ImageAnnotations.h"
#include "ScanTree.h"
#include "TCalibration.h"
#include "TFrameGeometry.h"
#include "TFrameSamples.h"
#include "TGreyAttributes.h"
#include "TImageIO.h"
#include "TMeasurement.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace calyxa {

namespace {

using test::DataSetBuilder;

constexpr int kW = 160; // the CT's columns: the left half 40 HU, the right half -100 HU
constexpr int kH = 100;

// An item of a sequence holding the bytes of elements.
std::string Item(const DataSetBuilder& content)
{
    DataSetBuilder b;
    b.Raw(std::string("\xFE\xFF\x00\xE0", 4)).U32(static_cast<uint32_t>(content.Bytes().size()));
    b.Raw(test::Bytes(content));
    return test::Bytes(b);
}

// A CT of kW x kH 16-bit samples: stored 1064 (40 HU) left of column kW / 2, 924 (-100 HU) from it,
// through Rescale Intercept -1024; the elements of extra come before the pixel data.
std::string CtHalves(const std::function<void(DataSetBuilder&)>& extra, int frames = 1)
{
    DataSetBuilder b;
    b.Meta(test::kPicturesSyntax);
    b.Text(0x0008, 0x0060, "CS", "CT");
    b.Text(0x0028, 0x0004, "CS", "MONOCHROME2");
    if (frames > 1)
        b.Text(0x0028, 0x0008, "IS", std::to_string(frames));
    b.Image(kH, kW, 12);
    b.Text(0x0028, 0x1052, "DS", "-1024");
    b.Text(0x0028, 0x1053, "DS", "1");
    extra(b);
    std::vector<uint16_t> px;
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                px.push_back(x < kW / 2 ? 1064 : 924);
    b.Pixels16(px);
    return test::Bytes(b);
}

// The CT with one text element more.
std::string With(uint16_t group, uint16_t tag, const std::string& value)
{
    return CtHalves([&](DataSetBuilder& b) { b.Text(group, tag, "DS", value); });
}

// The reader's view of one frame of a file: its stored samples and its geometry.
struct TRead {
    std::unique_ptr<TIEBitmap> Bitmap = std::make_unique<TIEBitmap>(TIELocation::ieMemory);
    std::unique_ptr<TImageIO> IO = std::make_unique<TImageIO>(Bitmap.get());
    TFrameSamples Samples;
    TCalibration Calibration;
};

TRead Read(const std::string& bytes, int frame = 0)
{
    static test::ScanTree tree;
    static int n = 0;
    // The name built step by step: GCC 12 warns falsely (-Wrestrict) on a + b + c of strings at -O3.
    std::string name = "m";
    name += std::to_string(n++);
    name += ".dcm";
    const auto path = tree.Write(name, bytes);
    TRead r;
    r.IO->Params.KeepStoredValues = true;
    r.IO->Params.ImageIndex = frame;
    r.IO->LoadFromFileDICOM(path);
    EXPECT_TRUE(r.Samples.Take(*r.Bitmap, TGreyAttributes::Of(r.IO->Params)));
    r.Calibration = TCalibration::Of(r.IO->Params.Geometry);
    return r;
}

// The statistics worked out pixel by pixel: each pixel whose centre lies inside, its HU value from
// the half it is in.
TRegionStats ByHand(TMeasureKind kind, QRectF box)
{
    std::vector<double> v;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            bool in = false;
            if (kind == TMeasureKind::Rectangle) {
                in = box.left() <= cx && cx <= box.right() && box.top() <= cy && cy <= box.bottom();
            } else {
                const double dx = (cx - box.center().x()) / (box.width() / 2);
                const double dy = (cy - box.center().y()) / (box.height() / 2);
                in = dx * dx + dy * dy <= 1;
            }
            if (in)
                v.push_back(x < kW / 2 ? 40.0 : -100.0);
        }
    TRegionStats s;
    s.Count = static_cast<int64_t>(v.size());
    if (v.empty())
        return s;
    s.Min = *std::min_element(v.begin(), v.end());
    s.Max = *std::max_element(v.begin(), v.end());
    for (double x : v)
        s.Mean += x / static_cast<double>(v.size());
    for (double x : v)
        s.SD += (x - s.Mean) * (x - s.Mean);
    s.SD = v.size() > 1 ? std::sqrt(s.SD / static_cast<double>(v.size() - 1)) : 0;
    return s;
}

struct TCase {
    const char* Name;
    std::string File;
    int Frame;
    double SizeX, SizeY; // mm (or 1: px) across and down
    TSpacingSource Source;
    const char* Suffix; // of a length: " mm", " mm at detector", ...
};

} // namespace

TEST(Measure, CasesAgainstValuesWorkedOutByHand)
{
    const auto enhanced = [](DataSetBuilder& b) {
        DataSetBuilder measures, shared, frame0, frame1, perFrameMeasures, transform;
        measures.Text(0x0028, 0x0030, "DS", "0.5\\0.5").Text(0x0018, 0x0050, "DS", "3");
        shared.Element(0x0028, 0x9110, "SQ", Item(measures));
        perFrameMeasures.Text(0x0028, 0x0030, "DS", "0.25\\0.2");
        transform.Text(0x0028, 0x1052, "DS", "-10").Text(0x0028, 0x1053, "DS", "2");
        frame1.Element(0x0028, 0x9110, "SQ", Item(perFrameMeasures)).Element(0x0028, 0x9145, "SQ", Item(transform));
        b.Element(0x5200, 0x9229, "SQ", Item(shared));
        b.Element(0x5200, 0x9230, "SQ", Item(frame0) + Item(frame1));
    };
    const TCase cases[] = {
        {"pixel spacing 0.5", With(0x0028, 0x0030, "0.5\\0.5"), 0, 0.5, 0.5, TSpacingSource::PixelSpacing, " mm"},
        {"non-square: rows 1.0 apart, columns 0.5", With(0x0028, 0x0030, "1.0\\0.5"), 0, 0.5, 1.0,
         TSpacingSource::PixelSpacing, " mm"},
        {"imager pixel spacing only", With(0x0018, 0x1164, "0.2\\0.2"), 0, 0.2, 0.2, TSpacingSource::ImagerAtDetector,
         " mm at detector"},
        {"imager pixel spacing and magnification", CtHalves([](DataSetBuilder& b) {
             b.Text(0x0018, 0x1114, "DS", "1.25");
             b.Text(0x0018, 0x1164, "DS", "0.2\\0.2");
         }),
         0, 0.16, 0.16, TSpacingSource::ImagerCorrected, " mm (magnification corrected)"},
        {"no spacing", CtHalves([](DataSetBuilder&) {}), 0, 1, 1, TSpacingSource::None, " px"},
        {"enhanced: the shared Pixel Measures", CtHalves(enhanced, 2), 0, 0.5, 0.5, TSpacingSource::PixelSpacing,
         " mm"},
        {"enhanced: the frame's own", CtHalves(enhanced, 2), 1, 0.2, 0.25, TSpacingSource::PixelSpacing, " mm"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRead r = Read(c.File, c.Frame);
        const TCalibration& cal = r.Calibration;
        EXPECT_EQ(cal.Source(), c.Source);
        EXPECT_DOUBLE_EQ(cal.SizeX(), c.SizeX);
        EXPECT_DOUBLE_EQ(cal.SizeY(), c.SizeY);

        // A distance across, one down and one oblique.
        const TMeasurement across(TMeasureKind::Distance, {{10, 10}, {90, 10}});
        const TMeasurement down(TMeasureKind::Distance, {{10, 10}, {10, 50}});
        const TMeasurement oblique(TMeasureKind::Distance, {{2, 3}, {34, 27}});
        EXPECT_NEAR(across.Length(cal), 80 * c.SizeX, 1e-9);
        EXPECT_NEAR(down.Length(cal), 40 * c.SizeY, 1e-9);
        EXPECT_NEAR(oblique.Length(cal), std::hypot(32 * c.SizeX, 24 * c.SizeY), 1e-9);
        const QString unit = ModalityUnit(r.IO->Params);
        EXPECT_EQ(across.Line(cal, &r.Samples, unit),
                  QStringLiteral("distance\t") + QString::number(80 * c.SizeX, 'f', 1) + QString::fromUtf8(c.Suffix));

        // A right angle stays one on any pixels; one of 45 degrees in pixels is not on non-square ones.
        const TMeasurement right(TMeasureKind::Angle, {{30, 5}, {10, 5}, {10, 45}});
        EXPECT_NEAR(right.AngleDegrees(cal), 90.0, 1e-9);
        EXPECT_EQ(right.Line(cal, &r.Samples, unit), QStringLiteral("angle\t90.0°"));
        const TMeasurement diagonal(TMeasureKind::Angle, {{30, 5}, {10, 5}, {30, 25}});
        EXPECT_NEAR(diagonal.AngleDegrees(cal), std::atan2(20 * c.SizeY, 20 * c.SizeX) * 180 / M_PI, 1e-9);

        // An ellipse in the left half, a rectangle over both halves.
        const double slope = c.Frame == 1 ? 2 : 1; // the enhanced frame's own rescale: 2 s - 10
        const auto hu = [&](double h) { return c.Frame == 1 ? 2 * (h + 1024) - 10 : h; };
        for (const auto& [kind, box] :
             {std::pair{TMeasureKind::Ellipse, QRectF(QPointF(10, 10), QPointF(70, 90))},
              std::pair{TMeasureKind::Rectangle, QRectF(QPointF(60.2, 20), QPointF(99.7, 31))}}) {
            const TMeasurement region(kind, {box.bottomRight(), box.topLeft()}); // drawn from either corner
            const TRegionStats want = ByHand(kind, box);
            const TRegionStats got = region.Stats(&r.Samples);
            ASSERT_GT(want.Count, 0);
            EXPECT_EQ(got.Count, want.Count);
            EXPECT_NEAR(got.Mean, c.Frame == 1 ? hu(want.Mean) : want.Mean, 1e-9);
            EXPECT_NEAR(got.SD, want.SD * slope, 1e-9);
            EXPECT_EQ(got.Min, hu(want.Min));
            EXPECT_EQ(got.Max, hu(want.Max));
            const double area = box.width() * c.SizeX * box.height() * c.SizeY;
            EXPECT_NEAR(region.Area(cal), kind == TMeasureKind::Ellipse ? area * M_PI / 4 : area, 1e-9);
        }

        // The value of a pixel: modality and stored.
        EXPECT_EQ(r.Samples.StoredAt(5, 5), 1064);
        EXPECT_EQ(r.Samples.RescaledAt(5, 5), hu(40));
        EXPECT_EQ(r.Samples.RescaledAt(kW - 1, kH - 1), hu(-100));
    }
}

// The line of an ellipse as the copy writes it: the numbers of the pixel-spacing case above.
TEST(Measure, LinesNameTheirUnits)
{
    const TRead r = Read(With(0x0028, 0x0030, "0.5\\0.5"));
    const TMeasurement ellipse(TMeasureKind::Ellipse, {{10, 10}, {70, 90}});
    EXPECT_EQ(ellipse.Line(r.Calibration, &r.Samples, ModalityUnit(r.IO->Params)),
              QString::fromUtf8("ellipse\tmean 40.0 HU\tSD 0.0 HU\tmin 40 HU\tmax 40 HU\tarea 942.5 mm²"));
}

// Values that cannot be right give a defined outcome: no spacing (or the one at the detector), no
// orientation, a region of no pixels, and never a division by zero.
TEST(Measure, BadValues)
{
    for (const char* spacing :
         {"0\\0", "-0.5\\-0.5", "0.5\\0", "abc\\def", "0.5", "0.5\\0.5\\0.5", "", "nan\\nan", "1e999\\1"}) {
        SCOPED_TRACE(spacing);
        EXPECT_FALSE(TFrameGeometry::ParseSpacing(spacing));
        const TRead r = Read(With(0x0028, 0x0030, spacing));
        EXPECT_EQ(r.Calibration.Source(), TSpacingSource::None);
        EXPECT_EQ(TMeasurement(TMeasureKind::Distance, {{0, 0}, {3, 4}}).Line(r.Calibration, &r.Samples, {}),
                  QStringLiteral("distance\t5.0 px"));
        // With Imager Pixel Spacing as well, lengths are at the detector.
        const TRead both = Read(CtHalves([&](DataSetBuilder& b) {
            b.Text(0x0018, 0x1164, "DS", "0.2\\0.2");
            b.Text(0x0028, 0x0030, "DS", spacing);
        }));
        EXPECT_EQ(both.Calibration.Source(), TSpacingSource::ImagerAtDetector);
    }
    // A magnification factor of 0 or below corrects nothing.
    for (const char* factor : {"0", "-2", "x"}) {
        const TRead r = Read(CtHalves([&](DataSetBuilder& b) {
            b.Text(0x0018, 0x1114, "DS", factor);
            b.Text(0x0018, 0x1164, "DS", "0.2\\0.2");
        }));
        EXPECT_EQ(r.Calibration.Source(), TSpacingSource::ImagerAtDetector) << factor;
        EXPECT_DOUBLE_EQ(r.Calibration.SizeX(), 0.2);
    }
    for (const char* orientation : {"1\\0\\0\\0\\2\\0", "1\\0\\0\\0.7071068\\0.7071068\\0", "1\\0\\0\\0\\1",
                                    "0\\0\\0\\0\\0\\0", "a\\0\\0\\0\\1\\0"}) {
        const TRead r = Read(With(0x0020, 0x0037, orientation));
        EXPECT_FALSE(r.IO->Params.Geometry.Orientation) << orientation;
        EXPECT_FALSE(EdgeLettersOf(r.IO->Params.Geometry)) << orientation;
    }

    // Regions of no pixels: between pixel centres, of no width, outside the picture, without samples.
    const TRead r = Read(With(0x0028, 0x0030, "0.5\\0.5"));
    const TCalibration& cal = r.Calibration;
    for (const TMeasurement& m : {TMeasurement(TMeasureKind::Ellipse, {{3.6, 3.6}, {4.4, 4.4}}),
                                  TMeasurement(TMeasureKind::Rectangle, {{3.6, 3.6}, {4.4, 4.4}}),
                                  TMeasurement(TMeasureKind::Ellipse, {{5, 5}, {5, 50}}),
                                  TMeasurement(TMeasureKind::Rectangle, {{5, 5}, {40, 5}}),
                                  TMeasurement(TMeasureKind::Rectangle, {{-50, -50}, {-10, -10}}),
                                  TMeasurement(TMeasureKind::Ellipse, {{2, 2}})}) {
        EXPECT_EQ(m.Stats(&r.Samples).Count, 0);
        EXPECT_TRUE(
            m.Line(cal, &r.Samples, QStringLiteral("HU")).startsWith(m.Name() + QStringLiteral("\tno pixels\tarea ")));
    }
    EXPECT_EQ(TMeasurement(TMeasureKind::Rectangle, {{0, 0}, {10, 10}}).Stats(nullptr).Count, 0);
    EXPECT_EQ(TMeasurement(TMeasureKind::Rectangle, {{0, 0}, {10, 10}}).Line(cal, nullptr, {}),
              QString::fromUtf8("rectangle\tarea 25.0 mm²"));
    // An angle with an arm of no length, and one not finished.
    EXPECT_EQ(TMeasurement(TMeasureKind::Angle, {{1, 1}, {1, 1}, {5, 5}}).Line(cal, &r.Samples, {}),
              QStringLiteral("angle\t-"));
    EXPECT_TRUE(std::isnan(TMeasurement(TMeasureKind::Angle, {{1, 1}, {2, 2}}).AngleDegrees(cal)));
}

TEST(Measure, OrientationLetters)
{
    struct TOrientation {
        const char* Name;
        const char* Value;
        TEdgeLetters Want; // left, right, top, bottom
    };
    const TOrientation cases[] = {
        {"axial", "1\\0\\0\\0\\1\\0", {"R", "L", "A", "P"}},
        {"sagittal", "0\\1\\0\\0\\0\\-1", {"A", "P", "H", "F"}},
        {"coronal", "1\\0\\0\\0\\0\\-1", {"R", "L", "H", "F"}},
        // Rows turned 30 degrees from left towards the back, columns down the patient.
        {"oblique", "0.8660254\\0.5\\0\\0\\0\\-1", {"RA", "LP", "H", "F"}},
        // Nearly axial: a tilt of 0.05 shows no second letter.
        {"nearly axial", "0.99875\\0.05\\0\\-0.05\\0.99875\\0", {"R", "L", "A", "P"}},
    };
    for (const TOrientation& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRead r = Read(With(0x0020, 0x0037, c.Value));
        const std::optional<TEdgeLetters> e = EdgeLettersOf(r.IO->Params.Geometry);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->Left, c.Want.Left);
        EXPECT_EQ(e->Right, c.Want.Right);
        EXPECT_EQ(e->Top, c.Want.Top);
        EXPECT_EQ(e->Bottom, c.Want.Bottom);
    }
}

// The corners name the patient, the study and series and the slice.
TEST(Measure, CornerTexts)
{
    const TRead r = Read(CtHalves([](DataSetBuilder& b) {
        b.Text(0x0008, 0x0020, "DA", "20240131");
        b.Text(0x0008, 0x1030, "LO", "Chest");
        b.Text(0x0008, 0x103E, "LO", "Axial 5mm");
        b.Text(0x0010, 0x0010, "PN", "Doe^Jane");
        b.Text(0x0010, 0x0020, "LO", "P123");
        b.Text(0x0010, 0x0030, "DA", "19700102");
        b.Text(0x0010, 0x0040, "CS", "F");
        b.Text(0x0018, 0x0050, "DS", "2.5");
        b.Text(0x0020, 0x0011, "IS", "4");
        b.Text(0x0020, 0x1041, "DS", "-12.5");
    }));
    const TCornerTexts c = CornerTextsOf(r.IO->Params, 3, 10);
    EXPECT_EQ(c.TopLeft, (QStringList{"Doe, Jane", "ID P123", "Born 1970-01-02  F"}));
    EXPECT_EQ(c.TopRight, (QStringList{"2024-01-31", "Chest", "Series 4 Axial 5mm"}));
    EXPECT_EQ(c.BottomRight, (QStringList{"Image 3 / 10", "Loc -12.5 mm", "Thick 2.5 mm"}));
    EXPECT_EQ(ScaleBarMillimetres(37), 20);
    EXPECT_EQ(ScaleBarMillimetres(9.9), 5);
    EXPECT_EQ(ScaleBarMillimetres(0), 0);
}

} // namespace calyxa

namespace calyxa {

// The geometry of real files as DCMTK's dcmdump lists their elements: top-level Pixel Spacing, and an
// enhanced file's Shared Functional Groups (sequences of undefined length, little and big endian).
TEST(Measure, GeometryOfRealFiles)
{
    struct TReal {
        const char* File;
        double Spacing;
        double Thickness;
    };
    for (const TReal& f :
         {TReal{"real/CT_small.dcm", 0.661468, 5.0}, TReal{"real/MR_small.dcm", 0.3125, 0.8},
          TReal{"real/liver_1frame.dcm", 0.810547, 1.0}, TReal{"real/liver_expb_1frame.dcm", 0.810547, 1.0}}) {
        SCOPED_TRACE(f.File);
        TIEBitmap bitmap(TIELocation::ieMemory);
        TImageIO io(&bitmap);
        io.LoadFromFileDICOM(std::filesystem::path(CALYXA_TESTDATA) / "dicom" / f.File);
        const TFrameGeometry& g = io.Params.Geometry;
        EXPECT_EQ(g.Source, TSpacingSource::PixelSpacing);
        EXPECT_DOUBLE_EQ(g.RowSpacing, f.Spacing);
        EXPECT_DOUBLE_EQ(g.ColumnSpacing, f.Spacing);
        ASSERT_TRUE(g.SliceThickness);
        EXPECT_DOUBLE_EQ(*g.SliceThickness, f.Thickness);
        const std::optional<TEdgeLetters> e = EdgeLettersOf(g);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->Left + e->Right + e->Top + e->Bottom, QStringLiteral("RLAP"));
    }
}

} // namespace calyxa

namespace calyxa {

// Regions on a real CT: the counts and values worked out from the pixel data DCMTK writes out
// (dcmdump +W, signed 16-bit, Rescale Intercept -1024), the same pixel-centre rule, SD of the sample.
TEST(Measure, RegionsOnARealCT)
{
    TIEBitmap bitmap(TIELocation::ieMemory);
    TImageIO io(&bitmap);
    io.Params.KeepStoredValues = true;
    io.LoadFromFileDICOM(std::filesystem::path(CALYXA_TESTDATA) / "dicom/real/CT_small.dcm");
    TFrameSamples samples;
    ASSERT_TRUE(samples.Take(bitmap, TGreyAttributes::Of(io.Params)));
    struct TWant {
        TMeasureKind Kind;
        QPointF A, B;
        int64_t Count;
        double Mean, SD, Min, Max;
    };
    for (const TWant& w :
         {TWant{TMeasureKind::Ellipse,
                {20.5, 30.25},
                {90, 70.5},
                2193,
                235.2284541723666,
                261.73398010819193,
                -807,
                1167},
          TWant{
              TMeasureKind::Rectangle, {5, 5}, {60.5, 40}, 1960, -375.21785714285716, 475.5260948235024, -872, 525}}) {
        const TRegionStats s = TMeasurement(w.Kind, {w.A, w.B}).Stats(&samples);
        EXPECT_EQ(s.Count, w.Count);
        EXPECT_NEAR(s.Mean, w.Mean, 1e-9);
        EXPECT_NEAR(s.SD, w.SD, 1e-9);
        EXPECT_EQ(s.Min, w.Min);
        EXPECT_EQ(s.Max, w.Max);
    }
    EXPECT_EQ(samples.RescaledAt(55, 83), 4.0);
    EXPECT_EQ(samples.StoredAt(55, 83), 1028);
}

} // namespace calyxa

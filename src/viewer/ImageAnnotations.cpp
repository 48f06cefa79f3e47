/*
 * Turns the data elements and geometry a read left behind into short texts around the picture, and
 * picks the length of the scale bar. The corner texts come through one helper that fetches an
 * element, decodes it with the file's own character set and trims it. An element that comes out
 * empty adds no line, so a corner closes up without gaps. The edge letters come from the two
 * direction vectors of the orientation. No state is kept between calls.
 */
#include "ImageAnnotations.h"

#include "TDicomCharset.h"
#include "TGreyAttributes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace calyxa {

namespace {

QString Text(const TIOParamsVals& params, uint16_t group, uint16_t element, bool personName = false)
{
    const std::string raw = TagText(params.DICOM_Tags, group, element);
    if (raw.empty())
        return {};
    const TDicomCharset charset(TagText(params.DICOM_Tags, 0x0008, 0x0005));
    return QString::fromStdString(charset.ToUtf8(raw, personName)).trimmed();
}

// "Doe^John^^Dr" as "Doe, John Dr": the family name, then the others.
QString PersonName(QString name)
{
    name = name.section(QLatin1Char('='), 0, 0); // the alphabetic form
    QStringList parts = name.split(QLatin1Char('^'));
    for (QString& p : parts)
        p = p.trimmed();
    const QString family = parts.value(0);
    // The family name comes off before the empty parts are removed. In the other order "^John^^Dr"
    // would make John the family name and give "John, Dr" instead of "John Dr".
    parts.removeFirst();
    parts.removeAll(QString());
    const QString rest = parts.join(QLatin1Char(' '));
    if (family.isEmpty())
        return rest;
    return rest.isEmpty() ? family : family + QStringLiteral(", ") + rest;
}

// A DA value "20240131" as "2024-01-31"; any other text as it stands.
QString DateText(const QString& da)
{
    if (da.size() == 8 && std::all_of(da.begin(), da.end(), [](QChar c) { return c.isDigit(); }))
        return da.left(4) + QLatin1Char('-') + da.mid(4, 2) + QLatin1Char('-') + da.mid(6, 2);
    return da;
}

QString Millimetres(double mm)
{
    // Two decimals at most, one at least: "5.0 mm", "-77.2 mm", "0.625 mm" as "0.63 mm".
    QString s = QString::number(mm, 'f', 2);
    // One zero at most is dropped: "5.00" becomes "5.0" and "12.50" becomes "12.5".
    if (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    return s + QStringLiteral(" mm");
}

} // namespace

TCornerTexts CornerTextsOf(const TIOParamsVals& params, int image, int count)
{
    TCornerTexts c;
    if (const QString name = PersonName(Text(params, 0x0010, 0x0010, true)); !name.isEmpty())
        c.TopLeft << name;
    if (const QString id = Text(params, 0x0010, 0x0020); !id.isEmpty())
        c.TopLeft << QStringLiteral("ID ") + id;
    // Birth date and sex share one line, and either may stand there alone.
    QStringList born;
    if (const QString birth = Text(params, 0x0010, 0x0030); !birth.isEmpty())
        born << QStringLiteral("Born ") + DateText(birth);
    if (const QString sex = Text(params, 0x0010, 0x0040); !sex.isEmpty())
        born << sex;
    if (!born.isEmpty())
        c.TopLeft << born.join(QStringLiteral("  "));

    if (const QString date = Text(params, 0x0008, 0x0020); !date.isEmpty())
        c.TopRight << DateText(date);
    if (const QString study = Text(params, 0x0008, 0x1030); !study.isEmpty())
        c.TopRight << study;
    const QString number = Text(params, 0x0020, 0x0011);
    const QString series = Text(params, 0x0008, 0x103E);
    // A description without a number stands without the word "Series"; a number without a
    // description leaves a trailing blank that trimmed() takes off.
    if (!number.isEmpty() || !series.isEmpty())
        c.TopRight << (number.isEmpty() ? series
                                        : (QStringLiteral("Series ") + number + QLatin1Char(' ') + series).trimmed());

    if (image > 0 && count > 0)
        c.BottomRight << QStringLiteral("Image %1 / %2").arg(image).arg(count);
    // A slice location may be 0 or negative: any number will do.
    const QString location = Text(params, 0x0020, 0x1041).section(QLatin1Char('\\'), 0, 0).trimmed();
    bool ok = false;
    const double at = location.toDouble(&ok);
    if (ok && std::isfinite(at))
        c.BottomRight << QStringLiteral("Loc ") + Millimetres(at);
    if (params.Geometry.SliceThickness)
        c.BottomRight << QStringLiteral("Thick ") + Millimetres(*params.Geometry.SliceThickness);
    return c;
}

QString DirectionLetters(double x, double y, double z)
{
    // Leaves out slight tilts: (0.99, -0.14, 0.02) gives "LA" without a head or foot letter. A
    // zero component gets a letter in the table below but is dropped by this limit too.
    constexpr double kLeast = 0.1;
    std::array<std::pair<double, QChar>, 3> parts{{
        {std::abs(x), x > 0 ? QLatin1Char('L') : QLatin1Char('R')},
        {std::abs(y), y > 0 ? QLatin1Char('P') : QLatin1Char('A')},
        {std::abs(z), z > 0 ? QLatin1Char('H') : QLatin1Char('F')},
    }};
    // Stable, so that components of equal size keep the order x, y, z: (0.7, 0.7, 0) is "LP" and
    // not "PL".
    std::stable_sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QString s;
    for (const auto& [size, letter] : parts)
        if (size >= kLeast)
            s += letter;
    return s;
}

std::optional<TEdgeLetters> EdgeLettersOf(const TFrameGeometry& geometry)
{
    if (!geometry.Orientation)
        return std::nullopt;
    const std::array<double, 6>& o = *geometry.Orientation;
    TEdgeLetters e;
    // The first three values point along a row, the last three down a column; the opposite edge
    // takes the negated vector. For 1, 0, 0, 0, 1, 0 that gives right L, left R, bottom P, top A.
    e.Right = DirectionLetters(o[0], o[1], o[2]);
    e.Left = DirectionLetters(-o[0], -o[1], -o[2]);
    e.Bottom = DirectionLetters(o[3], o[4], o[5]);
    e.Top = DirectionLetters(-o[3], -o[4], -o[5]);
    return e;
}

QString ModalityUnit(const TIOParamsVals& params)
{
    if (!params.Grey.RescaleType.empty())
        return QString::fromStdString(params.Grey.RescaleType).trimmed();
    if (TagText(params.DICOM_Tags, 0x0008, 0x0060) == "CT")
        return QStringLiteral("HU");
    return {};
}

double ScaleBarMillimetres(double maxLength)
{
    // Written as a negated comparison so that NaN ends here as well.
    if (!(maxLength > 0) || !std::isfinite(maxLength))
        return 0;
    // For 73 mm the power is 10 and 5 x 10 = 50 fits. For 0.3 mm it is 0.1: 0.5 is too long, so
    // 0.2 is taken.
    const double power = std::pow(10.0, std::floor(std::log10(maxLength)));
    for (const double m : {5.0, 2.0, 1.0})
        if (m * power <= maxLength)
            return m * power;
    // Reached when rounding in log10 or pow leaves the power a shade above maxLength.
    return power;
}

} // namespace calyxa

/*
 * Parses the decimal text of spacing, orientation and position attributes into checked numbers.
 * Each public parser hands its text to Numbers, which splits at backslashes and has Number read
 * each part, then tests the count and, where needed, the range. One bad part makes the whole
 * result empty, so no caller sees a half-filled array.
 */
#include "TFrameGeometry.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace calyxa {

namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (static_cast<unsigned char>(s.front()) <= ' '))
        s.remove_prefix(1);
    while (!s.empty() && (static_cast<unsigned char>(s.back()) <= ' '))
        s.remove_suffix(1);
    return s;
}

// A decimal string value (DS) as a whole: nothing but the number and blanks around it.
std::optional<double> Number(std::string_view text)
{
    text = Trim(text);
    // from_chars accepts no leading plus, which a DS value may have.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The number must reach the end of the trimmed text, so "1.5mm" fails; from_chars also reads
    // "inf" and "nan", which the last test turns away.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::vector<std::optional<double>> Numbers(std::string_view text)
{
    std::vector<std::optional<double>> out;
    for (;;) {
        const size_t bs = text.find('\\');
        // An unreadable part keeps its place as nullopt: "0.5\" gives two entries, the second
        // empty, and ParseSpacing refuses it.
        out.push_back(Number(text.substr(0, bs)));
        if (bs == std::string_view::npos)
            return out;
        text.remove_prefix(bs + 1);
    }
}

} // namespace

std::optional<double> TFrameGeometry::ParsePositive(std::string_view text)
{
    const std::vector<std::optional<double>> v = Numbers(text);
    if (v.size() != 1 || !v[0] || !(*v[0] > 0))
        return std::nullopt;
    return v[0];
}

std::optional<std::array<double, 2>> TFrameGeometry::ParseSpacing(std::string_view text)
{
    const std::vector<std::optional<double>> v = Numbers(text);
    if (v.size() != 2 || !v[0] || !v[1] || !(*v[0] > 0) || !(*v[1] > 0))
        return std::nullopt;
    return std::array<double, 2>{*v[0], *v[1]};
}

std::optional<std::array<double, 6>> TFrameGeometry::ParseOrientation(std::string_view text)
{
    const std::vector<std::optional<double>> v = Numbers(text);
    if (v.size() != 6)
        return std::nullopt;
    std::array<double, 6> o{};
    for (size_t i = 0; i < 6; ++i) {
        if (!v[i])
            return std::nullopt;
        o[i] = *v[i];
    }
    constexpr double kTolerance = 0.01;
    const double row = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
    const double col = std::sqrt(o[3] * o[3] + o[4] * o[4] + o[5] * o[5]);
    if (std::abs(row - 1) > kTolerance || std::abs(col - 1) > kTolerance)
        return std::nullopt;
    // Both lengths are at least 0.99 here, so nothing is divided by zero. Scaling first makes the
    // sum below the cosine of the angle between the vectors; a row of 1\0\0.1 has length 1.005,
    // passes and is scaled to 1.
    for (size_t i = 0; i < 3; ++i) {
        o[i] /= row;
        o[i + 3] /= col;
    }
    if (std::abs(o[0] * o[3] + o[1] * o[4] + o[2] * o[5]) > kTolerance)
        return std::nullopt;
    return o;
}

std::optional<std::array<double, 3>> TFrameGeometry::ParsePosition(std::string_view text)
{
    const std::vector<std::optional<double>> v = Numbers(text);
    if (v.size() != 3)
        return std::nullopt;
    std::array<double, 3> p{};
    for (size_t i = 0; i < 3; ++i) {
        if (!v[i])
            return std::nullopt;
        p[i] = *v[i];
    }
    return p;
}

} // namespace calyxa

/*
 * Reads numbers from DICOM text with std::from_chars, which skips no white space and takes no
 * leading plus; the text is therefore trimmed and its sign handled first. A number must fill the
 * whole trimmed text, or the caller's default is returned. Decimals pass a syntax scan before the
 * conversion.
 */
#include "DicomValues.h"

#include <charconv>
#include <limits>
#include <string>

namespace calyxa {

namespace {

std::string_view Trim(std::string_view s, bool allControl)
{
    auto blank = [allControl](char c) {
        // Where char is signed, bytes from 0x80 up would otherwise be negative and count as
        // blanks.
        const auto u = static_cast<unsigned char>(c);
        return allControl ? u <= ' ' : u == ' ';
    };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Strict decimal with '.' as separator: [sign] digits[.digits] [e[sign]digits], at least one digit.
bool ParseDecimal(std::string_view s, double& out)
{
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const size_t start = i;
    size_t digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (IsDigit(s[i]))
            ++digits;
        else if (s[i] == '.' && !point)
            point = true;
        else
            break;
    }
    // Refuses "." and "-", and also "inf" and "nan", which from_chars would take.
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t expDigits = 0;
        while (i < s.size() && IsDigit(s[i])) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    if (i != s.size())
        return false;
    double v = 0;
    const std::string_view body = s.substr(start);
    const auto res = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
    // A well-formed "1e999" still fails here as out of range, and out stays untouched.
    if (res.ec != std::errc() || res.ptr != body.data() + body.size())
        return false;
    out = negative ? -v : v;
    return true;
}

} // namespace

int32_t IntegerText(std::string_view text, int32_t defaultValue)
{
    std::string_view s = Trim(text, true);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return defaultValue;
    int32_t v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    // "12.5" stops at the point and "3000000000" overflows: both give the default.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size())
        return defaultValue;
    return v;
}

double FirstDecimal(std::string_view text, double defaultValue)
{
    const size_t backslash = text.find('\\');
    if (backslash != std::string_view::npos)
        text = text.substr(0, backslash);
    const std::string_view s = Trim(text, false);
    double v = 0;
    if (ParseDecimal(s, v))
        return v;
    // "1,5" is refused above and read here as 1.5; "1,234.5" becomes "1.234.5", whose second point
    // is refused, so it gives the default.
    const size_t comma = s.find(',');
    if (comma != std::string_view::npos) {
        std::string t(s);
        t[comma] = '.';
        if (ParseDecimal(t, v))
            return v;
    }
    return defaultValue;
}

} // namespace calyxa

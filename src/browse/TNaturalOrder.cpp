/*
 * Orders names for display. Compare first puts valid UTF-8 ahead of invalid names, then lets
 * ComparePieces weigh two valid ones by digit runs and folded bytes, and settles what is still
 * equal by the plain bytes. That last step makes the result zero only for identical names, so the
 * sorted order does not depend on the input order.
 */
#include "TNaturalOrder.h"

#include <cstddef>
#include <cstdint>

namespace calyxa {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Works on unsigned values, so bytes of multi-byte characters sort after ASCII and are never
// folded.
unsigned char Fold(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

int Sign(int v) { return (v > 0) - (v < 0); }

} // namespace

bool TNaturalOrder::IsValidUtf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t len = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1Fu;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0Fu;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07u;
        } else {
            return false;
        }
        // Checked before the loop, which would otherwise read past the end of a cut-off sequence.
        if (s.size() - i < len)
            return false;
        for (size_t k = 1; k < len; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            // Each following byte adds six bits: C3 A9 starts with 3 and gives (3 << 6) | 0x29 =
            // U+00E9.
            cp = (cp << 6) | (t & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF
            || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

int TNaturalOrder::ComparePieces(std::string_view a, std::string_view b)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Two runs of digits: by value. Leading zeros do not count; then the longer run is
            // the larger number, and runs of one length compare digit by digit.
            size_t ea = i;
            while (ea < a.size() && IsDigit(a[ea]))
                ++ea;
            size_t eb = j;
            while (eb < b.size() && IsDigit(b[eb]))
                ++eb;
            size_t sa = i;
            // Stops before the last digit, so "000" still counts as the one-digit number 0.
            while (sa + 1 < ea && a[sa] == '0')
                ++sa;
            size_t sb = j;
            while (sb + 1 < eb && b[sb] == '0')
                ++sb;
            // No run is converted to an integer, so its length cannot overflow: "img010" against
            // "img9" compares 2 digits with 1.
            if (ea - sa != eb - sb)
                return ea - sa < eb - sb ? -1 : 1;
            const int c = a.substr(sa, ea - sa).compare(b.substr(sb, eb - sb));
            if (c != 0)
                return Sign(c);
            // Equal values may differ in length ("01" and "1"), so each side skips its own run.
            i = ea;
            j = eb;
            continue;
        }
        const unsigned char ca = Fold(a[i]);
        const unsigned char cb = Fold(b[j]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1; // b is a prefix of a
    if (j < b.size())
        return -1;
    return 0;
}

int TNaturalOrder::Compare(std::string_view a, std::string_view b)
{
    const bool va = IsValidUtf8(a);
    const bool vb = IsValidUtf8(b);
    if (va != vb)
        return va ? -1 : 1;
    if (va) {
        // Zero here still leaves pairs such as "IMG1" and "img1", or "a01" and "a1"; the byte
        // comparison below puts "IMG1" and "a01" first.
        const int c = ComparePieces(a, b);
        if (c != 0)
            return c;
    }
    return Sign(a.compare(b));
}

bool TNaturalOrder::Less(std::string_view a, std::string_view b) { return Compare(a, b) < 0; }

} // namespace calyxa

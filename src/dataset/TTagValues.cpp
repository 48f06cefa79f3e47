/*
 * Turns the raw bytes of a data element into text, as separate values or as one short line for
 * display. The two-letter VR steers everything: Values splits and decodes text, formats binary
 * numbers in the byte order given, and returns nothing for other VRs. Display joins what Values
 * returns, and shows counts for sequences and fragments and a hex excerpt for the rest. CharsetOf
 * supplies the character set that both need, so a caller walking nested sets resolves it for each
 * set first.
 */
#include "TTagValues.h"

#include "ByteOrder.h"

#include <cstdio>
#include <cstring>

namespace calyxa {

namespace {

bool OneOf(std::string_view vr, std::initializer_list<std::string_view> list)
{
    for (auto v : list)
        if (vr == v)
            return true;
    return false;
}

// Trailing spaces and zero bytes are padding and go in any case. Leading spaces go only on
// request, since in long free text they can be part of the layout.
std::string TrimValue(std::string_view s, bool leading)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.remove_suffix(1);
    if (leading)
        while (!s.empty() && s.front() == ' ')
            s.remove_prefix(1);
    return std::string(s);
}

template <typename T>
T Load(const uint8_t* p, bool little)
{
    // Copied through a local array because p can point anywhere in the value and need not be
    // aligned for T. Big-endian bytes are reversed before being read as T, which relies on a
    // little-endian host.
    uint8_t b[sizeof(T)];
    std::memcpy(b, p, sizeof(T));
    if (!little)
        for (size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(b[i], b[sizeof(T) - 1 - i]);
    T v;
    std::memcpy(&v, b, sizeof(T));
    return v;
}

std::string Number(double v, const char* format)
{
    // Ample for the formats used here: a double with 17 significant digits, sign and exponent
    // takes about 24 characters.
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

} // namespace

bool TTagValues::IsText(std::string_view vr)
{
    return OneOf(
        vr, {"AE", "AS", "CS", "DA", "DS", "DT", "IS", "LO", "LT", "PN", "SH", "ST", "TM", "UC", "UI", "UR", "UT"});
}

// In the four VRs left out a backslash is ordinary text, so their value must stay whole.
bool TTagValues::IsSplitText(std::string_view vr) { return IsText(vr) && !OneOf(vr, {"LT", "ST", "UT", "UR"}); }

bool TTagValues::IsBinaryNumber(std::string_view vr)
{
    return OneOf(vr, {"US", "SS", "UL", "SL", "FL", "FD", "UV", "SV", "AT"});
}

bool TTagValues::IsBulk(std::string_view vr) { return OneOf(vr, {"OB", "OD", "OF", "OL", "OV", "OW", "UN"}); }

std::vector<std::string> TTagValues::Values(const TDataElementNode& e, bool little, const TDicomCharset& charset)
{
    std::vector<std::string> out;
    const std::string_view vr = e.VRText();
    const auto* p = e.Value.data();
    // An empty element has no values at all, while one holding only padding gives a single empty
    // text.
    const size_t n = e.Value.size();
    if (n == 0)
        return out;
    if (IsText(vr)) {
        const std::string_view raw(reinterpret_cast<const char*>(p), n);
        // Values are split on the bytes, before decoding: "\" never occurs inside a character of
        // the sets in use.
        std::vector<std::string_view> parts;
        if (IsSplitText(vr)) {
            // Empty parts are kept, so positions in a multi-valued element do not shift: "a\\b"
            // with two backslashes gives "a", an empty text and "b", and a trailing backslash adds
            // an empty last value.
            size_t start = 0;
            for (;;) {
                const size_t bs = raw.find('\\', start);
                parts.push_back(raw.substr(start, bs == std::string_view::npos ? std::string_view::npos : bs - start));
                if (bs == std::string_view::npos)
                    break;
                start = bs + 1;
            }
        } else {
            parts.push_back(raw);
        }
        // Every text goes through the character set: the ones of the default repertoire alone
        // come out the same, and stray bytes of any text still become valid UTF-8.
        for (std::string_view part : parts)
            out.push_back(charset.ToUtf8(TrimValue(part, !OneOf(vr, {"LT", "ST", "UT"})), vr == "PN"));
        return out;
    }
    // Reads whole values only: five bytes of US give two numbers, and the odd byte at the end is
    // ignored. For a VR that matches none of the branches below, such as OB, the result stays
    // empty.
    const auto each = [&](size_t width, auto read) {
        for (size_t i = 0; i + width <= n; i += width)
            out.push_back(read(p + i));
    };
    if (vr == "US")
        each(2, [&](const uint8_t* q) { return std::to_string(Load<uint16_t>(q, little)); });
    else if (vr == "SS")
        each(2, [&](const uint8_t* q) { return std::to_string(Load<int16_t>(q, little)); });
    else if (vr == "UL")
        each(4, [&](const uint8_t* q) { return std::to_string(Load<uint32_t>(q, little)); });
    else if (vr == "SL")
        each(4, [&](const uint8_t* q) { return std::to_string(Load<int32_t>(q, little)); });
    else if (vr == "UV")
        each(8, [&](const uint8_t* q) { return std::to_string(Load<uint64_t>(q, little)); });
    else if (vr == "SV")
        each(8, [&](const uint8_t* q) { return std::to_string(Load<int64_t>(q, little)); });
    else if (vr == "FL")
        each(4, [&](const uint8_t* q) { return Number(Load<float>(q, little), "%.9g"); });
    else if (vr == "FD")
        each(8, [&](const uint8_t* q) { return Number(Load<double>(q, little), "%.17g"); });
    else if (vr == "AT")
        each(4, [&](const uint8_t* q) {
            // A tag is two 16-bit numbers, each in the given byte order, so it must not be loaded
            // as one 32-bit value. The little-endian bytes 08 00 05 00 give "00080005".
            char buf[16];
            std::snprintf(buf, sizeof buf, "%04X%04X", Load<uint16_t>(q, little), Load<uint16_t>(q + 2, little));
            return std::string(buf);
        });
    return out;
}

std::string TTagValues::Display(const TDataElementNode& e, bool little, const TDicomCharset& charset, size_t maxChars)
{
    std::string s;
    // Sequences and encapsulated data are tested before the VR, because their content is in Items
    // or Fragments and a count describes it better than bytes.
    if (e.IsSequence()) {
        s = std::to_string(e.Items.size()) + (e.Items.size() == 1 ? " item" : " items");
    } else if (e.Encapsulated) {
        s = std::to_string(e.Fragments.size()) + " fragments";
    } else if (IsText(e.VRText()) || IsBinaryNumber(e.VRText())) {
        const std::vector<std::string> values = Values(e, little, charset);
        for (size_t i = 0; i < values.size(); ++i) {
            if (i)
                s += '\\';
            s += values[i];
        }
    } else {
        // Room for two hex digits and the closing zero byte. At most 16 bytes are shown, so a
        // large bulk value costs no more than a small one.
        char hex[4];
        for (size_t i = 0; i < e.Value.size() && i < 16; ++i) {
            std::snprintf(hex, sizeof hex, "%02x", e.Value[i]);
            if (i)
                s += ' ';
            s += hex;
        }
        if (e.Value.size() > 16)
            s += " ...";
    }
    // Cut at a character boundary of the UTF-8 text.
    if (s.size() > maxChars) {
        // maxChars counts bytes, and the dots come on top of it. Bytes of the form 10xxxxxx
        // continue a character, so the cut moves back until it stands before a first byte: with a
        // limit of 5 and a two-byte character at offsets 4 and 5, it falls at 4.
        size_t cut = maxChars;
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
            --cut;
        s = s.substr(0, cut) + "...";
    }
    // Line breaks, tabs and other control characters become spaces, so the result stays on one
    // line. The bytes of multi-byte UTF-8 characters are all 0x80 or above and are not touched.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    return s;
}

TDicomCharset TTagValues::CharsetOf(const TDataSetNode& set, const TDicomCharset& inherited)
{
    // Looks only at the set's own elements, not into nested items. If the element is present it
    // decides even with an empty value; the inherited set applies only when it is absent.
    for (const TDataElementNode& e : set.Elements)
        if (e.Group == 0x0008 && e.Element == 0x0005)
            return TDicomCharset(std::string_view(reinterpret_cast<const char*>(e.Value.data()), e.Value.size()));
    return inherited;
}

} // namespace calyxa

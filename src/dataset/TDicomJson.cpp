/*
 * Writes the data set of a tree as JSON text, collected in one string. Write starts WriteSet at
 * the top level; WriteSet settles the character set and calls WriteElement for the elements it
 * keeps, and WriteElement calls WriteSet again for the items of a sequence, so the recursion goes
 * as deep as the tree. The other helpers format single values. The byte order comes from the tree
 * and is handed down unchanged.
 */
#include "TDicomJson.h"

#include "TTagValues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>

namespace calyxa {

namespace {

void Quote(std::string& out, std::string_view s)
{
    out += '"';
    for (const char ch : s) {
        // Without the unsigned cast, bytes from 0x80 up could be negative as char and fall under
        // the 0x20 test; they must pass unchanged, as the text is UTF-8 already.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

std::string Base64(const std::vector<uint8_t>& b)
{
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((b.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < b.size(); i += 3) {
        const uint32_t v = (uint32_t(b[i]) << 16) | (uint32_t(b[i + 1]) << 8) | b[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One or two bytes are left over. A single 4D becomes 4D0000, whose first two groups are 19
    // and 16, giving "TQ=="; two bytes give three characters and one "=".
    if (i < b.size()) {
        uint32_t v = uint32_t(b[i]) << 16;
        if (i + 1 < b.size())
            v |= uint32_t(b[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < b.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A decimal string as a JSON number: as written when it is one already, else read and written
// again; text that is no number stays a string.
void DecimalNumber(std::string& out, const std::string& text)
{
    static const std::regex kJsonNumber(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?)");
    if (std::regex_match(text, kJsonNumber)) {
        out += text;
        return;
    }
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod also takes "inf" and "nan", which JSON numbers cannot express, so those are quoted.
    // 17 digits bring back the same double: "+1.5" is written 1.5 and "007" is written 7.
    if (!text.empty() && end && *end == '\0' && std::isfinite(v)) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        out += buf;
    } else {
        Quote(out, text);
    }
}

// The bytes of a binary value in little-endian order (the model's), padded to an even length.
std::vector<uint8_t> LittleEndianBytes(const TDataElementNode& e, bool little)
{
    std::vector<uint8_t> b = e.Value;
    if (b.size() % 2)
        b.push_back(0);
    const std::string_view vr = e.VRText();
    const size_t width = vr == "OW" ? 2 : (vr == "OF" || vr == "OL") ? 4 : (vr == "OD" || vr == "OV") ? 8 : 1;
    // Each whole word is reversed in place, so OW bytes 12 34 become 34 12. VRs of width 1, such
    // as OB and UN, stay as they are.
    if (!little && width > 1)
        for (size_t i = 0; i + width <= b.size(); i += width)
            std::reverse(b.begin() + static_cast<ptrdiff_t>(i), b.begin() + static_cast<ptrdiff_t>(i + width));
    return b;
}

// Splits at "=" into at most three groups and leaves empty ones out: "A^B==C^" gives Alphabetic
// "A^B" and Phonetic "C". A value with no content left gives {}.
void PersonName(std::string& out, const std::string& value)
{
    static const char* kGroups[] = {"Alphabetic", "Ideographic", "Phonetic"};
    out += '{';
    bool any = false;
    size_t start = 0;
    for (int g = 0; g < 3; ++g) {
        const size_t eq = value.find('=', start);
        std::string part = value.substr(start, eq == std::string::npos ? std::string::npos : eq - start);
        while (!part.empty() && (part.back() == '^' || part.back() == ' '))
            part.pop_back(); // empty trailing components are no part of the name
        if (!part.empty()) {
            if (any)
                out += ',';
            Quote(out, kGroups[g]);
            out += ':';
            Quote(out, part);
            any = true;
        }
        if (eq == std::string::npos)
            break;
        start = eq + 1;
    }
    out += '}';
}

void WriteSet(std::string& out, const TDataSetNode& set, bool little, const TDicomCharset& inherited);

void WriteElement(std::string& out, const TDataElementNode& e, bool little, const TDicomCharset& charset)
{
    char key[16];
    std::snprintf(key, sizeof key, "%04X%04X", e.Group, e.Element);
    Quote(out, key);
    out += ":{\"vr\":";
    const std::string_view vr = e.VRText();
    Quote(out, vr);
    if (e.IsSequence()) {
        if (!e.Items.empty()) {
            out += ",\"Value\":[";
            for (size_t i = 0; i < e.Items.size(); ++i) {
                if (i)
                    out += ',';
                WriteSet(out, e.Items[i], little, charset);
            }
            out += ']';
        }
    } else if (e.Encapsulated) {
        // The model has no form for fragments; they are given as one block, each fragment
        // whole (item tags left out).
        std::vector<uint8_t> all;
        // Fragments[0] is the offset table and no image data, so joining starts at 1.
        for (size_t i = 1; i < e.Fragments.size(); ++i)
            all.insert(all.end(), e.Fragments[i].begin(), e.Fragments[i].end());
        out += ",\"InlineBinary\":\"" + Base64(all) + "\"";
    } else if (TTagValues::IsBulk(vr)) {
        if (!e.Value.empty())
            out += ",\"InlineBinary\":\"" + Base64(LittleEndianBytes(e, little)) + "\"";
    } else {
        std::vector<std::string> values = TTagValues::Values(e, little, charset);
        // The text is written in UTF-8 whatever the file's character set was.
        if (e.Group == 0x0008 && e.Element == 0x0005 && !values.empty())
            values.assign(1, "ISO_IR 192");
        // A value of padding alone is no value (a person name of empty components neither).
        if (values.size() == 1
            && (vr == "PN" ? values[0].find_first_not_of("^= ") == std::string::npos : values[0].empty()))
            values.clear();
        if (!values.empty()) {
            out += ",\"Value\":[";
            for (size_t i = 0; i < values.size(); ++i) {
                if (i)
                    out += ',';
                const std::string& v = values[i];
                // For a text VR, an empty string among several values keeps its place as null, so
                // "A", "" and "B" give ["A",null,"B"]. AT is kept out of the bare numbers below
                // and quoted, since a tag is not a JSON number.
                if (v.empty() && TTagValues::IsText(vr))
                    out += "null";
                else if (vr == "PN")
                    PersonName(out, v);
                else if (vr == "IS" || vr == "DS")
                    DecimalNumber(out, v);
                else if (TTagValues::IsBinaryNumber(vr) && vr != "AT")
                    out += v;
                else
                    Quote(out, v);
            }
            out += ']';
        }
    }
    out += '}';
}

void WriteSet(std::string& out, const TDataSetNode& set, bool little, const TDicomCharset& inherited)
{
    // Worked out once per set, from the set and the surrounding character set, and passed by
    // reference to its elements and their items.
    const TDicomCharset charset = TTagValues::CharsetOf(set, inherited);
    out += '{';
    bool first = true;
    for (const TDataElementNode& e : set.Elements) {
        if (e.Element == 0x0000)
            continue; // group lengths are not part of the model
        // The comma depends on whether an element was written, not on its index; otherwise a
        // skipped group length at the front would leave a leading comma.
        if (!first)
            out += ',';
        first = false;
        WriteElement(out, e, little, charset);
    }
    out += '}';
}

} // namespace

// Starts from the default repertoire and looks at neither Meta nor Error, so a tree that was read
// only in part is written as far as it goes.
std::string TDicomJson::Write(const TDataSetTree& tree)
{
    std::string out;
    WriteSet(out, tree.DataSet, tree.LittleEndian, TDicomCharset());
    out += '\n';
    return out;
}

} // namespace calyxa

/*
 * Builds JSON by joining text, without a document tree. Escaping happens only in String; Object,
 * Array and Lines paste values and items in unchanged, so these must be valid JSON already, such
 * as the results of String or CountOrNull.
 */
#include "TJsonText.h"

#include <cstdio>

namespace calyxa::cli {

std::string TJsonText::String(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test for
        // control characters below.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string TJsonText::StringOrNull(const std::string& text) { return text.empty() ? "null" : String(text); }

std::string TJsonText::CountOrNull(long long count) { return count < 0 ? "null" : std::to_string(count); }

std::string TJsonText::Object(std::initializer_list<std::pair<std::string_view, std::string>> members, bool spaced)
{
    std::string out = "{";
    bool first = true;
    // Keys are escaped here, but duplicates are not looked for.
    for (const auto& [key, value] : members) {
        if (!first)
            out += spaced ? ", " : ",";
        first = false;
        out += String(std::string(key));
        out += spaced ? ": " : ":";
        out += value;
    }
    return out + "}";
}

std::string TJsonText::Array(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + items[i];
    return out + "]";
}

std::string TJsonText::Lines(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? ",\n" : "\n") + items[i];
    return out + (items.empty() ? "]\n" : "\n]\n");
}

} // namespace calyxa::cli

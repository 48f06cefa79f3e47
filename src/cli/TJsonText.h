// JSON text as the command line tool prints it (query --json, series --json): strings of UTF-8
// text, counts, objects of members whose values are JSON text already, and arrays, either on one
// line or with one item a line.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace calyxa::cli {

class TJsonText {
public:
    // A JSON string of UTF-8 text (control characters escaped; the text's bytes are kept).
    static std::string String(const std::string& text);
    // The string, or null for empty text.
    static std::string StringOrNull(const std::string& text);
    // The count, or null for a negative one (not known).
    static std::string CountOrNull(long long count);
    // An object of the members in their order; spaced: ", " and ": " between members and values
    // (for reading), else nothing.
    static std::string Object(std::initializer_list<std::pair<std::string_view, std::string>> members,
                              bool spaced = false);
    // An array on one line.
    static std::string Array(const std::vector<std::string>& items);
    // An array with each item on a line of its own, and a line end after it: "[\n1,\n2\n]\n", "[]\n".
    static std::string Lines(const std::vector<std::string>& items);
};

} // namespace calyxa::cli

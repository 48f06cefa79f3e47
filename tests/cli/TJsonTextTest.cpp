/*
 * Pins the exact text of the JSON builders, where objects and arrays join members that are already
 * JSON, so a string has to pass through String first.
 */
#include "TJsonText.h"

#include <gtest/gtest.h>

namespace calyxa::cli {
namespace {

using J = TJsonText;

TEST(JsonText, StringsKeepTheirBytesAndEscapeWhatJsonMust)
{
    struct TCase {
        std::string In, Out;
    };
    for (const TCase& c : {TCase{"", "\"\""}, TCase{"Doe^Jane", "\"Doe^Jane\""}, TCase{"a\"b\\c", "\"a\\\"b\\\\c\""},
                           TCase{std::string("t\tn\n\x01", 5), "\"t\\u0009n\\u000a\\u0001\""},
                           TCase{"M\xc3\xbcller", "\"M\xc3\xbcller\""}})
        EXPECT_EQ(J::String(c.In), c.Out) << c.In;
    EXPECT_EQ(J::StringOrNull(""), "null");
    EXPECT_EQ(J::StringOrNull("4"), "\"4\"");
    // A negative count stands for unknown; zero is a real count.
    EXPECT_EQ(J::CountOrNull(-1), "null");
    EXPECT_EQ(J::CountOrNull(0), "0");
}

TEST(JsonText, ObjectsAndArraysCompactSpacedAndOneItemALine)
{
    EXPECT_EQ(J::Object({}), "{}");
    EXPECT_EQ(J::Object({{"a", "1"}, {"b", J::String("x")}}), "{\"a\":1,\"b\":\"x\"}");
    EXPECT_EQ(J::Object({{"a", "1"}, {"b", "null"}}, true), "{\"a\": 1, \"b\": null}");
    EXPECT_EQ(J::Array({}), "[]");
    EXPECT_EQ(J::Array({"1", "{}"}), "[1,{}]");
    EXPECT_EQ(J::Lines({}), "[]\n");
    EXPECT_EQ(J::Lines({"1"}), "[\n1\n]\n");
    EXPECT_EQ(J::Lines({"1", "2"}), "[\n1,\n2\n]\n");
}

} // namespace
} // namespace calyxa::cli

/*
 * Runs tables of short texts through FirstDecimal and IntegerText; the second argument is the
 * fallback, which must come back for any text that is not wholly a number.
 */
#include "DicomValues.h"

#include <gtest/gtest.h>

using namespace calyxa;

TEST(DicomValues, FirstDecimal)
{
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"40\\400", 40}, {"1,5", 1.5},     {" 2.5 ", 2.5}, {"-0.5", -0.5}, {"+3", 3},
        {"1e3", 1000},   {"1.5E-1", 0.15}, {".5", 0.5},    {"7.", 7},      {"1,5\\2,5", 1.5},
        {"", -1},        {"abc", -1},      {"1.2.3", -1},  {"1e", -1},     {"1 2", -1},
        {"1e999", -1},   {"nan", -1},      {"inf", -1},    {"1,2,3", -1},  {"\t5", -1},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(FirstDecimal(c.text, -1), c.expected) << '"' << c.text << '"';
}

TEST(DicomValues, IntegerText)
{
    // Tabs and newlines around the digits are trimmed here, while FirstDecimal refuses "\t5";
    // 99999999999 does not fit int32_t, so the fallback 1 comes back.
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {{"12", 12}, {" 12 ", 12}, {"\t7\n", 7}, {"-3", -3},         {"+4", 4},
                 {"", 1},    {"x", 1},     {"1.5", 1},   {"99999999999", 1}, {"1 2", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(IntegerText(c.text, 1), c.expected) << '"' << c.text << '"';
}

/*
 * Checks that an empty tag list answers lookups with nullptr or -1.
 */
#include "TIEDICOMTags.h"

#include <gtest/gtest.h>

using namespace calyxa;

TEST(TIEDICOMTags, EmptyListAnswersOutOfRange)
{
    TIEDICOMTags tags;
    EXPECT_EQ(tags.Count(), 0);
    EXPECT_EQ(tags.GetTag(0), nullptr);
    EXPECT_EQ(tags.IndexOf(1, 2), -1);
}

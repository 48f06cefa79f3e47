// The data dictionary: the VR the parser takes for an implicit VR element and the keyword the tags
// listing, the tags panel and the JSON model show, from one table (values as PS3.6 gives them).
#include "DataDictionary.h"

#include <gtest/gtest.h>

#include <string_view>

namespace calyxa {
namespace {

struct TDictionaryCase {
    uint16_t Group;
    uint16_t Element;
    std::string_view VR;
    std::string_view Keyword;
};

TEST(DataDictionary, GivesTheVRAndKeywordOfEachKindOfTag)
{
    const TDictionaryCase cases[] = {
        {0x0010, 0x0010, "PN", "PatientName"},
        {0x0028, 0x0010, "US", "Rows"},
        {0x0020, 0x0032, "DS", "ImagePositionPatient"},
        // A VR the context fixes (OB or OW): left to the stream.
        {0x7FE0, 0x0010, "xs", "PixelData"},
        // Items and delimiters: no VR in the stream.
        {0xFFFE, 0xE000, "!!", "Item"},
        {0xFFFE, 0xE00D, "!!", "ItemDelimitationItem"},
        {0xFFFE, 0xE0DD, "!!", "SequenceDelimitationItem"},
        // Repeating groups: the first group's row; the keyword of any of them.
        {0x6000, 0x0010, "US", "OverlayRows"},
        {0x6000, 0x3000, "xs", "OverlayData"},
        // A private data element: its VR from the private dictionary, no keyword.
        {0x0029, 0x1010, "LT", ""},
        // A tag the dictionary does not know.
        {0x0010, 0x9999, "xs", ""},
    };
    for (const TDictionaryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.Group << "," << c.Element);
        EXPECT_EQ(VRDictionaryLookup(c.Group, c.Element), c.VR);
        EXPECT_EQ(TagName(c.Group, c.Element), c.Keyword);
    }
}

TEST(DataDictionary, NamesTagsWithoutARowOfTheirOwn)
{
    EXPECT_EQ(TagName(0x6002, 0x3000), "OverlayData"); // overlay groups repeat in steps of 2
    EXPECT_EQ(TagName(0x601E, 0x0010), "OverlayRows");
    EXPECT_EQ(TagName(0x0008, 0x0000), "GroupLength");
    EXPECT_EQ(TagName(0x0029, 0x0000), "GroupLength");
    EXPECT_EQ(TagName(0x0029, 0x0010), "PrivateCreator");
    EXPECT_EQ(TagName(0x0029, 0x00FF), "PrivateCreator");
    EXPECT_EQ(TagName(0x0028, 0x0010), "Rows"); // even group: no private creator
    EXPECT_EQ(TagName(0x0029, 0x0100), "");     // past the private creators
}

} // namespace
} // namespace calyxa

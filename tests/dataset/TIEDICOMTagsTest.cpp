/*
 * Checks a list of tags through adding, finding, deleting, copying and streaming. The tests fill
 * lists through Add, which hands over a zero-terminated block made by Block, and read them back by
 * index or as strings. The stream tests save a list, set the position back to 0 and load it; the
 * damaged ones change or shorten the bytes in between and pin down which entries survive. Loading
 * adds to what a list already holds, whereas Assign replaces it.
 */
#include "Errors.h"
#include "TIEDICOMTags.h"
#include "TMemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace calyxa;

namespace {

// The block is one byte longer than the value and ends in 0, but the length Add passes leaves that
// byte out: "Doe" takes 4 bytes and has length 3.
std::unique_ptr<uint8_t[]> Block(const std::string& value)
{
    auto p = std::make_unique<uint8_t[]>(value.size() + 1);
    std::memcpy(p.get(), value.data(), value.size());
    p[value.size()] = 0;
    return p;
}

// Returns the new entry's index. An empty value goes in as a null pointer with length 0, not as a
// lone terminator; the round trip expects that null again after loading.
int Add(TIEDICOMTags& tags, uint16_t g, uint16_t e, const char* vr, const std::string& value)
{
    return tags.AddTag(g, e, vr, value.empty() ? nullptr : Block(value), static_cast<int32_t>(value.size()));
}

} // namespace

TEST(TIEDICOMTags, AddFindDelete)
{
    TIEDICOMTags tags;
    EXPECT_EQ(Add(tags, 0x0010, 0x0010, "PN", "Doe"), 0);
    EXPECT_EQ(Add(tags, 0x0028, 0x0010, "US", "ab"), 1);
    EXPECT_EQ(Add(tags, 0x0010, 0x0010, "X", "Roe"), 2); // one-character VR: two zero bytes
    EXPECT_EQ(tags.AddTag(0x0008, 0x0008, "ABC", nullptr, -1), 3);
    EXPECT_EQ(tags.GetTag(2)->DataType[0], 0);
    EXPECT_EQ(tags.GetTag(2)->DataType[1], 0);
    EXPECT_EQ(tags.GetTag(3)->DataLen, 0); // undefined length: no data
    EXPECT_EQ(tags.GetTag(3)->Data, nullptr);
    EXPECT_EQ(tags.GetTagString(3), "");
    EXPECT_EQ(tags.IndexOf(0x0010, 0x0010), 0);
    EXPECT_EQ(tags.IndexOf(0x0010, 0x0011), -1);
    // The later entries move down by one. (0010,0010) was present at 0 and 2 and IndexOf gave the
    // first; now the second is found, at 1.
    tags.DeleteTag(0);
    EXPECT_EQ(tags.IndexOf(0x0010, 0x0010), 1);
    EXPECT_EQ(tags.GetTagString(1), "Roe");
    tags.DeleteTag(-1);
    tags.DeleteTag(99);
    EXPECT_EQ(tags.Count(), 3);
    EXPECT_EQ(tags.GetTag(3), nullptr);
    EXPECT_EQ(tags.GetTag(-1), nullptr);
    EXPECT_EQ(tags.GetTagString(7), "");
}

TEST(TIEDICOMTags, StringStopsAtTheFirstZeroByte)
{
    TIEDICOMTags tags;
    Add(tags, 0x7FE1, 0x0010, "OB", std::string("ab\0cd", 5));
    EXPECT_EQ(tags.GetTagString(0), "ab");
}

TEST(TIEDICOMTags, StreamRoundTripAndAssign)
{
    TIEDICOMTags tags;
    Add(tags, 0x0010, 0x0010, "PN", "Doe^John");
    Add(tags, 0xFFFE, 0xE000, "!!", "");
    Add(tags, 0x0028, 0x0010, "US", std::string("\x00\x02", 2));
    TMemoryStream s;
    tags.SaveToStream(s);
    // marker, count, then 16-byte records followed by their values
    ASSERT_EQ(s.Size(), 5 + 16 + 8 + 16 + 16 + 2);
    EXPECT_EQ(s.Data()[0], 1);
    EXPECT_EQ(s.Data()[1], 3);
    EXPECT_EQ(s.Data()[5 + 4], 'P');
    EXPECT_EQ(s.Data()[5 + 12], 8);

    TIEDICOMTags loaded;
    Add(loaded, 0x0008, 0x0060, "CS", "CT"); // loading appends
    s.SetPosition(0);
    loaded.LoadFromStream(s);
    ASSERT_EQ(loaded.Count(), 4);
    EXPECT_EQ(loaded.GetTagString(0), "CT");
    for (int i = 0; i < 3; ++i) {
        const TIEDICOMTag* a = tags.GetTag(i);
        const TIEDICOMTag* b = loaded.GetTag(i + 1);
        EXPECT_EQ(a->Group, b->Group);
        EXPECT_EQ(a->Element, b->Element);
        EXPECT_EQ(std::memcmp(a->DataType, b->DataType, 2), 0);
        ASSERT_EQ(a->DataLen, b->DataLen);
        if (a->DataLen > 0) {
            // The one extra byte compared is the terminator. The stream does not hold it, so
            // loading has to put it back.
            EXPECT_EQ(std::memcmp(a->Data.get(), b->Data.get(), static_cast<size_t>(a->DataLen) + 1), 0);
        } else {
            EXPECT_EQ(b->Data, nullptr);
        }
    }

    TIEDICOMTags copy;
    Add(copy, 1, 1, "UN", "gone");
    copy.Assign(tags);
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.GetTagString(0), "Doe^John");
    EXPECT_EQ(copy.GetTag(1)->Data, nullptr);
    // Different addresses prove a deep copy: each list owns its blocks.
    EXPECT_NE(copy.GetTag(0)->Data.get(), tags.GetTag(0)->Data.get());
}

TEST(TIEDICOMTags, LoadFromDamagedStreams)
{
    // A marker of 0 reads only that byte.
    TMemoryStream zero(std::vector<uint8_t>{0, 5, 0, 0, 0});
    TIEDICOMTags tags;
    tags.LoadFromStream(zero);
    EXPECT_EQ(tags.Count(), 0);
    EXPECT_EQ(zero.Position(), 1);

    // A huge count with one record: the record is kept and reading stops at the end.
    TIEDICOMTags one;
    Add(one, 0x0010, 0x0020, "LO", "ID");
    TMemoryStream s;
    one.SaveToStream(s);
    // The count is stored low byte first, so these four bytes make it 0x7FFFFFFF.
    s.Data()[1] = 0xFF;
    s.Data()[2] = 0xFF;
    s.Data()[3] = 0xFF;
    s.Data()[4] = 0x7F;
    s.SetPosition(0);
    tags.LoadFromStream(s);
    ASSERT_EQ(tags.Count(), 1);
    EXPECT_EQ(tags.GetTagString(0), "ID");

    // A huge value length: out of memory, the entries before it kept.
    TMemoryStream two;
    TIEDICOMTags pair;
    Add(pair, 0x0010, 0x0020, "LO", "ID");
    Add(pair, 0x0010, 0x0030, "DA", "20260101");
    pair.SaveToStream(two);
    // Marker and count, the first record, its value "ID", then 12 bytes into the second record:
    // offset 35, where the length becomes 0x7FFFFFF0, still positive as a signed number.
    const size_t secondLen = 5 + 16 + 2 + 12;
    two.Data()[secondLen] = 0xF0;
    two.Data()[secondLen + 1] = 0xFF;
    two.Data()[secondLen + 2] = 0xFF;
    two.Data()[secondLen + 3] = 0x7F;
    two.SetPosition(0);
    TIEDICOMTags target;
    EXPECT_THROW(target.LoadFromStream(two), EOutOfMemory);
    ASSERT_EQ(target.Count(), 1);
    EXPECT_EQ(target.GetTagString(0), "ID");

    // A value cut by the end of the stream: the complete entries stay.
    TMemoryStream three;
    pair.SaveToStream(three);
    // Only 5 of the last value's 8 bytes remain, so that entry is dropped whole, without an
    // exception.
    three.Data().resize(three.Data().size() - 3);
    three.SetPosition(0);
    TIEDICOMTags cut;
    cut.LoadFromStream(three);
    EXPECT_EQ(cut.Count(), 1);
}

// The registry: one codec for each transfer syntax a codec library decodes, none for the others.
#include "CodecRegistry.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace calyxa {
namespace {

using namespace std::string_view_literals;

TEST(CodecRegistry, NamesTheCodecOfEachSyntax)
{
    const struct {
        std::string_view UID;
        std::string_view Codec; // empty: no codec here
    } cases[] = {
        {"1.2.840.10008.1.2.4.80", "JPEG-LS"},
        {"1.2.840.10008.1.2.4.81", "JPEG-LS"},
        {"1.2.840.10008.1.2.4.90", "JPEG 2000"},
        {"1.2.840.10008.1.2.4.91", "JPEG 2000"},
        {"1.2.840.10008.1.2.4.201", "High-Throughput JPEG 2000"},
        {"1.2.840.10008.1.2.4.202", "High-Throughput JPEG 2000"},
        {"1.2.840.10008.1.2.4.203", "High-Throughput JPEG 2000"},
        {"1.2.840.10008.1.2.4.110", "JPEG XL"},
        {"1.2.840.10008.1.2.4.111", "JPEG XL"},
        {"1.2.840.10008.1.2.4.112", "JPEG XL"},
        {"1.2.840.10008.1.2.5", "RLE"},
        {"1.2.840.10008.1.2.4.50", "baseline JPEG"},
        {"1.2.840.10008.1.2.4.51", "extended JPEG"},
        {"1.2.840.10008.1.2.4.57", "lossless JPEG"},
        {"1.2.840.10008.1.2.4.70", "lossless JPEG"},
        {"1.2.840.10008.1.2.1", ""},        // native
        {"1.2.840.10008.1.2.4.100", ""},    // MPEG2: no decoder
        {"1.2.840.10008.1.2.4.90\0"sv, ""}, // the padding NUL is the caller's to strip
        {"1.2.840.10008.1.2.4.9", ""},      // a prefix of a UID is another UID
        {"", ""},
    };
    for (const auto& c : cases) {
        const TFrameCodec* codec = FindFrameCodec(c.UID);
        if (c.Codec.empty()) {
            EXPECT_EQ(codec, nullptr) << c.UID;
        } else {
            ASSERT_NE(codec, nullptr) << c.UID;
            EXPECT_EQ(codec->Name, c.Codec) << c.UID;
            EXPECT_NE(codec->Decode, nullptr) << c.UID;
        }
    }
}

TEST(CodecRegistry, HoldsEachSyntaxOnce)
{
    std::set<std::string_view> seen;
    for (const TCodecRow& row : CodecRows())
        EXPECT_TRUE(seen.insert(row.TransferSyntaxUID).second) << row.TransferSyntaxUID;
}

} // namespace
} // namespace calyxa

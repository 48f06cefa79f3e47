// The reader's side of the codec interface: the transfer syntax table and the codec registry name
// the same syntaxes, a codec's status becomes the read's, and the frame's description is the data
// set's.
#include "CodecRegistry.h"
#include "FrameCodecCall.h"
#include "TPixelDecoder.h"
#include "TransferSyntax.h"

#include <gtest/gtest.h>

namespace calyxa {
namespace {

TEST(FrameCodecCall, TheTableAndTheRegistryNameTheSameSyntaxes)
{
    for (const TTransferSyntax& ts : TransferSyntaxes())
        EXPECT_EQ(PixelDecoderOf(ts.UID).Codec, FindFrameCodec(ts.UID) != nullptr) << ts.Name;
    for (const TCodecRow& row : CodecRows()) {
        const TTransferSyntax* ts = FindTransferSyntax(row.TransferSyntaxUID);
        ASSERT_NE(ts, nullptr) << row.TransferSyntaxUID;
        EXPECT_TRUE(PixelDecoderOf(ts->UID).Codec) << ts->Name;
    }
}

TEST(FrameCodecCall, TakesTheCodecsStatusAsTheReads)
{
    const struct {
        TCodecStatus Codec;
        TReadStatus Read;
    } cases[] = {
        {TCodecStatus::Done, TReadStatus::Done},
        {TCodecStatus::UnsupportedLayout, TReadStatus::UnsupportedLayout},
        {TCodecStatus::CutShort, TReadStatus::CutShort},
        {TCodecStatus::Corrupt, TReadStatus::Corrupt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadStatusOf(c.Codec), c.Read) << static_cast<int>(c.Codec);
}

TEST(FrameCodecCall, DescribesTheFrameAsTheDataSetDoes)
{
    TImageDescription image;
    image.Columns = 512;
    image.Rows = 256;
    image.SamplesPerPixel = 3;
    image.BitsAllocated = 16;
    image.BitsStored = 12;
    image.PixelRepresentation = 1;
    image.PhotometricInterpretation = "YBR_RCT";
    image.PlanarConfiguration = 1;
    const TFrameDescription d = FrameDescriptionOf(image, 0);
    EXPECT_EQ(d.Columns, 512);
    EXPECT_EQ(d.Rows, 256);
    EXPECT_EQ(d.SamplesPerPixel, 3);
    EXPECT_EQ(d.BitsAllocated, 16);
    EXPECT_EQ(d.BitsStored, 12);
    EXPECT_EQ(d.PixelRepresentation, 1);
    EXPECT_EQ(d.PhotometricInterpretation, "YBR_RCT");
    EXPECT_EQ(d.PlanarConfiguration, 1);
    EXPECT_EQ(d.PreviewReduction, 0); // no preview asked for
    EXPECT_TRUE(d.Matches(512, 256, 3));
    EXPECT_FALSE(d.Matches(256, 512, 3));

    // A preview box: as many halvings as still cover the fit of 512 x 256 into the box.
    const struct {
        int Box;
        int Reduction;
    } previews[] = {{512, 0}, {256, 1}, {200, 1}, {128, 2}, {64, 3}};
    for (const auto& p : previews) {
        EXPECT_EQ(FrameDescriptionOf(image, p.Box).PreviewReduction, p.Reduction) << p.Box;
    }
}

} // namespace
} // namespace calyxa

// The data set parser and the load operations, on data sets built in the test.
#include "DataSetBuilder.h"
#include "DicomReader.h"
#include "Errors.h"
#include "TDataSetTree.h"
#include "TFileStream.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

using namespace calyxa;
using namespace calyxa::test;

namespace {

constexpr const char* kExplicitLE = "1.2.840.10008.1.2.1";
constexpr const char* kBigEndian = "1.2.840.10008.1.2.2";

const std::vector<uint16_t> kSamples = {0, 100, 200, 300, 400, 1000};

std::vector<uint8_t> SmallImage(TSyntax syntax)
{
    DataSetBuilder b(syntax);
    if (syntax == TSyntax::ExplicitLE)
        b.Meta(kExplicitLE);
    else if (syntax == TSyntax::ExplicitBE)
        b.Meta(kBigEndian);
    b.Text(0x0008, 0x0060, "CS", "CT").Image(2, 3, 12).Pixels16(kSamples);
    return b.Bytes();
}

const char* SyntaxName(TSyntax s)
{
    switch (s) {
    case TSyntax::ExplicitLE: return "ExplicitLittleEndian";
    case TSyntax::ImplicitLE: return "ImplicitLittleEndian";
    case TSyntax::ExplicitBE: return "ExplicitBigEndian";
    }
    return "";
}

TIEDICOMTag* FindTag(TIOParamsVals& p, uint16_t g, uint16_t e)
{
    return p.DICOM_Tags.GetTag(p.DICOM_Tags.IndexOf(g, e));
}

} // namespace

class SyntaxTwins : public ::testing::TestWithParam<TSyntax> { };

TEST_P(SyntaxTwins, GiveTheSameFieldsAndImage)
{
    TImageIO reference;
    LoadBytes(reference, SmallImage(TSyntax::ExplicitLE));
    TImageIO io;
    LoadBytes(io, SmallImage(GetParam()));
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(io.Params.Width, 3);
    EXPECT_EQ(io.Params.Height, 2);
    EXPECT_EQ(io.Params.OriginalWidth, 3);
    EXPECT_EQ(io.Params.OriginalHeight, 2);
    EXPECT_EQ(io.Params.BitsPerSample, 12);
    EXPECT_EQ(io.Params.SamplesPerPixel, 1);
    EXPECT_EQ(io.Params.ImageCount, 1);
    EXPECT_EQ(io.Params.FileType, ioDICOM);
    EXPECT_TRUE(io.Params.FileName.empty());
    ASSERT_EQ(io.IEBitmap()->PixelFormat(), TIEPixelFormat::ie16g);
    // Stretched from the smallest to the largest sample.
    EXPECT_EQ(Samples16(*io.IEBitmap()), (std::vector<uint16_t>{0, 6553, 13107, 19660, 26214, 65535}));
    EXPECT_EQ(Pixels(*io.IEBitmap()), Pixels(*reference.IEBitmap()));
}

INSTANTIATE_TEST_SUITE_P(Reader, SyntaxTwins,
                         ::testing::Values(TSyntax::ExplicitLE, TSyntax::ImplicitLE, TSyntax::ExplicitBE),
                         [](const ::testing::TestParamInfo<TSyntax>& p) { return SyntaxName(p.param); });

TEST(Reader, MetaElementsComeFirstAndBigEndianValuesStayAsInTheFile)
{
    TImageIO io;
    LoadBytes(io, SmallImage(TSyntax::ExplicitBE));
    auto& tags = io.Params.DICOM_Tags;
    ASSERT_GT(tags.Count(), 2);
    EXPECT_EQ(tags.GetTag(0)->Group, 0x0002);
    EXPECT_EQ(tags.GetTagString(0), kBigEndian);
    const TIEDICOMTag* rows = FindTag(io.Params, 0x0028, 0x0010);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->DataLen, 2);
    EXPECT_EQ(rows->Data[0], 0x00); // big endian 2, as the file holds it
    EXPECT_EQ(rows->Data[1], 0x02);
    EXPECT_EQ(rows->Data[2], 0x00); // the zero byte after the value
    EXPECT_EQ(std::string(rows->DataType, 2), "US");
    // The pixel data element ends the parse and gets no entry.
    EXPECT_EQ(tags.IndexOf(0x7FE0, 0x0010), -1);
}

TEST(Reader, ExplicitLengthForms)
{
    // PS3.5 7.1.2: OB, OD, OF, OL, OV, OW, SQ, SV, UC, UN, UR, UT and UV have 2 reserved bytes and a
    // 4-byte length, the others a 2-byte length. In big endian both lengths are big endian too
    // (values of real lengths show it: 0 and FFFFFFFF read alike). A defined-length sequence is one
    // opaque value. The element reader and the data set tree read every element alike, and the
    // name after them lands where it is.
    const struct {
        uint16_t element;
        const char* vr;
        const char* text;
    } elements[] = {{0x0010, "UN", "abcd"},       {0x0011, "OB", "ef"},          {0x0012, "UT", "ghij"},
                    {0x0013, "LO", "PRIV"},       {0x0014, "OW", "klmnop"},      {0x0015, "SQ", "qrstuvwx"},
                    {0x0016, "OD", "12345678"},   {0x0017, "OF", "1234"},        {0x0018, "OL", "5678"},
                    {0x0019, "OV", "abcdefgh"},   {0x001A, "SV", "ijklmnop"},    {0x001B, "UV", "qrstuvwx"},
                    {0x001C, "UC", "long text "}, {0x001D, "UR", "http://a.b/"}, {0x001E, "SH", "short"}};
    for (const TSyntax syntax : {TSyntax::ExplicitLE, TSyntax::ExplicitBE}) {
        SCOPED_TRACE(SyntaxName(syntax));
        DataSetBuilder b(syntax);
        b.Meta(syntax == TSyntax::ExplicitLE ? kExplicitLE : kBigEndian);
        for (const auto& e : elements)
            b.Element(0x0009, e.element, e.vr, e.text);
        b.Text(0x0010, 0x0010, "PN", "Doe^J");
        TIOParamsVals params;
        TMemoryStream s(b.Bytes());
        bool aborting = false;
        TProgressRec progress{&aborting};
        ParseDicomStream(s, params, nullptr, progress, true);
        const TDataSetTree tree = TDataSetTree::Read(b.Bytes());
        EXPECT_EQ(tree.Error, "");
        ASSERT_EQ(tree.DataSet.Elements.size(), std::size(elements) + 1);
        for (size_t k = 0; k < std::size(elements); ++k) {
            const auto& e = elements[k];
            SCOPED_TRACE(e.vr);
            const int i = params.DICOM_Tags.IndexOf(0x0009, e.element);
            ASSERT_GE(i, 0);
            EXPECT_EQ(std::string(params.DICOM_Tags.GetTag(i)->DataType, 2), e.vr);
            EXPECT_EQ(params.DICOM_Tags.GetTagString(i), e.text);
            const TDataElementNode& node = tree.DataSet.Elements[k];
            EXPECT_EQ(node.Element, e.element);
            EXPECT_EQ(node.VRText(), e.vr);
            EXPECT_EQ(node.Length, std::strlen(e.text));
        }
        EXPECT_EQ(params.DICOM_Tags.GetTagString(params.DICOM_Tags.IndexOf(0x0010, 0x0010)), "Doe^J ");
        EXPECT_EQ(params.DICOM_Tags.Count(), static_cast<int>(std::size(elements)) + 2); // with the syntax and the name
        EXPECT_EQ(tree.DataSet.Elements.back().Group, 0x0010);
    }
}

TEST(Reader, ImplicitElementsTakeTheDictionaryVRAndCapitalLengthBytesMakeAnExplicitElement)
{
    DataSetBuilder b(TSyntax::ImplicitLE);
    b.Element(0x0009, 0x0030, "", "xyzw"); // unknown private tag: "xs"
    b.Text(0x0010, 0x0020, "LO", "ID42");  // dictionary: LO
    // An implicit element whose length starts with two capitals ("SH") is read as explicit VR.
    b.U16(0x0011).U16(0x0040).Raw("SH").U16(4).Raw("ABCD");
    b.Text(0x0010, 0x0030, "DA", "20260101");
    TIOParamsVals params;
    TMemoryStream s(b.Bytes());
    bool aborting = false;
    TProgressRec progress{&aborting};
    ParseDicomStream(s, params, nullptr, progress, true);
    auto& tags = params.DICOM_Tags;
    ASSERT_EQ(tags.Count(), 4);
    EXPECT_EQ(std::string(tags.GetTag(0)->DataType, 2), "xs");
    EXPECT_EQ(std::string(tags.GetTag(1)->DataType, 2), "LO");
    EXPECT_EQ(std::string(tags.GetTag(2)->DataType, 2), "SH");
    EXPECT_EQ(tags.GetTagString(2), "ABCD");
    EXPECT_EQ(tags.GetTagString(3), "20260101");
}

// Only the top level describes the image: an icon in items of undefined length, with its own
// Rows, Columns and Pixel Data, before the image's pixel data, stays the item's; the same in
// items of defined length.
TEST(Reader, IconInASequenceIsNotTheImage)
{
    for (const bool undefinedLengths : {true, false}) {
        SCOPED_TRACE(undefinedLengths ? "undefined lengths" : "defined lengths");
        DataSetBuilder icon;
        icon.Image(2, 2, 8).Pixels8({1, 2, 3, 4});
        DataSetBuilder b;
        b.Meta(kExplicitLE).Image(4, 4, 8);
        if (undefinedLengths) {
            // Icon Image Sequence, undefined length, one item of undefined length.
            b.U16(0x0088).U16(0x0200).Raw("SQ").U16(0).U32(0xFFFFFFFF);
            b.U16(0xFFFE).U16(0xE000).U32(0xFFFFFFFF);
            b.Raw(std::string(icon.Bytes().begin(), icon.Bytes().end()));
            b.U16(0xFFFE).U16(0xE00D).U32(0);
            b.U16(0xFFFE).U16(0xE0DD).U32(0);
        } else {
            DataSetBuilder item;
            item.U16(0xFFFE).U16(0xE000).U32(static_cast<uint32_t>(icon.Bytes().size()));
            item.Raw(std::string(icon.Bytes().begin(), icon.Bytes().end()));
            b.Element(0x0088, 0x0200, "SQ", std::string(item.Bytes().begin(), item.Bytes().end()));
        }
        b.Pixels8(std::vector<uint8_t>(16, 9));
        TImageIO io;
        LoadBytes(io, b.Bytes());
        EXPECT_EQ(io.Status, TReadStatus::Done);
        EXPECT_EQ(io.Params.Width, 4);
        EXPECT_EQ(io.Params.Height, 4);
        EXPECT_EQ(Pixels(*io.IEBitmap()), (std::vector<uint8_t>(16, 9)));
        const TIEDICOMTag* rows = io.Params.DICOM_Tags.GetTag(io.Params.DICOM_Tags.IndexOf(0x0028, 0x0010));
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->Data[0], 4) << "IndexOf finds the image's Rows, not the icon's";
    }
}

TEST(Reader, ElementsInItemsOfUndefinedLengthAreListedWithTheirDepth)
{
    DataSetBuilder b;
    b.Meta(kExplicitLE).Image(1, 1, 8);
    b.U16(0x0088).U16(0x0200).Raw("SQ").U16(0).U32(0xFFFFFFFF);
    b.U16(0xFFFE).U16(0xE000).U32(0xFFFFFFFF);
    b.US(0x0028, 0x0010, 7);
    b.U16(0xFFFE).U16(0xE00D).U32(0);
    b.U16(0xFFFE).U16(0xE0DD).U32(0);
    b.Pixels8({5});
    TImageIO io;
    LoadBytes(io, b.Bytes());
    const TIEDICOMTags& tags = io.Params.DICOM_Tags;
    std::vector<std::pair<uint32_t, int>> nested;
    for (int i = 0; i < tags.Count(); ++i) {
        const TIEDICOMTag* t = tags.GetTag(i);
        if (t->Group >= 0x0088)
            nested.emplace_back((uint32_t(t->Group) << 16) | t->Element, t->Depth);
        else if (t->Group == 0x0028 && t->Element == 0x0010 && t->Depth > 0)
            nested.emplace_back(0x00280010u, t->Depth);
    }
    // The sequence at the top, its item inside it, the item's element inside that; the
    // delimiters close them.
    const std::vector<std::pair<uint32_t, int>> expected = {
        {0x00880200u, 0}, {0xFFFEE000u, 1}, {0x00280010u, 2}, {0xFFFEE00Du, 2}, {0xFFFEE0DDu, 1}};
    EXPECT_EQ(nested, expected);
    // The item tag is entered with the reader's own VR.
    for (int i = 0; i < tags.Count(); ++i) {
        if (tags.GetTag(i)->Group == 0xFFFE && tags.GetTag(i)->Element == 0xE000) {
            EXPECT_EQ(std::string(tags.GetTag(i)->DataType, 2), "!!");
        }
    }
    EXPECT_EQ(io.Params.Height, 1) << "the item's Rows is not the image's";
    EXPECT_EQ(tags.IndexOf(0xFFFE, 0xE000), -1) << "IndexOf finds top-level elements only";
}

TEST(Reader, DefinedLengthSequenceIsOneOpaqueValue)
{
    DataSetBuilder inner;
    inner.U16(0xFFFE).U16(0xE000).U32(10).US(0x0028, 0x0010, 99);
    const auto& item = inner.Bytes();
    DataSetBuilder b;
    b.Meta(kExplicitLE)
        .Element(0x0088, 0x0200, "SQ", std::string(item.begin(), item.end()))
        .Image(1, 2, 8)
        .Pixels8({5, 6});
    TImageIO io;
    LoadBytes(io, b.Bytes());
    EXPECT_EQ(io.Params.Height, 1);
    EXPECT_EQ(io.Params.DICOM_Tags.GetTag(io.Params.DICOM_Tags.IndexOf(0x0088, 0x0200))->DataLen, 18);
    EXPECT_EQ(io.Params.DICOM_Tags.IndexOf(0xFFFE, 0xE000), -1);
}

TEST(Reader, NumbersThatAreNotOneNumberAndMissingBitsStored)
{
    DataSetBuilder b;
    b.Meta(kExplicitLE);
    b.Element(0x0028, 0x0010, "US", std::string("\x02\x00\x03\x00", 4)); // two numbers: Height 0
    b.US(0x0028, 0x0011, 2).US(0x0028, 0x0100, 8);                       // no Bits Stored
    b.Pixels8({7, 8});
    TImageIO io;
    LoadBytes(io, b.Bytes());
    EXPECT_EQ(io.Params.Height, 0);
    EXPECT_EQ(io.Params.Width, 2);
    EXPECT_EQ(io.Params.BitsPerSample, 8);
}

TEST(Reader, FrameCountOfAStreamKeepsItsPosition)
{
    for (const auto& [text, frames] : {std::pair<std::string, int>{"12", 12}, {"", 1}, {" 3 ", 3}, {"x", 1}}) {
        DataSetBuilder b;
        b.Meta(kExplicitLE).Image(1, 1, 8);
        if (!text.empty())
            b.Element(0x0028, 0x0008, "IS", text);
        b.Pixels8({0});
        TMemoryStream s(b.Bytes());
        s.SetPosition(0);
        EXPECT_EQ(DicomStreamFrameCount(s), frames) << text;
        EXPECT_EQ(s.Position(), 0);
    }
    ASSERT_TRUE(Readable(TestFile("generated/echo_native_10frames.dcm")));
    EXPECT_EQ(DicomFileFrameCount(TestFile("generated/echo_native_10frames.dcm")), 10);
}

TEST(Reader, ValueLongerThanTheStreamIsNotReadAndParsingGoesOn)
{
    DataSetBuilder b;
    b.Meta(kExplicitLE);
    b.U16(0x0009).U16(0x1000).Raw("OB").U16(0).U32(0x7FFFFFF0); // claims 2 GiB
    b.US(0x0028, 0x0010, 5);
    TIOParamsVals params;
    TMemoryStream s(b.Bytes());
    bool aborting = false;
    TProgressRec progress{&aborting};
    ParseDicomStream(s, params, nullptr, progress, true);
    const int big = params.DICOM_Tags.IndexOf(0x0009, 0x1000);
    ASSERT_GE(big, 0);
    EXPECT_EQ(params.DICOM_Tags.GetTag(big)->DataLen, 0);
    EXPECT_GE(params.DICOM_Tags.IndexOf(0x0028, 0x0010), 0);
}

TEST(Reader, StreamThatIsNoDicomLeavesTheImageAlone)
{
    const std::vector<uint8_t> junk(300, 0x41);
    // The library's own storage keeps the previous image.
    TImageIO own;
    LoadBytes(own, SmallImage(TSyntax::ExplicitLE));
    const auto before = Pixels(*own.IEBitmap());
    LoadBytes(own, junk);
    EXPECT_FALSE(own.Aborting);
    EXPECT_EQ(own.Status, TReadStatus::NotAnImage);
    EXPECT_EQ(Pixels(*own.IEBitmap()), before);
    EXPECT_EQ(own.Params.Width, 3);
    EXPECT_GT(own.Params.DICOM_Tags.Count(), 0);
    // A display buffer ends empty, and a decoded image arrives in it as 24-bit colour.
    TIEBitmap view(TIELocation::ieTBitmap);
    TImageIO io(&view);
    LoadBytes(io, SmallImage(TSyntax::ExplicitLE));
    EXPECT_EQ(view.PixelFormat(), TIEPixelFormat::ie24RGB);
    EXPECT_EQ(view.Scanline(1)[2 * 3 + 1], 0xFF); // high byte of the largest sample
    LoadBytes(io, junk);
    EXPECT_TRUE(view.IsEmpty());
    EXPECT_FALSE(io.Aborting);
}

TEST(Reader, FileThatCannotBeOpenedRaisesAndLeavesAborting)
{
    TImageIO io;
    LoadBytes(io, SmallImage(TSyntax::ExplicitLE));
    const auto before = Pixels(*io.IEBitmap());
    const std::string missing = "/nonexistent-folder/missing.dcm";
    try {
        io.LoadFromFileDICOM(missing);
        FAIL() << "no exception";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + missing + "\". No such file or directory");
    }
    EXPECT_TRUE(io.Aborting);
    EXPECT_EQ(io.Status, TReadStatus::CannotOpen);
    EXPECT_EQ(io.Params.DICOM_Tags.Count(), 0);
    EXPECT_EQ(Pixels(*io.IEBitmap()), before);
    // A load that follows sets the status afresh.
    LoadBytes(io, SmallImage(TSyntax::ExplicitLE));
    EXPECT_EQ(io.Status, TReadStatus::Done);
}

TEST(Reader, LoadFromFileSetsTheFileNameAndFindsTheMarkerAtAnyStartPosition)
{
    const auto path = std::filesystem::temp_directory_path() / "calyxa-reader-test.dcm";
    const auto bytes = SmallImage(TSyntax::ExplicitLE);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    TImageIO io;
    io.LoadFromFileDICOM(path);
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(io.Params.FileName, path);
    EXPECT_EQ(io.Params.Width, 3);
    std::filesystem::remove(path);

    // A stream read from a position after its start.
    std::vector<uint8_t> shifted(10, 0xEE);
    shifted.insert(shifted.end(), bytes.begin(), bytes.end());
    TMemoryStream s(shifted);
    EXPECT_FALSE(IsDicomStream(s));
    s.SetPosition(10);
    EXPECT_TRUE(IsDicomStream(s));
    EXPECT_EQ(s.Position(), 10);
    TImageIO io2;
    io2.LoadFromStreamDICOM(s);
    EXPECT_EQ(Pixels(*io2.IEBitmap()), Pixels(*io.IEBitmap()));
}

TEST(Reader, HugeImageInATinyFileIsRefusedAsOutOfMemory)
{
    DataSetBuilder b;
    b.Meta(kExplicitLE).Image(65535, 65535, 16).Pixels16({1, 2, 3});
    TImageIO io;
    LoadBytes(io, SmallImage(TSyntax::ExplicitLE));
    const auto before = Pixels(*io.IEBitmap());
    EXPECT_THROW(LoadBytes(io, b.Bytes()), EOutOfMemory);
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(io.Status, TReadStatus::TooLarge);
    EXPECT_EQ(Pixels(*io.IEBitmap()), before);
}

// The words a user reads for each outcome of a read (the viewer's messages and calyxa-cli's
// reasons), with and without what is known of the file.
TEST(Reader, EveryStatusHasItsWords)
{
    TReadFacts none;
    TReadFacts huge;
    huge.Width = huge.Height = 65535;
    huge.FileSize = 392;
    TReadFacts big = huge;
    big.Width = big.Height = 30000;
    big.FileSize = 400'000'000;
    TReadFacts gone;
    gone.FileGone = true;
    TReadFacts denied;
    denied.SystemReason = "Permission denied";
    TReadFacts video;
    video.TransferSyntaxUID = "1.2.840.10008.1.2.4.102";
    TReadFacts jpegls; // decoded: a layout of it the reader does not take names no compression
    jpegls.TransferSyntaxUID = "1.2.840.10008.1.2.4.80";
    TReadFacts unknownSyntax;
    unknownSyntax.TransferSyntaxUID = "1.2.3.4";
    TReadFacts samples;
    samples.TransferSyntaxUID = "1.2.840.10008.1.2.1";
    samples.BitsStored = 32;
    samples.SamplesPerPixel = 1;
    TReadFacts cut;
    cut.Width = 512;
    cut.Height = 256;
    cut.FileSize = 1;
    TReadFacts noFile;
    noFile.Width = 10;
    const struct {
        TReadStatus status;
        const TReadFacts& facts;
        const char* words;
    } cases[] = {
        {TReadStatus::Done, none, "The image was read"},
        {TReadStatus::NotAnImage, none, "The file holds no image"},
        {TReadStatus::NotAnImage, huge, "The file holds no image"},
        {TReadStatus::UnsupportedLayout, none, "The file stores its image in a way this version cannot show"},
        {TReadStatus::UnsupportedLayout, video, "This file uses MPEG-4 AVC/H.264, which this version cannot show"},
        {TReadStatus::UnsupportedLayout, jpegls, "The file stores its image in a way this version cannot show"},
        {TReadStatus::UnsupportedLayout, unknownSyntax,
         "This file uses a transfer syntax this version does not know (1.2.3.4)"},
        {TReadStatus::UnsupportedLayout, samples,
         "This file stores its image as 32-bit samples, 1 sample a pixel, which this version cannot show"},
        {TReadStatus::CutShort, none, "The file ends before its image does: it is damaged"},
        {TReadStatus::CutShort, cut,
         "The file declares an image of 512 x 256 pixels, but holds only 1 byte: it is damaged"},
        {TReadStatus::CutShort, noFile, "The file ends before its image does: it is damaged"},
        {TReadStatus::Corrupt, none, "The image data of the file is damaged and cannot be shown"},
        {TReadStatus::TooLarge, none, "The file asks for more memory than this viewer may use: it is damaged"},
        {TReadStatus::TooLarge, huge,
         "The file declares an image of 65535 x 65535 pixels, but holds only 392 bytes: it is damaged"},
        {TReadStatus::TooLarge, big, "The image of 30000 x 30000 pixels is larger than this viewer can hold in memory"},
        {TReadStatus::CannotOpen, none, "The file cannot be opened"},
        {TReadStatus::CannotOpen, gone, "The file can no longer be read: it was moved or deleted"},
        {TReadStatus::CannotOpen, denied, "The file cannot be opened: Permission denied"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadStatusMessage(c.status, c.facts), c.words) << ReadStatusText(c.status);
    // Every status has words of its own.
    std::set<std::string_view> texts;
    for (const TReadStatus s :
         {TReadStatus::Done, TReadStatus::NotAnImage, TReadStatus::UnsupportedLayout, TReadStatus::CutShort,
          TReadStatus::Corrupt, TReadStatus::TooLarge, TReadStatus::CannotOpen})
        EXPECT_TRUE(texts.insert(ReadStatusText(s)).second) << ReadStatusText(s);
}

// What a read learns of the file for those words: the declared size and the bytes held of a file
// too large to read, the transfer syntax of one without a decoder, a file gone.
TEST(Reader, ReadFactsOfAFile)
{
    const auto dir = std::filesystem::temp_directory_path() / "calyxa-read-facts";
    std::filesystem::create_directories(dir);
    DataSetBuilder b;
    b.Meta("1.2.840.10008.1.2.1").Image(65535, 65535, 8).Pixels8({1, 2, 3, 4});
    const auto huge = dir / "huge.dcm";
    std::ofstream(huge, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.Bytes().data()), static_cast<std::streamsize>(b.Bytes().size()));
    TImageIO io;
    EXPECT_ANY_THROW(io.LoadFromFileDICOM(huge));
    EXPECT_EQ(io.Status, TReadStatus::TooLarge);
    const TReadFacts f = io.ReadFacts(huge);
    EXPECT_EQ(f.Width, 65535);
    EXPECT_EQ(f.Height, 65535);
    EXPECT_EQ(f.FileSize, static_cast<int64_t>(b.Bytes().size()));
    EXPECT_FALSE(f.FileGone);
    EXPECT_EQ(f.TransferSyntaxUID, "1.2.840.10008.1.2.1");
    EXPECT_EQ(ReadStatusMessage(io.Status, f),
              "The file declares an image of 65535 x 65535 pixels, but holds only " + std::to_string(b.Bytes().size())
                  + " bytes: it is damaged");

    // A file gone: no earlier file's size is taken for its own.
    std::filesystem::remove(huge);
    EXPECT_ANY_THROW(io.LoadFromFileDICOM(huge));
    const TReadFacts g = io.ReadFacts(huge);
    EXPECT_TRUE(g.FileGone);
    EXPECT_EQ(g.Width, 0);
    EXPECT_EQ(ReadStatusMessage(io.Status, g), "The file can no longer be read: it was moved or deleted");
    std::filesystem::remove_all(dir);
}

TEST(Reader, HeaderCutByTheEndOfTheStreamEndsTheParse)
{
    const auto full = SmallImage(TSyntax::ExplicitLE);
    // Every prefix parses without failing; none runs past its bytes (checked under ASan).
    for (size_t n = 0; n < full.size(); n += 3) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        TImageIO io;
        EXPECT_NO_THROW(LoadBytes(io, cut)) << n;
    }
}

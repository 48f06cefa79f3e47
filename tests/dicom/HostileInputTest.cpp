// Hostile inputs read whole, as a viewer meets them on a CD or from a stranger: each must end in a
// defined outcome (an exception with its message, Aborting, or a defined image), never in a crash,
// a hang or memory without bound. The decoders' own hostile cases (Huffman tables, offset tables,
// RLE offsets, cut JPEG streams, a JPEG smaller than the data set, tag list streams) are tested
// beside each decoder; these are the cases of the whole read.
#include "DataSetBuilder.h"
#include "DicomReader.h"
#include "Errors.h"
#include "TFileStream.h"
#include "TestUtil.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace calyxa;
using namespace calyxa::test;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Sets the value of the first explicit VR little endian US element (group, element).
void SetUS(Bytes& file, uint16_t group, uint16_t element, uint16_t value)
{
    const uint8_t head[] = {static_cast<uint8_t>(group),
                            static_cast<uint8_t>(group >> 8),
                            static_cast<uint8_t>(element),
                            static_cast<uint8_t>(element >> 8),
                            'U',
                            'S',
                            2,
                            0};
    for (size_t p = 0; p + 10 <= file.size(); ++p)
        if (std::memcmp(&file[p], head, sizeof head) == 0) {
            file[p + 8] = static_cast<uint8_t>(value);
            file[p + 9] = static_cast<uint8_t>(value >> 8);
            return;
        }
    FAIL() << "no US element " << group << "," << element;
}

// A small image loaded before each case: what a failed read must leave alone.
Bytes SmallImage()
{
    DataSetBuilder b;
    b.Meta("1.2.840.10008.1.2.1").Image(2, 3, 12).Pixels16({0, 100, 200, 300, 400, 1000});
    return b.Bytes();
}

// A stream whose size says more than it delivers: a file that shrinks while it is read (a CD
// taken out, a file overwritten); every read past `delivers` bytes gets nothing.
class ShrinkingStream : public TStream {
public:
    ShrinkingStream(Bytes bytes, size_t delivers) : fData(std::move(bytes)), fDelivers(delivers) { }
    int64_t Read(void* buffer, int64_t count) override
    {
        const auto end = static_cast<int64_t>(std::min(fDelivers, fData.size()));
        if (count <= 0 || fPos < 0 || fPos >= end)
            return 0;
        const int64_t n = std::min(count, end - fPos);
        std::memcpy(buffer, fData.data() + fPos, static_cast<size_t>(n));
        fPos += n;
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        fPos = origin == TSeekOrigin::soBeginning ? offset
            : origin == TSeekOrigin::soCurrent    ? fPos + offset
                                                  : Size() + offset;
        return fPos;
    }
    int64_t Size() override { return static_cast<int64_t>(fData.size()); }

private:
    Bytes fData;
    size_t fDelivers;
    int64_t fPos = 0;
};

} // namespace

// Rows and Columns of 65535 in a file of a few kilobytes: the buffer the data set asks for is
// refused before anything is decoded, and the previous image stays; a baseline JPEG is decoded at
// its own size, whatever the data set says.
struct HugeCase {
    const char* Name;
    const char* File;
    bool OutOfMemory;
};

class HugeDeclaredImage : public testing::TestWithParam<HugeCase> { };

TEST_P(HugeDeclaredImage, IsRefusedOrDecodedAtTheDataSize)
{
    ASSERT_TRUE(Readable(TestFile(GetParam().File)));
    Bytes file = ReadFile(TestFile(GetParam().File));
    SetUS(file, 0x0028, 0x0010, 65535);
    SetUS(file, 0x0028, 0x0011, 65535);
    TImageIO io;
    LoadBytes(io, SmallImage());
    const Bytes before = Pixels(*io.IEBitmap());
    if (GetParam().OutOfMemory) {
        EXPECT_THROW(LoadBytes(io, file), EOutOfMemory);
        EXPECT_EQ(io.Status, TReadStatus::TooLarge);
        EXPECT_EQ(Pixels(*io.IEBitmap()), before);
    } else {
        LoadBytes(io, file);
        EXPECT_FALSE(io.Aborting);
        EXPECT_EQ(io.Status, TReadStatus::Done);
        EXPECT_EQ(io.IEBitmap()->Width(), 100);
        EXPECT_EQ(io.IEBitmap()->Height(), 100);
    }
    EXPECT_EQ(io.Params.Width, 65535);
}

INSTANTIATE_TEST_SUITE_P(Syntaxes, HugeDeclaredImage,
                         testing::Values(HugeCase{"RLE", "generated/CT_small_rle.dcm", true},
                                         HugeCase{"RLEColour", "real/SC_rgb_rle.dcm", true},
                                         HugeCase{"Lossless", "generated/CT_small_lossless_sv1.dcm", true},
                                         HugeCase{"ExtendedJPEG12", "generated/MR_siemens_extended12.dcm", true},
                                         HugeCase{"BaselineJPEG", "generated/SC_rgb_baseline_ybr444.dcm", false}),
                         [](const testing::TestParamInfo<HugeCase>& i) { return std::string(i.param.Name); });

// A lossless frame whose header gives more (or other) rows or columns than the data set: the
// decoder refuses it instead of writing past the buffer sized from the data set.
TEST(HostileInput, LosslessFrameOtherThanTheDataSetSaysAborts)
{
    ASSERT_TRUE(Readable(TestFile("generated/CT_small_lossless_sv1.dcm")));
    for (const auto& [rows, cols] : {std::pair{64, 128}, std::pair{128, 64}, std::pair{1, 1}, std::pair{129, 128}}) {
        Bytes file = ReadFile(TestFile("generated/CT_small_lossless_sv1.dcm"));
        SetUS(file, 0x0028, 0x0010, static_cast<uint16_t>(rows));
        SetUS(file, 0x0028, 0x0011, static_cast<uint16_t>(cols));
        TImageIO io;
        LoadBytes(io, file);
        EXPECT_TRUE(io.Aborting) << rows << " x " << cols;
        EXPECT_EQ(io.Status, TReadStatus::Corrupt) << rows << " x " << cols;
    }
}

// A 12-bit JPEG whose first Huffman table declares three codes of one bit, more than one bit can
// tell apart (the symbols are the table's own, the lengths redistributed): the decoder refuses the
// table (status Corrupt) before building any lookup from it.
TEST(HostileInput, TwelveBitJPEGWithAnOverflowingHuffmanTableIsCorrupt)
{
    ASSERT_TRUE(Readable(TestFile("generated/MR_siemens_extended12.dcm")));
    Bytes file = ReadFile(TestFile("generated/MR_siemens_extended12.dcm"));
    const uint8_t dht[] = {0xFF, 0xC4};
    const uint8_t pixelData[] = {0xE0, 0x7F, 0x10, 0x00};
    const auto pixels = std::search(file.begin(), file.end(), std::begin(pixelData), std::end(pixelData));
    const auto at = std::search(pixels, file.end(), std::begin(dht), std::end(dht));
    ASSERT_NE(at, file.end());
    uint8_t* counts = &at[5]; // after the marker, the length and the class and destination byte
    int total = 0;
    for (int l = 0; l < 16; ++l)
        total += counts[l];
    ASSERT_GE(total, 3);
    std::fill_n(counts, 16, 0);
    counts[0] = 3;
    counts[15] = static_cast<uint8_t>(total - 3);
    TImageIO io;
    LoadBytes(io, file);
    EXPECT_TRUE(io.Aborting);
    EXPECT_EQ(io.Status, TReadStatus::Corrupt);
}

// A lossless JPEG or RLE frame cut short shows what its bytes give and the same defined rest every
// time: the codec writes (lossless: decodes as if zero bits followed) or fills every sample past the
// cut, whether it decodes into the image buffer itself (the lossless and the 8-bit RLE frame) or
// into memory of its own (the 16-bit RLE frame's planes), and whatever the buffer held before. The
// hashes are of the pictures the reader gave before codecs decoded into lent memory (3cbaefb,
// `calyxa-cli decode` of the same cut files byte for byte the same).
TEST(HostileInput, FramesCutShortShowTheSameDefinedRest)
{
    const struct {
        const char* File;
        uint64_t Hash; // BufferHash of the picture
    } cases[] = {
        {"generated/CT_small_lossless_sv1.dcm", 2576933695581850941ull},
        {"generated/CT_small_rle.dcm", 9306812627456227992ull},
        {"generated/image_dfl_rle.dcm", 13958600298842121636ull},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Readable(TestFile(c.File)));
        Bytes file = ReadFile(TestFile(c.File));
        file.resize(file.size() * 6 / 10); // inside the pixel data: the frame's last 40 % are gone
        TImageIO io;
        for (const Bytes& first : {Bytes{}, ReadFile(TestFile("generated/CT_small_jls_lossless.dcm"))}) {
            if (!first.empty())
                LoadBytes(io, first); // the buffer holds another picture first
            LoadBytes(io, file);
            EXPECT_FALSE(io.Aborting) << c.File;
            EXPECT_EQ(io.Status, TReadStatus::Done) << c.File;
            EXPECT_EQ(BufferHash(*io.IEBitmap()), c.Hash) << c.File;
        }
    }
}

// Every file cut short, and every file that shrinks while it is read (its size still says more):
// the load ends with a defined outcome, whatever the cut hits (meta header, an element header, the
// offset table, an item header, the JPEG header, the entropy-coded data, an RLE segment), and its
// status agrees with Aborting.
TEST(HostileInput, CutAndShrinkingFilesEndInADefinedOutcome)
{
    const char* files[] = {"generated/CT_small_lossless_sv7.dcm",
                           "generated/SC_rgb_lossless_sv1.dcm",
                           "generated/CT_small_rle.dcm",
                           "real/SC_rgb_rle.dcm",
                           "generated/SC_rgb_baseline_ybr444.dcm",
                           "generated/CT_small_bigendian.dcm",
                           "real/simpleImageWithIcon.dcm",
                           "generated/CT_small_extended12.dcm",
                           "generated/SC_rgb12_extended_422_restart5.dcm",
                           "generated/CT_small_j2k_lossless.dcm",
                           "generated/SC_rgb_j2k_lossy.dcm",
                           "generated/SC_rgb_jls_interleave_none.dcm",
                           "generated/CT_small_jls_near.dcm",
                           "generated/CT_small_deflate.dcm",
                           "generated/MR16_ramp_jxl_lossless.dcm",
                           "generated/SC_rgb_jxl_lossy.dcm",
                           "generated/CT_small_htj2k_lossless.dcm",
                           "generated/SC_rgb_htj2k_lossy.dcm"};
    for (const char* name : files) {
        ASSERT_TRUE(Readable(TestFile(name)));
        const Bytes full = ReadFile(TestFile(name));
        ASSERT_FALSE(full.empty()) << name;
        TImageIO whole;
        LoadBytes(whole, full);
        ASSERT_FALSE(whole.Aborting) << name;
        // Cuts at 24 places spread over the file and at each of its last 16 bytes.
        std::vector<size_t> cuts;
        for (size_t k = 0; k < 24; ++k)
            cuts.push_back(full.size() * k / 24 + k % 7);
        for (size_t k = 1; k <= 16; ++k)
            cuts.push_back(full.size() - k);
        for (size_t cut : cuts) {
            SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(cut));
            TImageIO io;
            EXPECT_NO_THROW(LoadBytes(io, Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut))));
            TImageIO shrinking;
            ShrinkingStream stream(full, cut);
            EXPECT_NO_THROW(shrinking.LoadFromStreamDICOM(stream));
            for (const TImageIO* r : {&io, &shrinking}) {
                const bool failed = r->Status == TReadStatus::CutShort || r->Status == TReadStatus::Corrupt;
                EXPECT_EQ(r->Aborting, failed) << ReadStatusText(r->Status);
            }
        }
    }
}

// 20,000 sequences of undefined length nested in one another, each with one item of undefined
// length: the parser keeps no nesting, so it reads them flat, one entry each, without recursion;
// the image inside the innermost item is decoded, and the delimiters after it are never reached.
TEST(HostileInput, TwentyThousandNestedSequences)
{
    constexpr int kDepth = 20000;
    // An image inside the deepest item is that item's, not the file's; the parse reads the nesting
    // without recursing, to the end of the stream.
    DataSetBuilder b;
    b.Meta("1.2.840.10008.1.2.1");
    for (int i = 0; i < kDepth; ++i) {
        b.U16(0x0008).U16(0x1140).Raw("SQ").U16(0).U32(0xFFFFFFFFu); // Referenced Image Sequence
        b.U16(0xFFFE).U16(0xE000).U32(0xFFFFFFFFu);                  // an item of undefined length
    }
    b.Image(1, 2, 8).Pixels8({10, 250});
    for (int i = 0; i < kDepth; ++i) {
        b.U16(0xFFFE).U16(0xE00D).U32(0); // item delimitation
        b.U16(0xFFFE).U16(0xE0DD).U32(0); // sequence delimitation
    }
    TImageIO io;
    LoadBytes(io, b.Bytes());
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(io.Status, TReadStatus::NotAnImage);
    EXPECT_TRUE(io.IEBitmap()->IsEmpty());
    // The meta element, two entries a level, the six image attributes and the item's pixel data,
    // two delimiters a level.
    EXPECT_EQ(io.Params.DICOM_Tags.Count(), 1 + 2 * kDepth + 7 + 2 * kDepth);

    // Once every level is closed, the top level's image is the file's.
    b.Image(1, 2, 8).Pixels8({20, 240});
    TImageIO after;
    LoadBytes(after, b.Bytes());
    EXPECT_EQ(after.Status, TReadStatus::Done);
    EXPECT_EQ(Pixels(*after.IEBitmap()), (Bytes{20, 240}));

    // The same without an image: every delimiter is read, flat, to the end of the stream.
    DataSetBuilder only;
    only.Meta("1.2.840.10008.1.2.1");
    for (int i = 0; i < kDepth; ++i)
        only.U16(0x0008).U16(0x1140).Raw("SQ").U16(0).U32(0xFFFFFFFFu).U16(0xFFFE).U16(0xE000).U32(0xFFFFFFFFu);
    for (int i = 0; i < kDepth; ++i)
        only.U16(0xFFFE).U16(0xE00D).U32(0).U16(0xFFFE).U16(0xE0DD).U32(0);
    TImageIO none;
    LoadBytes(none, only.Bytes());
    EXPECT_FALSE(none.Aborting);
    EXPECT_EQ(none.Status, TReadStatus::NotAnImage);
    EXPECT_TRUE(none.IEBitmap()->IsEmpty());
    EXPECT_EQ(none.Params.DICOM_Tags.Count(), 1 + 4 * kDepth);
}

// File names are the file system's bytes: a name that is not valid UTF-8 (Latin-1 bytes from an old
// CD, a cut multi-byte sequence) loads, and the IO parameters keep it unchanged.
TEST(HostileInput, FileNameThatIsNotValidUTF8Loads)
{
    const auto folder = std::filesystem::temp_directory_path() / "calyxa-hostile-names";
    std::filesystem::create_directories(folder);
    const Bytes image = SmallImage();
    TImageIO reference;
    LoadBytes(reference, image);
    for (const std::string& name :
         {std::string("r\xE9sultat.dcm"), std::string("\xFF\xFE\x80.dcm"), std::string("cut\xE2\x82.dcm")}) {
        const std::filesystem::path path = folder / std::filesystem::path(name);
        WriteFile(path, image);
        TImageIO io;
        ASSERT_NO_THROW(io.LoadFromFileDICOM(path)) << name;
        EXPECT_FALSE(io.Aborting);
        EXPECT_EQ(io.Params.FileName.native(), path.native());
        EXPECT_EQ(Pixels(*io.IEBitmap()), Pixels(*reference.IEBitmap()));
        EXPECT_EQ(DicomFileFrameCount(path), 1);
        std::filesystem::remove(path);
    }
    std::filesystem::remove_all(folder);
}

// A file that passed the quick test of a folder scan and is gone when it is loaded (deleted, the
// CD taken out): "Cannot open file" with the file's name, Aborting true, the previous image kept.
TEST(HostileInput, FileThatVanishesBetweenScanAndLoad)
{
    const auto path = std::filesystem::temp_directory_path() / "calyxa-hostile-vanishing.dcm";
    WriteFile(path, SmallImage());
    {
        TFileStream scan(path, TFileStream::TMode::fmOpenRead);
        ASSERT_TRUE(IsDicomStream(scan));
    }
    std::filesystem::remove(path);

    TImageIO io;
    LoadBytes(io, SmallImage());
    const Bytes before = Pixels(*io.IEBitmap());
    try {
        io.LoadFromFileDICOM(path);
        FAIL() << "no exception";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + path.string() + "\". No such file or directory");
    }
    EXPECT_TRUE(io.Aborting);
    EXPECT_EQ(io.Status, TReadStatus::CannotOpen);
    EXPECT_EQ(Pixels(*io.IEBitmap()), before);
    EXPECT_THROW(DicomFileFrameCount(path), EFOpenError);
}

namespace {

// The pixel data of a file as one encapsulated value: the data set up to (7FE0,0010) OB of
// undefined length, an empty offset table, the fragment, the sequence delimiter.
Bytes WithFragment(const Bytes& file, const Bytes& fragment)
{
    const uint8_t head[] = {0xE0, 0x7F, 0x10, 0x00, 'O', 'B', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    const auto it = std::search(file.begin(), file.end(), std::begin(head), std::end(head));
    EXPECT_NE(it, file.end());
    Bytes out(file.begin(), it + sizeof head);
    const auto put32 = [&out](uint32_t v) {
        for (int k = 0; k < 4; ++k)
            out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    for (uint32_t w : {0xE000FFFEu, 0u, 0xE000FFFEu, static_cast<uint32_t>(fragment.size())})
        put32(w);
    out.insert(out.end(), fragment.begin(), fragment.end());
    put32(0xE0DDFFFEu);
    put32(0);
    return out;
}

// The first fragment of a file's encapsulated pixel data (empty offset table assumed).
Bytes FirstFragment(const Bytes& file)
{
    const uint8_t head[] = {0xE0, 0x7F, 0x10, 0x00, 'O', 'B', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    auto it = std::search(file.begin(), file.end(), std::begin(head), std::end(head));
    if (it == file.end())
        return {};
    size_t at = static_cast<size_t>(it - file.begin()) + sizeof head;
    at += 8 + (file[at + 4] | (file[at + 5] << 8)); // the offset table item
    const size_t len = file[at + 4] | (file[at + 5] << 8) | (file[at + 6] << 16) | (size_t(file[at + 7]) << 24);
    return Bytes(file.begin() + static_cast<ptrdiff_t>(at + 8),
                 file.begin() + static_cast<ptrdiff_t>(std::min(at + 8 + len, file.size())));
}

void PutBE32(Bytes& b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
}

// A raw deflate stream of `size` zero bytes, made a megabyte at a time.
Bytes DeflatedZeros(size_t size)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const Bytes zeros(1 << 20, 0);
    Bytes out;
    uint8_t buf[65536];
    for (size_t done = 0; done < size;) {
        const size_t n = std::min(zeros.size(), size - done);
        done += n;
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(n);
        const int flush = done == size ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = buf;
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

class LowAllocationLimit : public testing::Test {
protected:
    void SetUp() override { TIEBitmap::SetAllocationLimit(size_t(16) << 20); }
    void TearDown() override { TIEBitmap::SetAllocationLimit(fLimit); }

private:
    size_t fLimit = TIEBitmap::AllocationLimit();
};

} // namespace

// A JPEG 2000 or HTJ2K codestream that declares 60,000 x 60,000 pixels in a file of a few KB: refused
// from its main header before the codec library allocates anything (too large), the previous image
// kept. The same header with tiles of 1 x 1 pixel declares more tiles than a codestream can number:
// corrupt. A codestream of another size than the data set's Rows and Columns is corrupt too, before
// the library decodes it.
TEST(HostileInput, JPEG2000DeclaringSixtyThousandSquaredPixels)
{
    for (const char* name : {"generated/MR_small_j2k_lossless.dcm", "generated/CT_small_htj2k_lossless.dcm"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Readable(TestFile(name)));
        const Bytes file = ReadFile(TestFile(name));
        Bytes codestream = FirstFragment(file);
        ASSERT_GT(codestream.size(), 400u);
        ASSERT_TRUE(codestream[0] == 0xFF && codestream[1] == 0x4F && codestream[2] == 0xFF && codestream[3] == 0x51);
        codestream.resize(400);
        PutBE32(codestream, 8, 60000);  // Xsiz
        PutBE32(codestream, 12, 60000); // Ysiz
        PutBE32(codestream, 24, 60000); // XTsiz: one tile
        PutBE32(codestream, 28, 60000); // YTsiz
        const Bytes huge = WithFragment(file, codestream);
        EXPECT_LE(huge.size(), 8192u);

        TImageIO io;
        LoadBytes(io, SmallImage());
        const Bytes before = Pixels(*io.IEBitmap());
        EXPECT_THROW(LoadBytes(io, huge), EOutOfMemory);
        EXPECT_EQ(io.Status, TReadStatus::TooLarge);
        EXPECT_EQ(Pixels(*io.IEBitmap()), before);

        PutBE32(codestream, 24, 1);
        PutBE32(codestream, 28, 1);
        TImageIO tiles;
        LoadBytes(tiles, WithFragment(file, codestream));
        EXPECT_TRUE(tiles.Aborting);
        EXPECT_EQ(tiles.Status, TReadStatus::Corrupt);

        PutBE32(codestream, 8, 128);    // Xsiz
        PutBE32(codestream, 12, 32768); // Ysiz
        PutBE32(codestream, 24, 128);   // XTsiz
        PutBE32(codestream, 28, 128);   // YTsiz
        TImageIO other;
        LoadBytes(other, WithFragment(file, codestream));
        EXPECT_TRUE(other.Aborting);
        EXPECT_EQ(other.Status, TReadStatus::Corrupt);
    }
}

// A whole, valid JPEG 2000 or HTJ2K codestream in a data set whose Rows or Columns is one more than
// the codestream's own size: damaged, though the codec library would decode the codestream (the
// picture would not fill the frame the data set declares).
TEST(HostileInput, JPEG2000OfAnotherSizeThanRowsAndColumnsIsCorrupt)
{
    for (const char* name : {"generated/MR_small_j2k_lossless.dcm", "generated/CT_small_htj2k_lossless.dcm"}) {
        ASSERT_TRUE(Readable(TestFile(name)));
        const Bytes file = ReadFile(TestFile(name));
        TImageIO whole;
        LoadBytes(whole, file);
        ASSERT_EQ(whole.Status, TReadStatus::Done) << name;
        const int width = whole.IEBitmap()->Width();
        const int height = whole.IEBitmap()->Height();
        for (const uint16_t element : {uint16_t{0x0010}, uint16_t{0x0011}}) { // Rows, Columns
            SCOPED_TRACE(std::string(name) + (element == 0x0010 ? ": Rows + 1" : ": Columns + 1"));
            Bytes larger = file;
            SetUS(larger, 0x0028, element, static_cast<uint16_t>((element == 0x0010 ? height : width) + 1));
            TImageIO io;
            LoadBytes(io, larger);
            EXPECT_TRUE(io.Aborting);
            EXPECT_EQ(io.Status, TReadStatus::Corrupt);
        }
    }
}

namespace {

// The offset of the first marker segment `marker` after the main header's SIZ segment.
size_t FindMarker(const Bytes& codestream, uint8_t marker)
{
    for (size_t p = 4; p + 1 < codestream.size(); ++p)
        if (codestream[p] == 0xFF && codestream[p + 1] == marker)
            return p;
    return codestream.size();
}

} // namespace

// HTJ2K codestreams that lie in what OpenJPH reads past the main header's size: coding parameters
// out of range, a code block's data overwritten, the codestream inside a JP2 file (PS3.5 8.2.14
// wants it bare). Each ends in its stated outcome; OpenJPH's errors stop in the decoder.
TEST(HostileInput, HTJ2KCodestreamsThatLie)
{
    ASSERT_TRUE(Readable(TestFile("generated/CT_small_htj2k_lossless.dcm")));
    const Bytes file = ReadFile(TestFile("generated/CT_small_htj2k_lossless.dcm"));
    const Bytes codestream = FirstFragment(file);
    const size_t cod = FindMarker(codestream, 0x52);
    const size_t sot = FindMarker(codestream, 0x90);
    ASSERT_LT(cod + 14, codestream.size());
    ASSERT_LT(sot + 200, codestream.size());
    // COD: marker, length, Scod, progression order, layers (2), colour transform, then the number
    // of decompositions, the code-block width and height exponents, the style and the wavelet.
    const size_t decompositions = cod + 9;
    const struct {
        const char* name;
        std::function<void(Bytes&)> change;
        std::vector<TReadStatus> outcomes; // Done: OpenJPH decodes whatever the bytes say
    } cases[] = {
        {"33 decompositions", [&](Bytes& c) { c[decompositions] = 33; }, {TReadStatus::Corrupt}},
        {"code blocks of 2^17 columns", [&](Bytes& c) { c[decompositions + 1] = 15; }, {TReadStatus::Corrupt}},
        {"no layers",
         [&](Bytes& c) {
             c[cod + 6] = 0;
             c[cod + 7] = 0;
         },
         {TReadStatus::Corrupt}},
        {"tile data overwritten",
         [&](Bytes& c) { std::fill(c.begin() + static_cast<ptrdiff_t>(sot + 100), c.end() - 2, uint8_t{0xA5}); },
         {TReadStatus::Done, TReadStatus::Corrupt}},
        {"tile length past the end",
         [&](Bytes& c) { PutBE32(c, sot + 6, 0x7FFFFFFF); },
         {TReadStatus::Corrupt, TReadStatus::CutShort}},
        {"in a JP2 file",
         [](Bytes& c) {
             const uint8_t signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
             Bytes box = {0, 0, 0, 0, 'j', 'p', '2', 'c'};
             PutBE32(box, 0, static_cast<uint32_t>(c.size() + 8));
             Bytes jp2(std::begin(signature), std::end(signature));
             jp2.insert(jp2.end(), box.begin(), box.end());
             jp2.insert(jp2.end(), c.begin(), c.end());
             c = jp2;
         },
         {TReadStatus::UnsupportedLayout}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes changed = codestream;
        c.change(changed);
        TImageIO io;
        EXPECT_NO_THROW(LoadBytes(io, WithFragment(file, changed)));
        EXPECT_NE(std::find(c.outcomes.begin(), c.outcomes.end(), io.Status), c.outcomes.end())
            << ReadStatusText(io.Status);
        EXPECT_EQ(io.Aborting, io.Status == TReadStatus::Corrupt || io.Status == TReadStatus::CutShort);
    }
}

// A deflated data set that inflates without end (a deflate bomb: 64 MiB of zeros in 64 KB): the
// inflate stops at the allocation limit with "too large", not at the end of memory.
TEST_F(LowAllocationLimit, DeflateBombIsRefusedAtTheLimit)
{
    DataSetBuilder b;
    b.Meta("1.2.840.10008.1.2.1.99");
    Bytes file = b.Bytes();
    const Bytes bomb = DeflatedZeros(size_t(64) << 20);
    EXPECT_LT(bomb.size(), size_t(128) << 10);
    file.insert(file.end(), bomb.begin(), bomb.end());
    TImageIO io;
    EXPECT_THROW(LoadBytes(io, file), EOutOfMemory);
    EXPECT_EQ(io.Status, TReadStatus::TooLarge);
}

// A deflated data set whose deflate stream ends early or is not deflate data: the picture is not
// the whole image, or there is none: the read fails either way. (Raw deflate has no checksum:
// damage that still inflates goes unseen.)
TEST(HostileInput, DamagedDeflateStreamFails)
{
    ASSERT_TRUE(Readable(TestFile("generated/CT_small_deflate.dcm")));
    const Bytes file = ReadFile(TestFile("generated/CT_small_deflate.dcm"));
    for (size_t cut : {size_t(200), file.size() / 2}) {
        TImageIO io;
        LoadBytes(io, Bytes(file.begin(), file.end() - static_cast<ptrdiff_t>(cut)));
        EXPECT_TRUE(io.Aborting) << cut;
        EXPECT_EQ(io.Status, TReadStatus::CutShort) << cut;
    }
    // The data set starts right after the meta information (its length at offset 140, after the
    // group length's header): its first block made one of the reserved block type.
    const size_t dataSet = 144 + (file[140] | (file[141] << 8) | (file[142] << 16) | (size_t(file[143]) << 24));
    ASSERT_LT(dataSet, file.size());
    Bytes damaged = file;
    damaged[dataSet] = 0x07;
    TImageIO io;
    LoadBytes(io, damaged);
    EXPECT_TRUE(io.Aborting);
    EXPECT_EQ(io.Status, TReadStatus::Corrupt) << ReadStatusText(io.Status);
}

// A JPEG-LS stream cut inside its header (start of image, frame header): the data ends before the
// decoder has what it needs, whether the file or only the fragment ends there.
TEST(HostileInput, JPEGLSStreamCutInItsHeader)
{
    ASSERT_TRUE(Readable(TestFile("generated/CT_small_jls_lossless.dcm")));
    const Bytes file = ReadFile(TestFile("generated/CT_small_jls_lossless.dcm"));
    const Bytes stream = FirstFragment(file);
    ASSERT_GT(stream.size(), 40u);
    for (size_t keep : {size_t(1), size_t(3), size_t(8), size_t(12), size_t(20)}) {
        SCOPED_TRACE("kept " + std::to_string(keep) + " bytes");
        TImageIO io;
        LoadBytes(io, WithFragment(file, Bytes(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(keep))));
        EXPECT_TRUE(io.Aborting);
        EXPECT_EQ(io.Status, TReadStatus::CutShort) << ReadStatusText(io.Status);
    }
}

// Elements of the grey pipeline that disagree with themselves or with the frames: each gives a
// defined picture of the declared size, and the pipeline the reader hands on says what it used.
TEST(HostileInput, GreyPipelineElementsThatDisagree)
{
    const struct {
        const char* file;
        int frame;
        bool modalityLut; // a Modality LUT is used
        int windows;      // usable windows
        bool voiLut;      // a VOI LUT is used
        double intercept;
    } cases[] = {
        {"generated/bad_modality_lut_short.dcm", 0, true, 0, false, 0},        // the entries there are
        {"generated/bad_modality_lut_zero_entries.dcm", 0, true, 0, false, 0}, // 65536 said, 1 held
        {"generated/bad_voi_lut_short.dcm", 0, false, 0, true, 0},
        {"generated/bad_voi_lut_one_entry.dcm", 0, false, 0, true, 0},
        {"generated/bad_window_width_zero.dcm", 0, false, 0, false, 0}, // no window: min-max
        {"generated/bad_window_width_negative.dcm", 0, false, 0, false, 0},
        {"generated/bad_sigmoid_width_zero.dcm", 0, false, 0, false, 0},
        {"generated/bad_modality_lut_and_rescale.dcm", 0, true, 0, false, -500}, // the LUT wins
        // Three frames, one per-frame item: frame 0 takes its window, frame 2 the shared rescale only.
        {"generated/bad_perframe_fewer_items.dcm", 0, false, 1, false, -1024},
        {"generated/bad_perframe_fewer_items.dcm", 2, false, 0, false, -1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " frame " + std::to_string(c.frame));
        ASSERT_TRUE(Readable(TestFile(c.file)));
        TImageIO io;
        io.Params.ImageIndex = c.frame;
        ASSERT_NO_THROW(io.LoadFromFileDICOM(TestFile(c.file)));
        EXPECT_FALSE(io.Aborting);
        EXPECT_EQ(io.Status, TReadStatus::Done);
        EXPECT_EQ(io.IEBitmap()->Width(), 8);
        EXPECT_EQ(io.IEBitmap()->Height(), 8);
        const TGreyPipeline& p = io.Params.Grey;
        EXPECT_EQ(p.ModalityLut != nullptr, c.modalityLut);
        EXPECT_EQ(static_cast<int>(p.Windows.size()), c.windows);
        EXPECT_EQ(p.VOILut != nullptr && p.Windows.empty(), c.voiLut);
        EXPECT_EQ(p.Intercept, c.intercept);
    }
}

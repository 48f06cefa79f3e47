/*
 * Decodes JPEG streams wrapped as encapsulated pixel data and compares the bitmap with what Djpeg
 * makes of the same stream. Pictures are computed, encoded with libjpeg, wrapped by Single or an
 * EncapsulatedValue and run through an EncapsulatedDecode, whose flag, status and bitmap are then
 * checked. The fixture encodes one colour and one grey picture per suite, and the tests share them
 * read-only, damaging copies. Image attributes and parameters have to be set before Run. Damaged
 * data must end in the aborting flag, while an image too large to allocate must throw.
 */
#include "EncapsulatedTestSupport.h"

#include "Errors.h"
#include "TJPEGReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <jpeglib.h>

using namespace calyxa;
using namespace calyxa::testing;

namespace {

// Encodes with libjpeg (accurate DCT, 2x2 chroma subsampling for colour).
std::vector<uint8_t> EncodeJPEG(const Raster& r, int quality, bool progressive = false)
{
    // The error manager has to be in place before the compressor is created, since creation can
    // already report errors. The standard one ends the process on a fatal error, so this helper is
    // only for valid pictures.
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = static_cast<JDIMENSION>(r.width);
    c.image_height = static_cast<JDIMENSION>(r.height);
    c.input_components = r.channels;
    c.in_color_space = r.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space and overwrite earlier settings, so the colour space
    // comes before this call and quality and progression after it. For RGB input they choose YCbCr
    // with subsampled chroma.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // The cast is needed because libjpeg's row type is not const; the compressor only reads
        // the row. libjpeg advances next_scanline itself, which is what ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(r.pixels.data()
                                            + static_cast<size_t>(c.next_scanline) * r.width * r.channels);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    // outSize is final only after jpeg_finish_compress. The buffer was allocated by jpeg_mem_dest
    // and is not released by jpeg_destroy_compress, so it is copied first and then freed here.
    std::vector<uint8_t> bytes(out, out + outSize);
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}

// A fixed formula, so each run encodes the same picture; the product term breaks up the smooth
// gradient and 85 sets the channels apart. Values wrap at 256: x 30, y 20, channel 2 gives 210 +
// 60 + 170 + 54 = 494, stored as 238.
Raster TestPicture(int w, int h, int channels)
{
    Raster r{w, h, channels, std::vector<uint8_t>(static_cast<size_t>(w) * h * channels)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                r.pixels[(static_cast<size_t>(y) * w + x) * channels + c] = static_cast<uint8_t>(
                    (x * 7 + y * 3 + c * 85 + ((x * y) % 11) * 9) & 0xFF);
    return r;
}

// A grey picture whose decode holds exact 0 and 255 (flat blocks at quality 100), so that the
// min/max stretch of the grey path changes nothing.
Raster GreyPicture(int w, int h)
{
    // Each flat square covers exactly one 8 by 8 DCT block, so no neighbouring pixel disturbs its
    // value. The picture must be at least 16 wide and 8 high, or the writes leave the buffer.
    Raster r = TestPicture(w, h, 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            r.pixels[static_cast<size_t>(y) * w + x] = x < 8 ? 0 : 255;
    return r;
}

// Wraps a whole JPEG stream as a value with one fragment, the form for a single frame.
std::vector<uint8_t> Single(const std::vector<uint8_t>& fragment)
{
    EncapsulatedValue v;
    v.fragments = {fragment};
    return v.Build();
}

class BaselineJPEG : public ::testing::Test {
protected:
    // Runs once for each suite. BaselineJPEGStart inherits it and so makes its own set, after the
    // other suite's set has been deleted. The sizes are not multiples of the 16 pixel colour unit
    // or the 8 pixel grey block (37 = 2 * 16 + 5, 41 = 5 * 8 + 1), so partly filled blocks at the
    // right and bottom edges are covered too.
    static void SetUpTestSuite()
    {
        colour = new Raster(TestPicture(37, 23, 3));
        colourJpeg = new std::vector<uint8_t>(EncodeJPEG(*colour, 90));
        colourRef = new Raster(Djpeg(*colourJpeg));
        grey = new Raster(GreyPicture(41, 19));
        greyJpeg = new std::vector<uint8_t>(EncodeJPEG(*grey, 100));
        greyRef = new Raster(Djpeg(*greyJpeg));
    }
    static void TearDownTestSuite()
    {
        delete colour;
        delete colourJpeg;
        delete colourRef;
        delete grey;
        delete greyJpeg;
        delete greyRef;
    }
    void SetUp() override
    {
        // These two come first: without a reference picture there may be no pixels, and
        // min_element would then give an end iterator that must not be dereferenced.
        ASSERT_EQ(colourRef->channels, 3) << "djpeg failed";
        ASSERT_EQ(greyRef->channels, 1) << "djpeg failed";
        // The grey reference spans 0 to 255, so the stretch is the identity on it.
        ASSERT_EQ(*std::min_element(greyRef->pixels.begin(), greyRef->pixels.end()), 0);
        ASSERT_EQ(*std::max_element(greyRef->pixels.begin(), greyRef->pixels.end()), 255);
    }

    static inline Raster* colour = nullptr;
    static inline std::vector<uint8_t>* colourJpeg = nullptr;
    static inline Raster* colourRef = nullptr;
    static inline Raster* grey = nullptr;
    static inline std::vector<uint8_t>* greyJpeg = nullptr;
    static inline Raster* greyRef = nullptr;
};

} // namespace

TEST_F(BaselineJPEG, ColourEqualsLibjpegsOwnDecodeStoredBlueGreenRed)
{
    EncapsulatedDecode d(kBaselineSyntax, 37, 23, 3, 8);
    d.params.Width = 777; // what the reader learns must not reach the caller's parameters
    d.params.SamplesPerPixel = 5;
    d.Run(Single(*colourJpeg));
    EXPECT_FALSE(d.aborting);
    ASSERT_EQ(d.bitmap.PixelFormat(), TIEPixelFormat::ie24RGB);
    ASSERT_EQ(d.bitmap.Width(), 37);
    ASSERT_EQ(d.bitmap.Height(), 23);
    EXPECT_EQ(AsRGB(d.bitmap), colourRef->pixels);
    EXPECT_EQ(d.params.Width, 777);
    EXPECT_EQ(d.params.SamplesPerPixel, 5);
}

// A stream with an Adobe marker of transform 1 (YCbCr), no JFIF marker, component ids 0, 1, 2 and
// no subsampling, in a data set labelled RGB: only the marker says the samples are YCbCr, and it wins
// over the label. Left half red, right half blue.
TEST_F(BaselineJPEG, AdobeTransformOneWinsOverTheRGBLabel)
{
    constexpr int w = 32, h = 16;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = x < w / 2 ? 255 : 0;
            p[2] = x < w / 2 ? 0 : 255;
        }
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    // Set after jpeg_set_defaults, which would turn the JFIF header on again and the Adobe marker
    // off for YCbCr, and would restore ids 1, 2, 3 and the subsampling.
    c.write_JFIF_header = FALSE;
    c.write_Adobe_marker = TRUE; // transform 1 for YCbCr
    for (int i = 0; i < 3; ++i) {
        c.comp_info[i].component_id = i;
        c.comp_info[i].h_samp_factor = 1;
        c.comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = rgb.data() + static_cast<size_t>(c.next_scanline) * w * 3;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    const std::vector<uint8_t> jpeg(out, out + outSize);
    jpeg_destroy_compress(&c);
    std::free(out);
    // The stream is as meant: APP14 "Adobe" with transform 1, no APP0 "JFIF", ids 0, 1, 2.
    const std::string bytes(jpeg.begin(), jpeg.end());
    // The text follows the two marker bytes and a two-byte length, hence the 4 bytes before it.
    const size_t adobe = bytes.find("Adobe");
    ASSERT_TRUE(adobe != std::string::npos && adobe >= 4);
    EXPECT_EQ(jpeg[adobe - 4], 0xFF);
    EXPECT_EQ(jpeg[adobe - 3], 0xEE);
    EXPECT_EQ(jpeg[adobe + 11], 1); // after the version and the two flag words
    EXPECT_EQ(bytes.find("JFIF"), std::string::npos);
    // After the marker come length (2), precision (1), height (2), width (2) and component count
    // (1), so the first id is at 10; each component takes 3 bytes, which puts the others at 13 and
    // 16.
    const size_t sof = bytes.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    EXPECT_EQ(jpeg[sof + 10], 0);
    EXPECT_EQ(jpeg[sof + 13], 1);
    EXPECT_EQ(jpeg[sof + 16], 2);

    EncapsulatedDecode d(kBaselineSyntax, w, h, 3, 8);
    d.ctx.Image.PhotometricInterpretation = "RGB ";
    d.Run(Single(jpeg));
    EXPECT_FALSE(d.aborting);
    ASSERT_EQ(d.bitmap.PixelFormat(), TIEPixelFormat::ie24RGB);
    const std::vector<uint8_t> got = AsRGB(d.bitmap);
    EXPECT_EQ(got, Djpeg(jpeg).pixels);
    // The columns lie on both sides of the colour edge at 16 and away from it. Were the samples
    // taken for RGB, red would come out as its YCbCr values, far outside the tolerance of 8.
    for (const int x : {2, 13, 18, 29}) {
        SCOPED_TRACE(x);
        const uint8_t* p = &got[(static_cast<size_t>(h / 2) * w + x) * 3];
        const bool red = x < w / 2;
        EXPECT_NEAR(p[0], red ? 255 : 0, 8);
        EXPECT_NEAR(p[1], 0, 8);
        EXPECT_NEAR(p[2], red ? 0 : 255, 8);
    }
}

TEST_F(BaselineJPEG, GreyEqualsLibjpegsOwnDecode)
{
    EncapsulatedDecode d(kBaselineSyntax, 41, 19, 1, 8);
    d.Run(Single(*greyJpeg));
    EXPECT_FALSE(d.aborting);
    ASSERT_EQ(d.bitmap.PixelFormat(), TIEPixelFormat::ie8g);
    EXPECT_EQ(AsRGB(d.bitmap), greyRef->pixels);
}

TEST_F(BaselineJPEG, GreyMonochrome1IsInverted)
{
    EncapsulatedDecode d(kBaselineSyntax, 41, 19, 1, 8);
    // The trailing space is DICOM's padding to an even length and must not keep the value from
    // being recognised.
    d.ctx.Image.PhotometricInterpretation = "MONOCHROME1 ";
    d.Run(Single(*greyJpeg));
    EXPECT_FALSE(d.aborting);
    std::vector<uint8_t> expected = greyRef->pixels;
    for (auto& v : expected)
        v = static_cast<uint8_t>(255 - v);
    EXPECT_EQ(AsRGB(d.bitmap), expected);
}

TEST_F(BaselineJPEG, ProgressiveJPEGDecodesAsWell)
{
    const std::vector<uint8_t> jpeg = EncodeJPEG(*colour, 90, true);
    EncapsulatedDecode d(kBaselineSyntax, 37, 23, 3, 8);
    d.Run(Single(jpeg));
    EXPECT_FALSE(d.aborting);
    EXPECT_EQ(AsRGB(d.bitmap), Djpeg(jpeg).pixels);
}

struct PrefixCase {
    size_t prefix;
    bool found;
};

class BaselineJPEGStart : public BaselineJPEG, public ::testing::WithParamInterface<PrefixCase> { };

TEST_P(BaselineJPEGStart, JPEGMustStartWithinTheFirst150Bytes)
{
    // The zeros stand in front of the JPEG inside the same fragment. A prefix of 147 is the last
    // one accepted and 148 the first refused, so the cases pin the limit from both sides.
    std::vector<uint8_t> fragment(GetParam().prefix, 0x00);
    fragment.insert(fragment.end(), colourJpeg->begin(), colourJpeg->end());
    EncapsulatedDecode d(kBaselineSyntax, 37, 23, 3, 8);
    d.Run(Single(fragment));
    EXPECT_EQ(d.aborting, !GetParam().found);
    EXPECT_EQ(d.ctx.Status, GetParam().found ? TReadStatus::Done : TReadStatus::Corrupt);
    if (GetParam().found) {
        EXPECT_EQ(AsRGB(d.bitmap), colourRef->pixels);
    }
}

INSTANTIATE_TEST_SUITE_P(Prefixes, BaselineJPEGStart,
                         ::testing::Values(PrefixCase{0, true}, PrefixCase{1, true}, PrefixCase{147, true},
                                           PrefixCase{148, false}, PrefixCase{1000, false}),
                         [](const ::testing::TestParamInfo<PrefixCase>& p) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, so the name is built from the outcome and the prefix.
                             return (p.param.found ? "found_after_" : "not_found_after_")
                                 + std::to_string(p.param.prefix);
                         });

TEST_F(BaselineJPEG, FragmentWithoutJPEGSetsAborting)
{
    // No data at all, a start of image with nothing after it, and 300 bytes without a start of
    // image.
    for (const std::vector<uint8_t>& fragment :
         {std::vector<uint8_t>{}, std::vector<uint8_t>{0xFF, 0xD8}, std::vector<uint8_t>(300, 0xFF)}) {
        EncapsulatedDecode d(kBaselineSyntax, 37, 23, 3, 8);
        d.Run(Single(fragment));
        EXPECT_TRUE(d.aborting) << fragment.size();
        EXPECT_EQ(d.ctx.Status, TReadStatus::Corrupt) << fragment.size();
    }
}

TEST_F(BaselineJPEG, TruncatedJPEGSetsAbortingWithoutCrashing)
{
    // Every cut, the stream ending with the cut data.
    for (size_t cut = 0; cut < colourJpeg->size(); ++cut) {
        std::vector<uint8_t> value;
        // Built by hand instead of with Single: an empty offset table item, then the cut data and
        // no delimiter after it, so the reader meets the end of the stream itself.
        PutU16(value, 0xFFFE);
        PutU16(value, 0xE000);
        PutU32(value, 0);
        PutItem(value, std::vector<uint8_t>(colourJpeg->begin(), colourJpeg->begin() + static_cast<ptrdiff_t>(cut)));
        EncapsulatedDecode d(kBaselineSyntax, 37, 23, 3, 8);
        d.Run(value);
        // Only the end-of-image marker may be missing for a complete image.
        if (cut + 2 < colourJpeg->size()) {
            // For the last two cuts nothing is expected of the result, since all image data is
            // there; they only have to return.
            EXPECT_TRUE(d.aborting) << cut;
            EXPECT_EQ(d.ctx.Status, TReadStatus::Corrupt) << cut;
        }
    }
}

TEST_F(BaselineJPEG, TruncatedFragmentBeforeTheSequenceDelimiterSetsAborting)
{
    const std::vector<uint8_t> half(colourJpeg->begin(),
                                    colourJpeg->begin() + static_cast<ptrdiff_t>(colourJpeg->size() / 2));
    EncapsulatedDecode d(kBaselineSyntax, 37, 23, 3, 8);
    d.Run(Single(half));
    EXPECT_TRUE(d.aborting);
}

TEST_F(BaselineJPEG, CorruptJPEGSetsAbortingAndTheProcessGoesOn)
{
    const std::vector<uint8_t>& jpeg = *colourJpeg;
    // Garbage after the start of image: libjpeg's error must come back as a failed decode.
    std::vector<uint8_t> garbage = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x02, 0x12, 0x34};
    // The length 2 in the frame header counts just its own two bytes, which leaves no room for the
    // size and components.
    garbage.insert(garbage.end(), 64, 0x5A);
    {
        EncapsulatedDecode d(kBaselineSyntax, 37, 23, 3, 8);
        d.Run(Single(garbage));
        EXPECT_TRUE(d.aborting);
        EXPECT_EQ(d.ctx.Status, TReadStatus::Corrupt);
    }
    // Damage all through the data: whatever libjpeg makes of it, the sanitizer build sees no
    // access outside a buffer, and a failure is a flag, never an exit.
    for (size_t i = 2; i < jpeg.size(); i += 3) {
        // A fresh copy each time, so one byte is wrong per decode. Starting at 2 keeps the start
        // of image, and the XOR with a non-zero mask surely changes the byte. The result is not
        // checked because damaged scan data can still decode to a picture.
        std::vector<uint8_t> bad = jpeg;
        bad[i] = static_cast<uint8_t>(bad[i] ^ 0xA5);
        EncapsulatedDecode d(kBaselineSyntax, 37, 23, 3, 8);
        d.Run(Single(bad));
    }
}

TEST_F(BaselineJPEG, FrameSplitOverFragmentsIsJoined)
{
    const std::vector<uint8_t>& j = *colourJpeg;
    // The first cut falls within the JPEG's headers, the second just past its middle, so neither a
    // header segment nor the data may be taken to end with a fragment.
    const size_t a = 101, b = j.size() / 2 + 1;
    EncapsulatedValue v;
    v.fragments = {std::vector<uint8_t>(j.begin(), j.begin() + a), std::vector<uint8_t>(j.begin() + a, j.begin() + b),
                   std::vector<uint8_t>(j.begin() + b, j.end())};
    EncapsulatedDecode d(kBaselineSyntax, 37, 23, 3, 8);
    d.Run(v.Build());
    EXPECT_FALSE(d.aborting);
    EXPECT_EQ(AsRGB(d.bitmap), colourRef->pixels);
}

TEST_F(BaselineJPEG, SelectsTheFrameThroughTheOffsetTable)
{
    EncapsulatedValue v;
    v.fragments = {*greyJpeg, *colourJpeg};
    v.autoTable = true;
    EncapsulatedDecode d(kBaselineSyntax, 37, 23, 3, 8);
    d.ctx.Image.NumberOfFrames = 2;
    // The index counts from 0, so this asks for the second frame. The first is grey and of another
    // size, so picking the wrong one cannot pass.
    d.params.ImageIndex = 1;
    d.Run(v.Build());
    EXPECT_FALSE(d.aborting);
    EXPECT_EQ(AsRGB(d.bitmap), colourRef->pixels);
}

TEST_F(BaselineJPEG, JPEGSmallerThanTheDataSetStaysWithinItsBuffer)
{
    EncapsulatedDecode d(kBaselineSyntax, 300, 200, 1, 8);
    // MONOCHROME1 makes the grey mapping rewrite the buffer. It has to cover the JPEG's 41 * 19 =
    // 779 pixels, not the 60000 of the data set, which would run past the end.
    d.ctx.Image.PhotometricInterpretation = "MONOCHROME1";
    d.Run(Single(*greyJpeg));
    EXPECT_FALSE(d.aborting);
    ASSERT_EQ(d.bitmap.Width(), 41);
    ASSERT_EQ(d.bitmap.Height(), 19);
    EXPECT_EQ(d.ctx.Image.Columns, 300);
    EXPECT_EQ(d.ctx.Image.Rows, 200);
    std::vector<uint8_t> expected = greyRef->pixels;
    for (auto& v : expected)
        v = static_cast<uint8_t>(255 - v);
    EXPECT_EQ(AsRGB(d.bitmap), expected);
}

TEST_F(BaselineJPEG, JPEGLargerThanTheDataSetIsMappedWhole)
{
    // The opposite case: a mapping sized by the data set would invert 64 of the 779 pixels and
    // leave the rest as they were.
    EncapsulatedDecode d(kBaselineSyntax, 8, 8, 1, 8);
    d.ctx.Image.PhotometricInterpretation = "MONOCHROME1";
    d.Run(Single(*greyJpeg));
    EXPECT_FALSE(d.aborting);
    std::vector<uint8_t> expected = greyRef->pixels;
    for (auto& v : expected)
        v = static_cast<uint8_t>(255 - v);
    EXPECT_EQ(AsRGB(d.bitmap), expected);
    EXPECT_EQ(d.ctx.Image.Columns, 8);
}

TEST_F(BaselineJPEG, ComponentCountOtherThanTheDataSetsIsNotMapped)
{
    {
        // A colour JPEG in a grey data set: the colour buffer, no grey mapping over it.
        EncapsulatedDecode d(kBaselineSyntax, 37, 23, 1, 8);
        // Were the grey mapping applied by mistake, this would invert the samples and the
        // comparison would fail.
        d.ctx.Image.PhotometricInterpretation = "MONOCHROME1";
        d.Run(Single(*colourJpeg));
        EXPECT_FALSE(d.aborting);
        ASSERT_EQ(d.bitmap.PixelFormat(), TIEPixelFormat::ie24RGB);
        EXPECT_EQ(AsRGB(d.bitmap), colourRef->pixels);
    }
    {
        // A grey JPEG in a colour data set: kept as it is.
        EncapsulatedDecode d(kBaselineSyntax, 41, 19, 3, 8);
        d.Run(Single(*greyJpeg));
        EXPECT_FALSE(d.aborting);
        ASSERT_EQ(d.bitmap.PixelFormat(), TIEPixelFormat::ie8g);
        EXPECT_EQ(AsRGB(d.bitmap), greyRef->pixels);
    }
}

TEST_F(BaselineJPEG, ImageAboveTheAllocationLimitRaisesOutOfMemory)
{
    // The frame header claims 30000 x 30000 colour pixels (2.7 GB).
    std::vector<uint8_t> jpeg = *colourJpeg;
    // 0 can stand for "not found" because offset 0 holds the start of image.
    size_t sof = 0;
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            sof = i;
            break;
        }
    ASSERT_NE(sof, 0u);
    jpeg[sof + 5] = 0x75; // height 0x7530
    jpeg[sof + 6] = 0x30;
    jpeg[sof + 7] = 0x75; // width
    jpeg[sof + 8] = 0x30;
    EncapsulatedDecode d(kBaselineSyntax, 37, 23, 3, 8);
    // Unlike damaged data, which ends in the aborting flag, a failed allocation leaves Run as an
    // exception.
    EXPECT_THROW(d.Run(Single(jpeg)), EOutOfMemory);
}

TEST_F(BaselineJPEG, TooManyScansAreRefused)
{
    // A progressive JPEG whose last scan is repeated until there are more scans than allowed.
    std::vector<uint8_t> jpeg = EncodeJPEG(*colour, 90, true);
    size_t lastSos = 0;
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            lastSos = i;
    ASSERT_NE(lastSos, 0u);
    // The copy starts at the scan header and leaves out the end of image, which repeated puts back
    // once at the very end. Tables defined before the scan stay in force, so the copies need none
    // of their own.
    const std::vector<uint8_t> scan(jpeg.begin() + static_cast<ptrdiff_t>(lastSos), jpeg.end() - 2);
    auto repeated = [&](int times) {
        std::vector<uint8_t> v(jpeg.begin(), jpeg.end() - 2);
        for (int i = 0; i < times; ++i)
            v.insert(v.end(), scan.begin(), scan.end());
        v.push_back(0xFF);
        v.push_back(0xD9);
        return v;
    };
    {
        // A few repeats are decoded (libjpeg only warns about them).
        EncapsulatedDecode d(kBaselineSyntax, 37, 23, 3, 8);
        d.Run(Single(repeated(20)));
        EXPECT_FALSE(d.aborting);
    }
    {
        EncapsulatedDecode d(kBaselineSyntax, 37, 23, 3, 8);
        // The copies come on top of the scans the file already has, so this many repeats exceeds
        // the limit whatever that number is.
        d.Run(Single(repeated(TJPEGReader::kMaxScans)));
        EXPECT_TRUE(d.aborting);
    }
}

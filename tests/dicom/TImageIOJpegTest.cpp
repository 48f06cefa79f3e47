/*
 * Saves small pictures as JPEG through TImageIO, to a stream or a file, and checks the result in
 * two ways. The bytes are compared with what TJPEGWriter makes of the same bitmap, and the headers
 * are read back with ReadJpeg to see that each parameter arrived. Saving converts a grey bitmap in
 * place, so the comparisons encode the picture after the save.
 */
#include "JPEGInspect.h"

#include "Errors.h"
#include "TImageIO.h"
#include "TJPEGWriter.h"
#include "TMemoryStream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace calyxa;
using namespace calyxa::test;
namespace fs = std::filesystem;

namespace {

// Makes a gradient in which x and y both show. The largest picture used here, 45 x 33, peaks at 44
// * 4 + 32 = 208, so no value wraps.
void MakeGrey(TIEBitmap& b, int w, int h)
{
    b.Allocate(w, h, TIEPixelFormat::ie8g);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.Scanline(y)[x] = static_cast<uint8_t>(x * 4 + y);
}

} // namespace

// The default parameters give the saved file of the viewer; a grey picture is turned into 24-bit
// colour in place, and the file is what the JPEG writer makes of that picture.
TEST(TImageIOJpeg, DefaultsGiveTheSavedFile)
{
    TIEBitmap picture;
    MakeGrey(picture, 45, 33);
    TImageIO io(&picture);
    TMemoryStream out;
    io.SaveToStreamJpeg(out);

    EXPECT_EQ(picture.PixelFormat(), TIEPixelFormat::ie24RGB);
    // The first channel of pixel (5, 2), three bytes a pixel: 5 * 4 + 2 = 22, the grey value from
    // before the conversion.
    EXPECT_EQ(picture.Scanline(2)[3 * 5], 22);
    EXPECT_EQ(out.Data(), TJPEGWriter().Encode(picture));
    const JpegFacts f = ReadJpeg(out.Data(), true);
    ASSERT_TRUE(f.Ok);
    EXPECT_EQ(f.Components, 3);
    EXPECT_EQ(f.HSamp[0], 2);
    EXPECT_EQ(f.VSamp[0], 2);
    EXPECT_EQ(f.Quant, LibjpegQuantTables(80));
    EXPECT_EQ(f.DensityUnit, 1);
    EXPECT_EQ(f.XDensity, 300);
    EXPECT_EQ(f.YDensity, 300);
    EXPECT_FALSE(f.Progressive);
}

TEST(TImageIOJpeg, ParametersReachTheFile)
{
    TImageIO io;
    // The pixels are left unset, as this test looks only at the headers.
    io.IEBitmap()->Allocate(24, 16, TIEPixelFormat::ie24RGB);
    io.Params.JPEG_Quality = 50;
    io.Params.DpiX = 96;
    io.Params.DpiY = 72;
    io.Params.JPEG_CromaSubsampling = TIOJPEGCromaSubsampling::ioJPEG_MEDIUM;
    io.Params.JPEG_Progressive = true;
    TMemoryStream out;
    io.SaveToStreamJpeg(out);
    JpegFacts f = ReadJpeg(out.Data(), true);
    ASSERT_TRUE(f.Ok);
    EXPECT_EQ(f.Quant, LibjpegQuantTables(50));
    EXPECT_EQ(f.XDensity, 96);
    EXPECT_EQ(f.YDensity, 72);
    EXPECT_EQ(f.HSamp[0], 2);
    EXPECT_EQ(f.VSamp[0], 1);
    EXPECT_TRUE(f.Progressive);

    io.Params.JPEG_CromaSubsampling = TIOJPEGCromaSubsampling::ioJPEG_NONE;
    io.Params.JPEG_ColorSpace = TIOJPEGColorSpace::ioJPEG_GRAYLEV;
    // Emptied so that the second file is read alone; the other parameters carry over from the
    // first save.
    out.Clear();
    io.SaveToStreamJpeg(out);
    f = ReadJpeg(out.Data(), true);
    EXPECT_EQ(f.Components, 1);
}

TEST(TImageIOJpeg, SavesToFileAndReportsWhatCannotBeSaved)
{
    // The process id keeps runs at the same time apart, and the removal clears what an earlier run
    // with that id may have left.
    const fs::path dir = fs::temp_directory_path() / ("calyxa-imageio-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    TIEBitmap picture;
    MakeGrey(picture, 30, 30);
    TImageIO io(&picture);
    io.SaveToFileJpeg(dir / "scan.jpg");
    std::ifstream in(dir / "scan.jpg", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, TJPEGWriter().Encode(picture));

    try {
        // The parent folder does not exist, so opening fails with ENOENT, whose text must end the
        // message.
        io.SaveToFileJpeg(dir / "missing" / "scan.jpg");
        ADD_FAILURE() << "written";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create file \"" + (dir / "missing" / "scan.jpg").string() + "\". " + std::strerror(ENOENT));
    }

    // Two ways of having nothing to save: a bitmap never allocated, and no bitmap attached. The
    // first must also leave no file behind.
    TImageIO empty;
    EXPECT_THROW(empty.SaveToFileJpeg(dir / "empty.jpg"), EJPEGError);
    TImageIO detached(nullptr);
    TMemoryStream out;
    EXPECT_THROW(detached.SaveToStreamJpeg(out), EJPEGError);
    EXPECT_FALSE(fs::exists(dir / "empty.jpg"));
    fs::remove_all(dir);
}

/*
 * Reads DICOM images into the bitmap and Params, and writes that bitmap out as JPEG. Both loads
 * set a starting outcome, clear the old metadata, drop the alpha channel and run Parse; only when
 * it returns do they record the name and type and call OnUpdate. The parser reports through a
 * TProgressRec that points at Aborting and Status, so its changes show in the object at once.
 * ReadFacts relies on the tags the last load left in Params.
 */
#include "TImageIO.h"

#include "DicomReader.h"
#include "Errors.h"
#include "TFileStream.h"
#include "TJPEGWriter.h"

#include <new>
#include <system_error>

namespace calyxa {

TImageIO::TImageIO() : fBitmap(&fOwnBitmap) { }

TImageIO::TImageIO(TIEBitmap* attached) : fBitmap(attached) { }

void TImageIO::Parse(TStream& stream)
{
    TProgressRec progress{&Aborting, &Status};
    // The two memory handlers must stand before the general one, which would otherwise report an
    // oversized image as Corrupt. Each handler rethrows, so the caller still gets the exception.
    try {
        ParseDicomStream(stream, Params, fBitmap, progress, false);
    } catch (const EOutOfMemory&) {
        Status = TReadStatus::TooLarge;
        throw;
    } catch (const std::bad_alloc&) {
        Status = TReadStatus::TooLarge;
        throw;
    } catch (...) {
        Status = TReadStatus::Corrupt;
        throw;
    }
}

void TImageIO::LoadFromFileDICOM(const std::filesystem::path& fileName)
{
    // Set before anything can throw, so that a missing buffer or a failed open leaves the right
    // outcome behind; Aborting is cleared once the file is open.
    Aborting = true;
    Status = TReadStatus::CannotOpen;
    if (!fBitmap)
        return;
    // Cleared before the open, so a file that cannot be opened does not leave an earlier file's
    // tags to be taken for its own.
    Params.ResetInfo();
    TFileStream file(fileName, TFileStream::TMode::fmOpenRead); // raises "Cannot open file ..."
    Aborting = false;
    fBitmap->RemoveAlphaChannel();
    Parse(file);
    // Also reached when the parser set Aborting without throwing, so OnUpdate runs after such a
    // failed decode too.
    Params.FileName = fileName;
    Params.FileType = ioDICOM;
    if (OnUpdate)
        OnUpdate();
}

void TImageIO::LoadFromStreamDICOM(TStream& stream)
{
    Aborting = false;
    Status = TReadStatus::NotAnImage;
    if (!fBitmap)
        return;
    Params.ResetInfo();
    fBitmap->RemoveAlphaChannel();
    Parse(stream);
    // A stream has no name, and an earlier file's must not remain.
    Params.FileName.clear();
    Params.FileType = ioDICOM;
    if (OnUpdate)
        OnUpdate();
}

TReadFacts TImageIO::ReadFacts(const std::filesystem::path& fileName) const
{
    TReadFacts f;
    // The image attributes are set when the parse reaches the pixel data; a file that holds no
    // Rows and Columns of its own never got that far, and the values are an earlier file's.
    if (Params.DICOM_Tags.IndexOf(0x0028, 0x0010) >= 0 && Params.DICOM_Tags.IndexOf(0x0028, 0x0011) >= 0) {
        f.Width = Params.Width;
        f.Height = Params.Height;
        f.BitsStored = Params.BitsPerSample;
        f.SamplesPerPixel = Params.SamplesPerPixel;
    }
    const int ts = Params.DICOM_Tags.IndexOf(0x0002, 0x0010);
    if (ts >= 0) {
        f.TransferSyntaxUID = Params.DICOM_Tags.GetTagString(ts);
        // UIDs are padded to an even length with a NUL; left in place, it would make comparisons
        // with the plain UID fail.
        while (!f.TransferSyntaxUID.empty()
               && (f.TransferSyntaxUID.back() == '\0' || f.TransferSyntaxUID.back() == ' '))
            f.TransferSyntaxUID.pop_back();
    }
    // The error_code forms keep a file system error from throwing, so the facts gathered so far
    // are still returned.
    std::error_code ec;
    const auto state = std::filesystem::status(fileName, ec);
    f.FileGone = !std::filesystem::exists(state);
    if (std::filesystem::is_regular_file(state)) {
        const auto size = std::filesystem::file_size(fileName, ec);
        if (!ec)
            f.FileSize = static_cast<int64_t>(size);
    } else if (std::filesystem::is_directory(state)) {
        f.SystemReason = "it is a folder";
    }
    return f;
}

namespace {

TJPEGWriteSettings JpegSettings(const TIOParamsVals& p)
{
    TJPEGWriteSettings s;
    s.Quality = p.JPEG_Quality;
    // The switches have no default branch: a new enumerator needs a case here, or the writer's own
    // default stays in force.
    switch (p.JPEG_ColorSpace) {
    case TIOJPEGColorSpace::ioJPEG_GRAYLEV: s.ColorSpace = TJPEGWriteColorSpace::Grayscale; break;
    case TIOJPEGColorSpace::ioJPEG_RGB: s.ColorSpace = TJPEGWriteColorSpace::RGB; break;
    case TIOJPEGColorSpace::ioJPEG_YCbCr: s.ColorSpace = TJPEGWriteColorSpace::YCbCr; break;
    }
    switch (p.JPEG_DCTMethod) {
    case TIOJPEGDCTMethod::ioJPEG_IFAST: s.DCTMethod = TJPEGDCTMethod::IFast; break;
    case TIOJPEGDCTMethod::ioJPEG_FLOAT: s.DCTMethod = TJPEGDCTMethod::Float; break;
    case TIOJPEGDCTMethod::ioJPEG_ISLOW: s.DCTMethod = TJPEGDCTMethod::ISlow; break;
    }
    // Luminance sampling, chrominance always 1 x 1: HIGH 2 x 2 (4:2:0), MEDIUM 2 x 1 (4:2:2),
    // LOW and NONE 1 x 1 (4:4:4).
    switch (p.JPEG_CromaSubsampling) {
    case TIOJPEGCromaSubsampling::ioJPEG_HIGH:
        s.LumaSamplingH = 2;
        s.LumaSamplingV = 2;
        break;
    case TIOJPEGCromaSubsampling::ioJPEG_MEDIUM:
        s.LumaSamplingH = 2;
        s.LumaSamplingV = 1;
        break;
    case TIOJPEGCromaSubsampling::ioJPEG_LOW:
    case TIOJPEGCromaSubsampling::ioJPEG_NONE:
        s.LumaSamplingH = 1;
        s.LumaSamplingV = 1;
        break;
    }
    s.OptimizeHuffman = p.JPEG_OptimalHuffman;
    s.Smoothing = p.JPEG_Smooth;
    s.Progressive = p.JPEG_Progressive;
    // Unit 1 is dots per inch in the JFIF header.
    s.DensityUnit = 1;
    s.DensityX = p.DpiX;
    s.DensityY = p.DpiY;
    return s;
}

} // namespace

// The saved picture is 24-bit colour: the buffer itself is converted, as the view shows it.
void TImageIO::SaveToStreamJpeg(TStream& stream)
{
    if (!fBitmap)
        throw EJPEGError("Cannot write an empty image as JPEG");
    // The conversion outlasts the save, even when the write throws, and it also changes a bitmap
    // the caller attached.
    fBitmap->SetPixelFormat(TIEPixelFormat::ie24RGB);
    TJPEGWriter(JpegSettings(Params)).Write(*fBitmap, stream);
}

void TImageIO::SaveToFileJpeg(const std::filesystem::path& fileName)
{
    if (!fBitmap)
        throw EJPEGError("Cannot write an empty image as JPEG");
    fBitmap->SetPixelFormat(TIEPixelFormat::ie24RGB);
    TJPEGWriter(JpegSettings(Params)).WriteFile(*fBitmap, fileName);
}

} // namespace calyxa

/*
 * Resets and copies the parameter record field by field. The class deletes its copy operations, so
 * Assign is the way to copy a record, and a field added to the class needs its own line there.
 */
#include "TIOParamsVals.h"

namespace calyxa {

void TIOParamsVals::SetDefaultParams()
{
    // These values repeat the member initialisers in the header, so a default has to be changed in
    // both places.
    Width = Height = OriginalWidth = OriginalHeight = 0;
    BitsPerSample = 8;
    SamplesPerPixel = 3;
    ImageCount = 1;
    ImageIndex = 0;
    PreviewSize = 0;
    KeepStoredValues = false;
    DICOM_Tags.Clear();
    Grey = TGreyPipeline{};
    Geometry = TFrameGeometry{};
    FileName.clear();
    FileType = 0;
    // Unlike ResetInfo, this also discards the JPEG settings a caller has chosen.
    JPEG_Quality = 80;
    JPEG_ColorSpace = TIOJPEGColorSpace::ioJPEG_YCbCr;
    JPEG_DCTMethod = TIOJPEGDCTMethod::ioJPEG_ISLOW;
    JPEG_CromaSubsampling = TIOJPEGCromaSubsampling::ioJPEG_HIGH;
    JPEG_OptimalHuffman = false;
    JPEG_Smooth = 0;
    JPEG_Progressive = false;
    JPEG_Scale = TIOJPEGScale::ioJPEG_FULLSIZE;
    DpiX = DpiY = 300;
}

void TIOParamsVals::Assign(const TIOParamsVals& source)
{
    // Copying onto itself stops here, so the tag list's Assign is not handed its own object as the
    // source.
    if (&source == this)
        return;
    Width = source.Width;
    Height = source.Height;
    OriginalWidth = source.OriginalWidth;
    OriginalHeight = source.OriginalHeight;
    BitsPerSample = source.BitsPerSample;
    SamplesPerPixel = source.SamplesPerPixel;
    ImageCount = source.ImageCount;
    ImageIndex = source.ImageIndex;
    PreviewSize = source.PreviewSize;
    KeepStoredValues = source.KeepStoredValues;
    DICOM_Tags.Assign(source.DICOM_Tags);
    Grey = source.Grey;
    Geometry = source.Geometry;
    FramePlanes = source.FramePlanes;
    FileName = source.FileName;
    FileType = source.FileType;
    JPEG_Quality = source.JPEG_Quality;
    JPEG_ColorSpace = source.JPEG_ColorSpace;
    JPEG_DCTMethod = source.JPEG_DCTMethod;
    JPEG_CromaSubsampling = source.JPEG_CromaSubsampling;
    JPEG_OptimalHuffman = source.JPEG_OptimalHuffman;
    JPEG_Smooth = source.JPEG_Smooth;
    JPEG_Progressive = source.JPEG_Progressive;
    JPEG_Scale = source.JPEG_Scale;
    DpiX = source.DpiX;
    DpiY = source.DpiY;
}

} // namespace calyxa

// The attributes of the last image an image IO object read, and its JPEG writing settings.
#pragma once

#include "TFrameGeometry.h"
#include "TGreyPipeline.h"
#include "TIEDICOMTags.h"

#include <filesystem>
#include <vector>

namespace calyxa {

enum class TIOJPEGColorSpace { ioJPEG_GRAYLEV, ioJPEG_YCbCr, ioJPEG_RGB };
enum class TIOJPEGDCTMethod { ioJPEG_ISLOW, ioJPEG_IFAST, ioJPEG_FLOAT };
enum class TIOJPEGCromaSubsampling { ioJPEG_LOW, ioJPEG_MEDIUM, ioJPEG_HIGH, ioJPEG_NONE };
enum class TIOJPEGScale { ioJPEG_FULLSIZE, ioJPEG_HALF, ioJPEG_QUARTER, ioJPEG_EIGHTH };

// File type code of DICOM.
constexpr int ioDICOM = 28;

class TIOParamsVals {
public:
    TIOParamsVals() = default;
    TIOParamsVals(const TIOParamsVals&) = delete;
    TIOParamsVals& operator=(const TIOParamsVals&) = delete;

    // Empties the metadata lists (the tag list); the image values keep what they hold.
    void ResetInfo()
    {
        DICOM_Tags.Clear();
        Grey = TGreyPipeline{};
        Geometry = TFrameGeometry{};
        FramePlanes.clear();
    }
    // Back to the defaults of a new record.
    void SetDefaultParams();
    void Assign(const TIOParamsVals& source);

    int Width = 0;
    int Height = 0;
    int OriginalWidth = 0;
    int OriginalHeight = 0;
    int BitsPerSample = 8;
    int SamplesPerPixel = 3;
    int ImageCount = 1;
    int ImageIndex = 0;
    // Above 0: the caller shows the image no larger than PreviewSize x PreviewSize (a thumbnail).
    // A decoder that can decode at a reduced size (JPEG 2000's resolution levels) may then deliver
    // an image smaller than Width x Height, never smaller than their fit into that box.
    int PreviewSize = 0;
    // Grey samples come out as stored (no rescale, window, stretch or MONOCHROME1 inversion), for
    // a caller that maps them itself (the viewer's own window). Colour data is mapped as always.
    bool KeepStoredValues = false;
    TIEDICOMTags DICOM_Tags;
    // How the frame read draws its grey values (rescale or Modality LUT, windows or VOI LUT,
    // inversion): for a caller that maps stored values itself.
    TGreyPipeline Grey;
    // Where the frame read lies: its pixel spacing, slice thickness and orientation.
    TFrameGeometry Geometry;
    // An enhanced multi-frame image: the plane of each of its frames, as its functional groups give
    // them (empty when no frame gives a Plane Position).
    std::vector<TFramePlane> FramePlanes;
    std::filesystem::path FileName;
    int FileType = 0;

    // JPEG settings, used when writing and (scale, DCT method) when reading JPEG data.
    int JPEG_Quality = 80;
    TIOJPEGColorSpace JPEG_ColorSpace = TIOJPEGColorSpace::ioJPEG_YCbCr;
    TIOJPEGDCTMethod JPEG_DCTMethod = TIOJPEGDCTMethod::ioJPEG_ISLOW;
    TIOJPEGCromaSubsampling JPEG_CromaSubsampling = TIOJPEGCromaSubsampling::ioJPEG_HIGH;
    bool JPEG_OptimalHuffman = false;
    int JPEG_Smooth = 0;
    bool JPEG_Progressive = false;
    TIOJPEGScale JPEG_Scale = TIOJPEGScale::ioJPEG_FULLSIZE;
    int DpiX = 300;
    int DpiY = 300;
};

} // namespace calyxa

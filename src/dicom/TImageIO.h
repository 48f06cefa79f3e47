// The image IO object: reads DICOM files and streams into its image buffer and parameters.
#pragma once

#include "TIEBitmap.h"
#include "TIOParamsVals.h"
#include "TReadFacts.h"
#include "TStream.h"

#include <filesystem>
#include <functional>

namespace calyxa {

class TImageIO {
public:
    // Works on its own image buffer of the library's own storage.
    TImageIO();
    // Works on a buffer owned by the caller (nullptr: no buffer, nothing is read).
    explicit TImageIO(TIEBitmap* attached);
    TImageIO(const TImageIO&) = delete;
    TImageIO& operator=(const TImageIO&) = delete;

    // Reads a DICOM file into the buffer and parameters. A file that cannot be opened raises
    // EFOpenError and leaves Aborting true (status CannotOpen; so does a read without a buffer);
    // a failed decode shows in Aborting. An image above the allocation limit raises EOutOfMemory
    // (status TooLarge).
    void LoadFromFileDICOM(const std::filesystem::path& fileName);
    // The same from a stream, read from its current position.
    void LoadFromStreamDICOM(TStream& stream);

    TIEBitmap* IEBitmap() { return fBitmap; }
    TIOParamsVals Params;
    // True when the last read failed to decode.
    bool Aborting = false;
    // Why the last read ended as it did, set by every read (ReadStatusText gives the reason in
    // words). Aborting is true for CannotOpen, CutShort and Corrupt, false for the others. A read
    // ended by an exception sets TooLarge (out of memory) or Corrupt (anything else) and leaves
    // Aborting false (the parse did not fail to decode: it was stopped).
    TReadStatus Status = TReadStatus::NotAnImage;
    // What the last read learnt of fileName beside its status (the declared size, the transfer
    // syntax, the bytes the file holds, whether it is still there), for ReadStatusMessage.
    TReadFacts ReadFacts(const std::filesystem::path& fileName) const;

    // Called after every read that reached the buffer (the view repaints on it).
    std::function<void()> OnUpdate;

    // Write the buffer as a JPEG file with the JPEG settings of Params (JPEG_Quality,
    // JPEG_ColorSpace, JPEG_DCTMethod, JPEG_CromaSubsampling, JPEG_OptimalHuffman, JPEG_Smooth,
    // JPEG_Progressive, and DpiX x DpiY dots per inch). A buffer in another pixel format is
    // converted to ie24RGB in place first. An empty buffer, or none, raises EJPEGError.
    void SaveToStreamJpeg(TStream& stream);
    // The file is written beside the target and renamed over it; a file that cannot be made
    // raises EFCreateError ("Cannot create file "%s". %s"), leaving an existing one as it was.
    void SaveToFileJpeg(const std::filesystem::path& fileName);

private:
    // The parse into the buffer; the status of a read ended by an exception is set on its way out.
    void Parse(TStream& stream);

    TIEBitmap fOwnBitmap;
    TIEBitmap* fBitmap;
};

} // namespace calyxa

// Reads a JPEG image from a stream through libjpeg into an image buffer.
#pragma once

#include "TIEBitmap.h"
#include "TStream.h"

namespace calyxa {

// What a JPEG read learned about the image.
struct TJPEGInfo {
    int Width = 0;
    int Height = 0;
    int SamplesPerPixel = 0; // 1 grey, 3 colour
    int BitsPerSample = 8;
};

class TJPEGReader {
public:
    explicit TJPEGReader(TStream& stream) : fStream(stream) {}

    // The JPEG data must begin (FF D8 FF) within the first 150 bytes from the stream's position.
    // Decodes the whole image at full size with the accurate integer inverse DCT into bitmap,
    // allocated at the JPEG's own size: ie8g for one component, ie24RGB (blue, green, red in
    // memory) for three. info receives the size and sample layout. Returns false when no JPEG
    // start is found, when libjpeg reports an error, or when fewer rows than the image height
    // come out; the buffer then holds the rows decoded so far. libjpeg's warnings are silent.
    // A buffer above TIEBitmap::AllocationLimit() raises EOutOfMemory; exceptions of the stream
    // pass through. Reads through the stream only as far as libjpeg asks.
    bool Read(TIEBitmap& bitmap, TJPEGInfo& info);

    // How far the search for the start of the JPEG data looks.
    static constexpr int kStartSearchBytes = 150;
    // More scans than this (only a progressive JPEG has several) are refused: each scan can
    // cost a pass over the whole image.
    static constexpr int kMaxScans = 500;

private:
    TStream& fStream;
};

} // namespace calyxa

// Reads a JPEG image from a stream through libjpeg into an image buffer.
#pragma once

#include "JPEGColourTransform.h"
#include "TIEBitmap.h"
#include "TJPEGDCTMethod.h"
#include "TStream.h"

namespace calyxa {

// What a JPEG read learned about the image.
struct TJPEGInfo {
    int Width = 0;
    int Height = 0;
    int SamplesPerPixel = 0; // 1 grey, 3 colour
    int BitsPerSample = 8;
};

// The reduced sizes libjpeg decodes to directly: each side of the output is the image's side
// divided by the value, rounded up.
enum class TJPEGScale { Full = 1, Half = 2, Quarter = 4, Eighth = 8 };

// How a read decodes. The defaults decode at full size with the accurate integer inverse DCT,
// one grey component to ie8g.
struct TJPEGReadOptions {
    TJPEGScale Scale = TJPEGScale::Full;
    TJPEGDCTMethod DCTMethod = TJPEGDCTMethod::ISlow;
    // true: a one-component (grey) JPEG is decoded to ie24RGB too.
    bool Force24Bit = false;
    // What the container says a three-component image's samples are; with the stream's own marks
    // it decides the colour transform (DecideJPEGColourTransform).
    TJPEGColourLabel ColourLabel = TJPEGColourLabel::Unknown;
};

class TJPEGReader {
public:
    explicit TJPEGReader(TStream& stream, const TJPEGReadOptions& options = {}) : fStream(stream), fOptions(options) { }

    // The JPEG data must begin (FF D8 FF) within the first 150 bytes from the stream's position.
    // Decodes the whole image at the options' scale with their inverse DCT into bitmap,
    // allocated at the decoded size: ie8g for one component (unless Force24Bit), ie24RGB (blue,
    // green, red in memory) for three. info receives the decoded size and sample layout
    // (SamplesPerPixel is that of the bitmap: 3 for a grey JPEG read with Force24Bit). Returns false when no JPEG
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
    TJPEGReadOptions fOptions;
};

} // namespace calyxa

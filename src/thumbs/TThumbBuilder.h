// Makes the stored thumbnail of one file: reads it with its own image IO object, fits the picture
// into 255 x 255 pixels and keeps it as a JPEG file in memory. Plain C++: the viewer's worker
// thread and calyxa-cli use the same code.
#pragma once

#include "TImageIO.h"
#include "TReadFacts.h"
#include "TThumbData.h"

#include <exception>
#include <memory>
#include <string>

namespace calyxa {

// What became of one build.
struct TThumbBuildResult {
    bool Placeholder = false; // the record got the red 32 x 32 placeholder: the file could not be
                              // read, its decode failed, or its layout or compression is one the
                              // reader does not decode
    bool NoImage = false;     // the reader found no pixels to decode (no pixel data, or none
                              // of the kinds it knows) and flagged nothing: the thumbnail is black
    std::string Reason;       // why, when it did: the exception's message, or that the decode failed
    TReadFacts Facts;         // what the read found of the file (size, syntax, samples), for the
                              // words of its status; taken before the tag list is emptied
    std::exception_ptr Error; // the exception that failed the build; none when the reader flagged a
                              // failed decode (ThumbIO's Aborting then stays set until the next build)
};

class TThumbBuilder {
public:
    TThumbBuilder();
    TThumbBuilder(const TThumbBuilder&) = delete;
    TThumbBuilder& operator=(const TThumbBuilder&) = delete;

    // The image IO object the builds read with. Its JPEG settings keep their defaults (quality 80,
    // baseline 4:2:0, accurate integer DCT, standard Huffman tables): the stored thumbnails are
    // written with them. Used by one thread at a time.
    std::unique_ptr<TImageIO> ThumbIO;

    // The largest side of a stored thumbnail.
    static constexpr int kMaxSide = 255;
    // The side of the placeholder of a file that could not be read.
    static constexpr int kPlaceholderSide = 32;

    // Builds record r's thumbnail: ThumbWidth, ThumbHeight, IWidth, IHeight and Image, then sets
    // GotThumb true (release order) as the very last write. Never raises: a file that cannot be
    // read or decoded (a failed decode, or a layout the reader does not decode), or any failure
    // of the build (a file gone since the scan, an image over the
    // allocation limit, an encoder failure), gives the record the pure red 32 x 32 placeholder
    // with IWidth and IHeight 0, and the result says why. Should even the placeholder fail, the
    // record is finished without an image.
    TThumbBuildResult BuildThumbnail(TThumbData& r);

private:
    void StorePlaceholder(TThumbData& r);
};

} // namespace calyxa

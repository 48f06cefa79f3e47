// Why a read of an image ended the way it did: the outcome under the reader's Aborting flag.
#pragma once

#include <string_view>

namespace calyxa {

// A decoder that fails sets Aborting with CutShort or Corrupt; a file that cannot be opened leaves
// Aborting true with CannotOpen. NotAnImage and UnsupportedLayout leave Aborting false: the buffer
// has no new image from the data (for a compression without a decoder here, it holds the data's
// bytes taken as samples). TooLarge comes with EOutOfMemory: the image (or a value of the file)
// is above what a buffer may take.
enum class TReadStatus {
    Done,              // the image is decoded
    NotAnImage,        // no pixel data in the data set (or nothing to read into)
    UnsupportedLayout, // pixel data in a layout or compression the reader does not decode
    CutShort,          // the data ends before the part of the image the decoder needs
    Corrupt,           // the decoder met data it cannot decode
    TooLarge,          // refused: more memory than a buffer may take
    CannotOpen,        // the file could not be opened
};

// A short English reason, for messages such as "<file>: <reason>": "done", "no image in the file",
// "a layout the reader does not decode", "data cut short", "the decode failed", "too large",
// "cannot be opened".
std::string_view ReadStatusText(TReadStatus status);

} // namespace calyxa

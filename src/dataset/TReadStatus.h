// Why a read ended the way it did: the one outcome of the data set's reading, the decoders and the
// reader, under the reader's Aborting flag. A plain enum, the lowest type of the reader: the words a
// user reads for each outcome are TReadFacts.h's.
#pragma once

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

// The outcomes a caller sees as Aborting: the decode failed (CutShort, Corrupt) or the file could
// not be opened (CannotOpen).
constexpr bool IsAborting(TReadStatus status)
{
    return status == TReadStatus::CutShort || status == TReadStatus::Corrupt || status == TReadStatus::CannotOpen;
}

} // namespace calyxa

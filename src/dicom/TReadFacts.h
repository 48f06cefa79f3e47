// The words a user reads for the outcome of a read, and what is known of the file beside it. Every
// program of the project (the viewer's messages, calyxa-cli's reasons) takes its words from here, so
// one outcome reads the same everywhere.
#pragma once

#include "TReadStatus.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace calyxa {

// What is known of the file beside the status, for a message that says more than the status alone.
// Every field is optional: zero, empty or -1 where unknown.
struct TReadFacts {
    int Width = 0; // the image size the file declares
    int Height = 0;
    int BitsStored = 0;
    int SamplesPerPixel = 0;
    int64_t FileSize = -1;         // bytes the file holds; -1 when unknown
    bool FileGone = false;         // the file is no longer where it was read from
    std::string TransferSyntaxUID; // as the file gives it
    std::string SystemReason;      // the system's words, for a file that cannot be opened
};

// The outcome in a sentence, the same for every file: "The file holds no image", ...
std::string_view ReadStatusText(TReadStatus status);

// The outcome in a sentence that uses what is known of the file: the declared size against the bytes
// held ("The file declares an image of 65535 x 65535 pixels, but holds only 392 bytes: it is
// damaged"), the compression without a decoder ("This file uses JPEG 2000, which this version
// cannot show"), a file gone since ("The file can no longer be read: it was moved or deleted").
// Falls back on ReadStatusText where the facts say nothing more.
std::string ReadStatusMessage(TReadStatus status, const TReadFacts& facts);

} // namespace calyxa

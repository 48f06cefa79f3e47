// Where the Pixel Data element's value is read from, and how the data set encodes it: the
// transfer syntax and byte order the file meta information gave (PS3.5 10), and the element's
// length.
#pragma once

#include "TStream.h"

#include <cstdint>
#include <string>

namespace calyxa {

struct TPixelDataSource {
    TStream* Stream = nullptr; // every read of the parser and the decoders goes through it
    int64_t StreamSize = 0;
    bool LittleEndian = true;
    std::string TransferSyntax;
    int64_t PixelDataLength = -1; // the Pixel Data element's length; -1 when undefined or unknown
};

} // namespace calyxa

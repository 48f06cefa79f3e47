// How a codec's decode of one frame ended: the one channel through which a codec reports. Running
// out of memory is the one outcome that is not a value here: the codec raises EOutOfMemory (or
// std::bad_alloc escapes it), and the reader turns it into its TooLarge outcome.
#pragma once

#include <cstdint>

namespace calyxa {

enum class TCodecStatus : uint8_t {
    Done,              // the frame is decoded into the codec's output
    UnsupportedLayout, // a layout or coding the codec does not decode (not a fault of the data)
    CutShort,          // the data ends before the part of the frame the codec needs
    Corrupt,           // the codec met data it cannot decode, or a frame other than the one described
};

} // namespace calyxa

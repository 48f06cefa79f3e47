// The decoder of each transfer syntax's pixel data. This table is the one place that chooses a
// decoder: a new decoder is one row (or one entry of a row); a codec library's row points into the
// codec registry, which holds the codec of the UID. The syntaxes themselves (their byte order and
// VR) are the data set's table (TransferSyntax.h).
#pragma once

#include "TImageRead.h"
#include "TStream.h"

#include <cstdint>
#include <string_view>

namespace calyxa {

// The decoder of a transfer syntax's pixel data, by the way it takes a frame's data. Exactly one
// entry is set for a syntax with a decoder; none for a compression the reader does not decode.
struct TPixelDecoder {
    // Reads from the stream's position: the frame's first byte (native samples).
    void (*Value)(TImageRead& ctx) = nullptr;
    // Takes the frame's compressed bytes whole, in one buffer: the codec the codec registry
    // (CodecRegistry.h) names for the syntax's UID (RLE, the JPEG family, JPEG 2000, HTJ2K,
    // JPEG-LS, JPEG XL).
    bool Codec = false;

    bool Exists() const { return Value || Codec; }
};

// The decoder of the pixel data under uid: the native one for a UID the reader does not know; an
// empty one (Exists() false) for a known compression without a decoder here.
TPixelDecoder PixelDecoderOf(std::string_view uid);

} // namespace calyxa

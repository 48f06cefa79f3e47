// The transfer syntaxes the reader knows: their UIDs, what each says about the data set (byte
// order, explicit VR) and which decoder reads its pixel data. This table is the one place that
// chooses a decoder: a new decoder is one row (or one entry of a row).
#pragma once

#include "TDICOMContext.h"
#include "TStream.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace calyxa {

// The decoder of a transfer syntax's pixel data, by the way it takes a frame's data. Exactly one
// entry is set for a syntax with a decoder; none for a compression the reader does not decode.
struct TPixelDecoder {
    // Reads from the stream's position: the frame's first byte (native samples).
    void (*Value)(TDICOMContext& ctx) = nullptr;
    // Reads within the first fragment of the frame, of the given length, seeking inside it (RLE).
    void (*Fragment)(TDICOMContext& ctx, int64_t fragmentLength) = nullptr;
    // Reads forward from the first fragment's first byte, the frame's further fragments joined on,
    // until its own data ends (the JPEG decoders that find the end of the image themselves).
    void (*Fragments)(TDICOMContext& ctx, TStream& data) = nullptr;
    // Takes the frame's compressed bytes whole, in one buffer (the codec libraries that decode
    // from memory: JPEG 2000, JPEG-LS, JPEG XL).
    void (*Frame)(TDICOMContext& ctx, std::span<const uint8_t> frame) = nullptr;

    bool Exists() const { return Value || Fragment || Fragments || Frame; }
};

struct TTransferSyntax {
    std::string_view UID;
    std::string_view Name;
    bool LittleEndian;
    bool ExplicitVR;
    bool Deflated; // the data set after the file meta information is one raw deflate stream
    TPixelDecoder Decoder;
};

// Every known transfer syntax, one row each.
std::span<const TTransferSyntax> TransferSyntaxes();

// The row whose UID is exactly uid (as the data set gives it, without the padding NUL); nullptr
// for a UID the reader does not know.
const TTransferSyntax* FindTransferSyntax(std::string_view uid);

// The decoder of the pixel data under uid: the native one for a UID the reader does not know; an
// empty one (Exists() false) for a compression without a decoder here.
TPixelDecoder PixelDecoderOf(std::string_view uid);

} // namespace calyxa

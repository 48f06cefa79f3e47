// The transfer syntaxes the reader knows: their UIDs and what each says about the data set (byte
// order, explicit VR) and about the pixel data (how it is encoded, and whether there is a decoder
// for it here).
#pragma once

#include <span>
#include <string_view>

namespace calyxa {

enum class TPixelEncoding {
    Native,       // uncompressed samples
    RLE,          // encapsulated, RLE Lossless
    BaselineJPEG, // encapsulated, JPEG baseline (process 1)
    LosslessJPEG, // encapsulated, JPEG lossless (process 14, any selection value or SV1)
    ExtendedJPEG, // encapsulated, JPEG extended (processes 2 and 4: 8 or 12 bits)
    NoDecoder,    // encapsulated in a compression the reader does not decode
};

struct TTransferSyntax {
    std::string_view UID;
    std::string_view Name;
    bool LittleEndian;
    bool ExplicitVR;
    TPixelEncoding Encoding;
};

// Every known transfer syntax, one row each.
std::span<const TTransferSyntax> TransferSyntaxes();

// The row whose UID is exactly uid (as the data set gives it, without the padding NUL); nullptr
// for a UID the reader does not know.
const TTransferSyntax* FindTransferSyntax(std::string_view uid);

// The encoding of the pixel data under uid: Native for an unknown UID.
TPixelEncoding PixelEncodingOf(std::string_view uid);

} // namespace calyxa

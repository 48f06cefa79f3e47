// The transfer syntaxes the reader knows: their UIDs, their names and what each says about the
// data set's encoding (byte order, explicit VR, deflate; PS3.5 10 and Annex A). Which decoder reads
// a syntax's pixel data is the reader's business (TPixelDecoder.h), not the data set's.
#pragma once

#include <span>
#include <string_view>

namespace calyxa {

struct TTransferSyntax {
    std::string_view UID;
    std::string_view Name;
    bool LittleEndian;
    bool ExplicitVR;
    bool Deflated; // the data set after the file meta information is one raw deflate stream (PS3.5 A.5)
};

// Every known transfer syntax, one row each.
std::span<const TTransferSyntax> TransferSyntaxes();

// The row whose UID is exactly uid (as the data set gives it, without the padding NUL); nullptr
// for a UID the reader does not know.
const TTransferSyntax* FindTransferSyntax(std::string_view uid);

} // namespace calyxa

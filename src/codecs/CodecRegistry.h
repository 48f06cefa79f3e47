// The codecs of the reader, one row for each transfer syntax whose frames a codec library decodes.
// The reader finds a frame's codec here by the transfer syntax UID; a new codec is a folder of its
// own under src/codecs and a row here.
#pragma once

#include "TFrameCodec.h"

#include <span>
#include <string_view>

namespace calyxa {

struct TCodecRow {
    std::string_view TransferSyntaxUID;
    TFrameCodec Codec;
};

// Every row, one a transfer syntax.
std::span<const TCodecRow> CodecRows();

// The codec of the transfer syntax uid (exactly as the data set gives it, without the padding
// NUL); nullptr when no codec here decodes it.
const TFrameCodec* FindFrameCodec(std::string_view uid);

} // namespace calyxa

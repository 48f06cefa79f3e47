// The one interface of a codec: the encoded bytes of one frame (its fragments joined) and the
// frame's description in; the decoded samples and a status out.
#pragma once

#include "TCodecStatus.h"
#include "TDecodedFrame.h"
#include "TFrameDescription.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace calyxa {

// Decodes frame into out. The codec sets out's layout and calls out.Allocate(), which points
// out.Samples at the memory out.Lender lends for that layout (the image buffer) or at memory of
// out's own, neither zero-filled. On Done, out holds the samples (its own size, components,
// precision and signedness, which the reader takes in place of the description's), every byte
// written, a frame that ends early included; on any other status out holds nothing the reader uses. Raises EOutOfMemory for a frame whose decode would pass the image
// buffer's allocation limit; no other exception leaves a codec.
using TDecodeFrameFunction = TCodecStatus (*)(std::span<const uint8_t> frame, const TFrameDescription& description,
                                              TDecodedFrame& out);

struct TFrameCodec {
    std::string_view Name; // the coding, as a message names it ("JPEG 2000")
    TDecodeFrameFunction Decode = nullptr;
};

} // namespace calyxa

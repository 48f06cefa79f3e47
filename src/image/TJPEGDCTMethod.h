// The discrete cosine transforms libjpeg offers, for encoding and for decoding.
#pragma once

namespace calyxa {

enum class TJPEGDCTMethod {
    ISlow, // accurate integer DCT
    IFast, // fast, less accurate integer DCT
    Float, // floating-point DCT
};

} // namespace calyxa

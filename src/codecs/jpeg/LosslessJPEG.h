// Decoder of lossless JPEG (ITU-T T.81 process 14, Huffman coded, frame marker SOF3)
// into 8-bit or 16-bit sample buffers.
#pragma once

#include "TCodecStatus.h"
#include "TStream.h"

#include <cstdint>
#include <span>
#include <vector>

namespace calyxa {

// What the caller expects the frame to be. When given, a frame of another width (X),
// height (Y) or component count (Nf) is refused.
struct TLosslessFrameShape {
    int Width = 0;
    int Height = 0;
    int Components = 0;
};

// Reads count bytes from the stream (at the first byte of the JPEG data) and decodes the image
// into out8 (precision 8) or out16 (any other precision): samples row by row from the top,
// components interleaved, nothing between rows. Returns
//   Done               the image is decoded (or the frame has no samples);
//   UnsupportedLayout  the frame is not lossless (no SOF3 before the scan): nothing is written;
//   CutShort           fewer than 32 bytes (nothing is read), or the data ends inside the header
//                      (a marker segment running past it, no SOS);
//   Corrupt            a bad header (no FF where a marker begins, a segment length below 2, a
//                      table with more than 17 codes or a symbol above 16, no table for the
//                      components, a precision outside 2..16 or a point transform not below it), or
//                      a frame that does not fit the buffer it needs (or does not match `expected`).
// Never writes outside the spans; an empty span is "no buffer", and nothing is written unless the
// result is Done.
//
// Precision 8 with three components decodes three components, component k with the k-th table of
// the last DHT segment (all with the first when it holds fewer); any other frame decodes every row
// as one sequence of samples with the first table. Restart intervals count pixels (samples in the
// one-sequence case) and need not be whole rows. Entropy-coded data that ends early decodes as if
// zero bits followed: every sample is written, the same way each time.
TCodecStatus DecodeLosslessJPEG(TStream& stream, std::span<uint16_t> out16, std::span<uint8_t> out8, int64_t count,
                                const TLosslessFrameShape* expected = nullptr);

// The same on bytes already in memory, which are read, never changed.
TCodecStatus DecodeLosslessJPEGBuffer(std::span<const uint8_t> data, std::span<uint16_t> out16, std::span<uint8_t> out8,
                                      const TLosslessFrameShape* expected = nullptr);

} // namespace calyxa

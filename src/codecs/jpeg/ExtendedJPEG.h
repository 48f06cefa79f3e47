// Decoder of 12-bit sequential DCT JPEG (ITU-T T.81 extended process 4, Huffman coded, frame
// markers SOF0/SOF1): the lossy JPEG of DICOM's "JPEG Extended (Process 2 & 4)" transfer syntax
// at 12 bits, which libjpeg-turbo as shipped does not decode.
#pragma once

#include "TCodecStatus.h"

#include <cstdint>
#include <span>

namespace calyxa {

// What the caller expects the frame to be: a frame of another width, height or component count is
// refused (Corrupt).
struct TExtendedJPEGShape {
    int Width = 0;
    int Height = 0;
    int Components = 0;
};

// The sample precision of the first frame header of a JPEG stream (the byte after the length of
// the first SOFn segment), or 0 when the data holds no frame header before its first scan.
int JPEGFramePrecision(std::span<const uint8_t> data);

// Decodes the 12-bit JPEG in data (the whole stream from its start-of-image marker) into out:
// width x height x components samples of 0..4095, rows from the top, the components of a pixel
// next to each other, nothing between rows. Three components coded as YCbCr (the libjpeg rule: a
// JFIF or Adobe marker says so, or component identifiers other than 'R','G','B') come out as red,
// green, blue; sub-sampled components are brought to full size as libjpeg does by default
// (triangle filter for 2:1 horizontal and 2:1 x 2:1, replication otherwise). data is read,
// never changed.
// Returns
//   Done               the image is decoded;
//   UnsupportedLayout  not a sequential Huffman DCT frame of precision 12 (progressive, lossless,
//                      arithmetic coded, 8-bit, 2 or 4 components, fractional sampling ratios):
//                      nothing is written;
//   CutShort           the data ends inside the header, or the entropy-coded data ends before the
//                      last block (out then holds the image decoded as if zero bits followed);
//   Corrupt            a bad header (no marker where one belongs, a segment length that does not
//                      fit, a Huffman table that overflows or has more than 256 codes, a missing
//                      table, sampling factors outside 1..4, a scan naming an unknown component),
//                      a frame that does not match `expected` or `out`, or entropy-coded data with
//                      an invalid code (out holds the image decoded around it).
// Never writes outside out. Holds no state between calls.
TCodecStatus DecodeExtendedJPEG12(std::span<const uint8_t> data, std::span<uint16_t> out,
                                  const TExtendedJPEGShape& expected);

} // namespace calyxa

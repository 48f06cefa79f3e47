// The one place that calls OpenJPH: a checked HTJ2K codestream decoded into a buffer. It runs in a
// process that may die of it (the helper process, or a forked child): OpenJPH 0.9 aborts on some
// hostile codestreams and writes past a buffer on others.
#pragma once

#include "THTJ2KJob.h"

#include <cstdint>
#include <span>

namespace calyxa {

// Decodes codestream into output: the width and height decoded (two native 32-bit words), then
// the samples interleaved by pixel, one byte each up to 8 bits, else a 16-bit little-endian word
// (a signed sample in two's complement of its precision, not widened). Returns the bytes of
// output used, or -1 when OpenJPH refuses the codestream or it contradicts the job.
int64_t DecodeWithOpenJPH(std::span<const uint8_t> codestream, const THTJ2KJob& job, std::span<uint8_t> output);

} // namespace calyxa

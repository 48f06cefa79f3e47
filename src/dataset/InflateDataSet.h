// The data set of a deflated transfer syntax: one deflate stream (RFC 1951, no zlib header) after
// the file meta information (PS3.5 A.5).
#pragma once

#include "TReadStatus.h"
#include "TStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace calyxa {

// Inflates everything from the stream's position to its end into out: a raw deflate stream as
// the standard has it (or one in a zlib wrapper, as some writers make it). Returns Done, CutShort
// (the stream ends before the deflate data does) or Corrupt (data zlib refuses); out then holds
// what came before. Raises EOutOfMemory (the reader reports TooLarge) as soon as the inflated data
// would pass `limit` bytes: a deflate bomb stops there, not at the end of memory.
TReadStatus InflateDataSet(TStream& in, std::vector<uint8_t>& out, size_t limit);

} // namespace calyxa

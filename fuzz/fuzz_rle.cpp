// The RLE path: frame location through the basic offset table, the segment offsets of the RLE
// header, the PackBits runs of 8-bit, 16-bit and colour planes, and the value mapping after them.
#include "PixelDataHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    calyxa::fuzz::RunPixelData(data, size, "1.2.840.10008.1.2.5");
    return 0;
}

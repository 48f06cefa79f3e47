// The JPEG XL path: libjxl's decode with every allocation counted against the limit, the bit depth
// brought back from 16 bits, samples mapped as native ones.
#include "PixelDataHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    calyxa::fuzz::RunPixelData(data, size, "1.2.840.10008.1.2.4.110");
    return 0;
}

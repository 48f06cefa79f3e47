// The JPEG-LS path: CharLS's header and scan decoding behind our frame-size check and end-of-image
// guard, planes interleaved, samples mapped as native ones.
#include "PixelDataHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    calyxa::fuzz::RunPixelData(data, size, "1.2.840.10008.1.2.4.80");
    return 0;
}

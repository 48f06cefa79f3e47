// The extended JPEG path: frame location, fragments joined into one stream, the 12-bit decoder (or
// libjpeg for an 8-bit frame), the value mapping of grey and the 12-to-8-bit colour conversion, into
// a buffer the data set sizes and the frame must match.
#include "PixelDataHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    calyxa::fuzz::RunPixelData(data, size, "1.2.840.10008.1.2.4.51");
    return 0;
}

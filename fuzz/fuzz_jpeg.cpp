// The baseline JPEG path: frame location, fragments joined into one stream, libjpeg through the
// JPEG reader, and the grey mapping over a buffer whose size the JPEG (not the data set) decides.
#include "PixelDataHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    calyxa::fuzz::RunPixelData(data, size, "1.2.840.10008.1.2.4.50");
    return 0;
}

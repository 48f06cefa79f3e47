// The HTJ2K path: the main-header and tile-part checks before OpenJPH, OpenJPH's decode (at full
// size, or at the reduced resolution of a 32-pixel thumbnail when the input's last byte is odd),
// the frame gathered over fragments and offset table, the samples mapped as native ones.
#include "PixelDataHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int preview = size > 0 && (data[size - 1] & 1) ? 32 : 0;
    calyxa::fuzz::RunPixelData(data, size, "1.2.840.10008.1.2.4.201", preview);
    return 0;
}

// The whole load of a DICOM file from memory: parse, tag list, frame location and every decoder,
// into an image buffer of the library's own storage, as the thumbnail worker reads a file.
#include "FuzzSupport.h"
#include "TImageIO.h"
#include "TMemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <span>

using namespace calyxa;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::LowerAllocationLimit();
    TImageIO io;
    // The second frame: reaches into the basic offset table (clamped to the last frame there is).
    io.Params.ImageIndex = 1;
    const bool returned = fuzz::Outcome([&] {
        TMemoryStream stream(std::span<const uint8_t>(data, size)); // a copy: our own storage
        io.LoadFromStreamDICOM(stream);
    });
    if (returned)
        fuzz::CheckStatus(io.Aborting, io.Status);
    fuzz::CheckTags(io.Params.DICOM_Tags);
    fuzz::TouchImage(*io.IEBitmap());
    return 0;
}

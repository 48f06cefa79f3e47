// The thumbnail of any file, as the viewer's worker makes it, and its display bitmap at any size:
// the first two bytes of the input choose the display size (1 to 512), the rest is the file. The
// file lives in memory (a memfd) and is read through its /proc path, as the worker reads a path.
// Every outcome is defined: the build never raises, the record is always finished, and a stored
// thumbnail is a JPEG of at most 255 x 255 pixels that decodes at every display size.
#include "FuzzSupport.h"
#include "TDisplayBitmap.h"
#include "TThumbBuilder.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

using namespace calyxa;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    fuzz::LowerAllocationLimit();
    const int s = 1 + ((data[0] | data[1] << 8) % 512);
    data += 2;
    size -= 2;

    static const int fd = ::memfd_create("fuzz-thumbnail", 0);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        __builtin_trap();
    static TThumbBuilder builder; // reused, as the worker reuses it
    TThumbData r;
    r.Name = "/proc/self/fd/" + std::to_string(fd);
    builder.BuildThumbnail(r); // raises nothing

    const int tw = r.ThumbWidth.load();
    const int th = r.ThumbHeight.load();
    if (!r.GotThumb.load() || tw < 1 || th < 1 || tw > 255 || th > 255)
        __builtin_trap();
    if (!r.Image)
        return 0; // (only when not even the placeholder could be made)
    TJPEGReadOptions options;
    options.DCTMethod = TJPEGDCTMethod::IFast;
    TIEBitmap shown;
    fuzz::Outcome([&] {
        if (!TDisplayBitmap::Make(*r.Image, tw, th, s, options, shown))
            __builtin_trap(); // a stored thumbnail always decodes
    });
    if (shown.Width() > s || shown.Height() > s)
        __builtin_trap();
    fuzz::TouchImage(shown);
    return 0;
}

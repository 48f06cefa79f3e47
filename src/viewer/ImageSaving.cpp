/*
 * Names a JPEG file after its source and frame and writes the picture there; the save takes its
 * path from SaveTarget, so both agree.
 */
#include "ImageSaving.h"

#include "TImageIO.h"
#include "TJPEGFileName.h"

#include <system_error>

namespace calyxa {

namespace fs = std::filesystem;

std::string JpegFileName(const fs::path& source, int frame)
{
    std::string name = TJPEGFileName::For(source).native();
    // The length test keeps the subtraction below from wrapping round.
    if (frame <= 0 || name.size() < 4)
        return name;
    const size_t stem = name.size() - 4; // before ".jpg"
    return name.substr(0, stem) + '-' + std::to_string(frame + 1) + name.substr(stem);
}

fs::path SaveTarget(const fs::path& folder, const fs::path& source, int frame)
{
    return fs::path(folder.native() + JpegFileName(source, frame));
}

bool SaveJpegInto(TImageIO& io, const fs::path& folder, const fs::path& source, int frame)
{
    // Tested before the folder is made, so an empty picture leaves no new folder behind.
    if (!io.IEBitmap() || io.IEBitmap()->IsEmpty())
        return false;
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        fs::create_directory(folder, ec); // a failure shows as "Cannot create file" below
    io.SaveToFileJpeg(SaveTarget(folder, source, frame));
    return true;
}

} // namespace calyxa

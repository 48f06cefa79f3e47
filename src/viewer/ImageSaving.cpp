#include "ImageSaving.h"

#include "TImageIO.h"
#include "TJPEGFileName.h"

#include <system_error>

namespace calyxa {

namespace fs = std::filesystem;

std::string JpegFileName(const fs::path& source)
{
    return TJPEGFileName::For(source).native();
}

fs::path SaveTarget(const fs::path& folder, const fs::path& source)
{
    return fs::path(folder.native() + JpegFileName(source));
}

bool SaveJpegInto(TImageIO& io, const fs::path& folder, const fs::path& source)
{
    if (!io.IEBitmap() || io.IEBitmap()->IsEmpty())
        return false;
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        fs::create_directory(folder, ec); // a failure shows as "Cannot create file" below
    io.SaveToFileJpeg(SaveTarget(folder, source));
    return true;
}

} // namespace calyxa

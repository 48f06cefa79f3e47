/*
 * Works on the path's text alone, so the source need not exist.
 */
#include "TJPEGFileName.h"

#include <string>

namespace calyxa {

std::filesystem::path TJPEGFileName::For(const std::filesystem::path& source)
{
    const std::string& path = source.native();
    // For "a/", slash + 1 equals the length, which substr accepts, giving an empty name.
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty())
        return {};
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return std::filesystem::path(name + ".jpg");
}

} // namespace calyxa

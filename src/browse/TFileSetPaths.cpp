/*
 * Turns the components of a file ID into the path of a regular file below one root, or an empty
 * path. Resolve checks all components first, has Folder walk those before the last, then looks the
 * last one up with Child. What Folder finds, good or bad, stays in fFolders for the object's life,
 * so later changes to a folder are not noticed. A root that cannot be resolved makes every lookup
 * come back empty.
 */
#include "TFileSetPaths.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>
#include <system_error>

namespace calyxa {

namespace fs = std::filesystem;

TFileSetPaths::TFileSetPaths(fs::path root) : fRoot(std::move(root))
{
    std::error_code ec;
    const fs::path real = fs::canonical(fRoot, ec);
    if (!ec)
        fRealRoot = real.native();
}

bool TFileSetPaths::SafeComponent(const std::string& part)
{
    return !part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos
        && part.find('\0') == std::string::npos;
}

fs::path TFileSetPaths::Child(const fs::path& folder, const std::string& part)
{
    fs::path next = folder / part;
    struct stat st { };
    // lstat lets a dangling link count as found. When neither spelling exists the lower-case path
    // is returned, and the callers' own stat rejects it.
    if (::lstat(next.c_str(), &st) != 0) {
        std::string lower = part;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        next = folder / lower;
    }
    return next;
}

bool TFileSetPaths::InsideRoot(const fs::path& path) const
{
    if (fRealRoot.empty())
        return false;
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    if (ec)
        return false;
    const std::string& r = fRealRoot;
    const std::string& p = real.native();
    if (p == r)
        return true;
    // The byte after the prefix must be "/": with root /cd, /cd/a passes and /cd2/a does not.
    return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && (r == "/" || p[r.size()] == '/');
}

const TFileSetPaths::TFolder& TFileSetPaths::Folder(const std::vector<std::string>& fileID)
{
    std::string key;
    // {"A", "B", "IM1"} gives the key "A\B\"; a file directly in the root gives the empty key.
    for (size_t i = 0; i + 1 < fileID.size(); ++i)
        key.append(fileID[i]).push_back('\\');
    const auto [it, added] = fFolders.try_emplace(key);
    if (added) {
        fs::path path = fRoot;
        for (size_t i = 0; i + 1 < fileID.size(); ++i)
            path = Child(path, fileID[i]);
        struct stat st { };
        it->second.Inside = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && InsideRoot(path);
        it->second.Path = std::move(path);
    }
    return it->second;
}

fs::path TFileSetPaths::Resolve(const std::vector<std::string>& fileID)
{
    if (fileID.empty() || !std::all_of(fileID.begin(), fileID.end(), SafeComponent))
        return {};
    const TFolder& folder = Folder(fileID);
    if (!folder.Inside)
        return {};
    fs::path path = Child(folder.Path, fileID.back());
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    if (S_ISLNK(st.st_mode)) {
        // A link may lead out of the file-set.
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !InsideRoot(path))
            return {};
    } else if (!S_ISREG(st.st_mode)) {
        return {};
    }
    return path;
}

} // namespace calyxa

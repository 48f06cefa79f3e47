// The files a DICOMDIR's Referenced File IDs name below the file-set's root: each component as
// written, else in lower case (a CD mounted with lower-case names); nothing that is not a regular
// file, and nothing a link leads to outside the root. The folders are resolved once each (a
// file-set holds thousands of files in a few folders), so that a file costs one lstat.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace calyxa {

class TFileSetPaths {
public:
    explicit TFileSetPaths(std::filesystem::path root);

    // The file of a file ID; empty when a component is empty, "." or "..", holds "/" or a zero
    // byte, when there is no such regular file, or when the path leads outside the root.
    std::filesystem::path Resolve(const std::vector<std::string>& fileID);

    // A component a file ID may hold.
    static bool SafeComponent(const std::string& part);

private:
    struct TFolder {
        bool Inside = false;        // exists, is a folder, and its real path lies inside the root
        std::filesystem::path Path; // below the root as the components found it
    };
    // The entry of folder named part, as written or in lower case.
    static std::filesystem::path Child(const std::filesystem::path& folder, const std::string& part);
    bool InsideRoot(const std::filesystem::path& path) const;
    const TFolder& Folder(const std::vector<std::string>& fileID);

    std::filesystem::path fRoot;
    std::string fRealRoot;                             // empty when the root cannot be resolved
    std::unordered_map<std::string, TFolder> fFolders; // by the file ID's folder components
};

} // namespace calyxa

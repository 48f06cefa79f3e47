#include "TExportTargets.h"

#include "TJPEGFileName.h"

#include <cstdint>
#include <set>
#include <unordered_set>
#include <utility>

#include <sys/stat.h>

namespace calyxa::cli {

namespace {

// The real file or folder a path leads to, or {0, 0} when there is none.
std::pair<uint64_t, uint64_t> FileId(const std::string& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0)
        return {0, 0};
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

} // namespace

bool TExportTargets::SameFile(const std::string& a, const std::string& b)
{
    const auto id = FileId(a);
    return id != std::pair<uint64_t, uint64_t>{0, 0} && id == FileId(b);
}

std::string TExportTargets::NameKey(std::string path)
{
    for (char& c : path)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return path;
}

std::vector<std::filesystem::path> TExportTargets::Choose(const std::vector<std::filesystem::path>& sources,
                                                          const std::string& treeDir, const std::string& outDir)
{
    std::unordered_set<std::string> taken; // NameKey of each path given out
    std::vector<std::string> folders(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        // The scan builds every path as the tree's folder followed by the names below it.
        const std::string& source = sources[i].native();
        const std::string rel = source.compare(0, treeDir.size(), treeDir) == 0 ? source.substr(treeDir.size())
                                                                                : sources[i].filename().native();
        const size_t slash = rel.rfind('/');
        folders[i] = outDir + (slash == std::string::npos ? std::string() : rel.substr(0, slash + 1));
        // The output folder and those between it and OUTDIR are no file names.
        for (std::string f = folders[i]; f.size() > outDir.size();) {
            f.pop_back();
            if (!taken.insert(NameKey(f)).second)
                break;
            f.erase(f.rfind('/') + 1);
        }
    }

    std::set<std::pair<uint64_t, uint64_t>> inputs;
    for (const std::filesystem::path& source : sources)
        inputs.insert(FileId(source.native()));
    inputs.erase({0, 0});

    std::vector<std::filesystem::path> targets(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string name = TJPEGFileName::For(sources[i]).native();
        const std::string stem = name.substr(0, name.size() - 4); // without ".jpg"
        std::string target = folders[i] + name;
        for (unsigned n = 1; taken.count(NameKey(target)) != 0 || inputs.count(FileId(target)) != 0; ++n)
            target = folders[i] + stem + "-" + std::to_string(n) + ".jpg";
        taken.insert(NameKey(target));
        targets[i] = target;
    }
    return targets;
}

} // namespace calyxa::cli

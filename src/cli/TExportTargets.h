// The names calyxa-cli export gives its files: OUTDIR, the source's folder relative to the tree,
// the JPEG name of the source, numbered where names would meet.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace calyxa::cli {

class TExportTargets {
public:
    // The target of each source, in the order given (the scan's order). treeDir and outDir end in
    // "/". A name already given in this run (letter case aside, as FAT and exFAT drives compare
    // names), the path of an output folder, or an existing input file gets "-1", "-2", ... before
    // ".jpg", so nothing is written twice and no source is written over.
    static std::vector<std::filesystem::path> Choose(const std::vector<std::filesystem::path>& sources,
                                                     const std::string& treeDir, const std::string& outDir);

    // True when both paths lead to one existing file or folder.
    static bool SameFile(const std::string& a, const std::string& b);

    // The path as taken names are compared: ASCII letters folded.
    static std::string NameKey(std::string path);
};

} // namespace calyxa::cli

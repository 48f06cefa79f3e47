// The DICOMDIR of a file-set (PS3.10 section 8, PS3.3 F.3 and F.5): its PATIENT, STUDY, SERIES and
// image records, walked from the root record through the offsets of the next record (0004,1400)
// and of the lower-level records (0004,1420). Works on the file's bytes and checks every length and
// offset before use; a damaged directory is an error in words, never a partial tree read as whole.
//
// Each record below a SERIES with a Referenced File ID (0004,1500) becomes one image header with
// the keys of its PATIENT, STUDY and SERIES records. The file ID's components are checked (no empty
// part, no "." or "..", no "/"); resolving them to files is the caller's part (ResolveFile).
#pragma once

#include "TImageHeader.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace calyxa {

struct TDicomDirEntry {
    TImageHeader Header;             // Header.Image.File is the file ID joined with "/"
    std::vector<std::string> FileID; // the components of (0004,1500)
};

struct TDicomDirResult {
    bool Ok = false;
    std::string Error;      // why the directory cannot be used, in words
    bool NoRecords = false; // a well-formed directory of an empty file-set
    std::vector<TDicomDirEntry> Entries;
};

class TDicomDir {
public:
    static TDicomDirResult Read(std::span<const uint8_t> bytes);
    // Reads the file (up to 256 MiB) and Read()s it; the error names the file.
    static TDicomDirResult ReadFile(const std::filesystem::path& file);
    // The file of a file ID below root: each component as written, else in lower case (a CD
    // mounted with lower-case names). Empty when there is no such regular file or the path leads
    // outside root (a link out of the file-set). Many files of one file-set: TFileSetPaths.
    static std::filesystem::path ResolveFile(const std::filesystem::path& root, const std::vector<std::string>& fileID);
};

} // namespace calyxa

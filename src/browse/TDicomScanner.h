// The folder scan: lists every file of a folder tree, keeps those that carry the DICOM marker and
// groups them by the folder that holds them. Plain C++ (no Qt), shared by the viewer and calyxa-cli.
//
// Paths are kept as the file system's bytes from the scan to the open; "/" is the only delimiter and
// path comparisons are exact byte comparisons.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace calyxa {

using TPathList = std::vector<std::filesystem::path>;

class TDicomScanner {
public:
    // Every file found in the scanned tree, in scan order. FindFilesRecursive appends to it (or to
    // any list handed to it); GroupDicomFiles reads it.
    TPathList FoundFiles;

    // The entries of FoundFiles that passed IsDicomFile, same order.
    const TPathList& FoundDicomFiles() const { return fFoundDicomFiles; }
    // The distinct folders of FoundDicomFiles, each once, in order of first appearance.
    const TPathList& FolderList() const { return fFolderList; }

    // Set by a scan on a worker: the listing and the grouping stop soon after *Cancel turns true
    // (what they made so far stays), *FilesSeen counts the files listed and *FilesTested those
    // tested. Null: none of these.
    const std::atomic<bool>* Cancel = nullptr;
    std::atomic<size_t>* FilesSeen = nullptr;
    std::atomic<size_t>* FilesTested = nullptr;

    // The DICOM test GroupDicomFiles runs on each file: IsDicomFile unless set (a scan that reads
    // each DICOM file's header on the descriptor of its test). It may raise EFOpenError as
    // IsDicomFile does.
    std::function<bool(const std::filesystem::path&)> Tester;

    // Appends path to FoundDicomFiles as GroupDicomFiles does for a file that passes the test (a
    // file named by a DICOMDIR, whose test the directory stands for).
    void AddDicomFile(const std::filesystem::path& path);

    // Replaces the lists by empty ones and forgets the folders visited and the files left out.
    void Clear();

    // Appends every file (every entry that is not a folder) of the tree below folder to target:
    // a folder's own files first, in the order the file system returns them, then each subfolder's
    // tree in that order. Subfolders whose name begins with "." are skipped; hidden files are not.
    // Links to folders are followed, but each real folder (device and inode) is entered once per
    // scan, so a link loop ends and no folder is listed twice. A folder that cannot be listed adds
    // nothing. mask selects the files listed ("*.*" and "*" select all, otherwise a shell pattern);
    // subfolders are entered whatever their names.
    void FindFilesRecursive(TPathList& target, const std::filesystem::path& folder, std::string_view mask = "*.*");

    // Keeps the real folder (device and inode) of folder, and so its whole tree, out of the scans
    // until the next Clear, whatever path or link leads to it: an export that writes into a folder
    // inside the tree it reads does not read its own output. False (nothing changes) when folder
    // cannot be reached.
    bool ExcludeFolder(const std::filesystem::path& folder);

    // The text before the last "/" of path; "/" for a file in the root folder, empty without "/".
    static std::filesystem::path FolderOfFile(const std::filesystem::path& path);

    // The quick DICOM file test: true when the first 132 bytes of the file carry "DICM" at offset 128
    // or at offset 0. A file named exactly "DICOMDIR", a path that does not exist (any more) and an
    // entry that is not a regular file (folder, fifo, device, socket) give false without opening
    // anything. A file that exists but cannot be opened or read raises EFOpenError
    // ("Cannot open file "<path>". <system reason>"). The file is opened once, read-only.
    static bool IsDicomFile(const std::filesystem::path& path);

    // Tests every entry of FoundFiles in order; those that pass go to FoundDicomFiles and their
    // folder to FolderList (AddFolder); each one that passes is handed to onDicom when given. A file that cannot be opened is left out and counted
    // (SkippedCount, SkippedMessage); the grouping goes on with the next file.
    void GroupDicomFiles(const std::function<void(const std::filesystem::path&)>& onDicom = {});

    // Appends folder to FolderList unless an equal entry is there already.
    void AddFolder(const std::filesystem::path& folder);
    // The number of entries of FoundDicomFiles whose folder equals folder.
    int CountFolderFiles(const std::filesystem::path& folder) const;

    // The text of folder row `row` (from 0): "Folder:<row + 1> files (<count>)".
    static std::string FolderRowText(size_t row, int count);
    // The text of row `row` of FolderList; empty for a row that does not exist.
    std::string RowText(size_t row) const;
    // The entries of FoundDicomFiles in folder row `row`, in their order; empty for no such row.
    TPathList FilesOfFolder(size_t row) const;
    // Where file is listed: its row of FolderList and its place in FilesOfFolder(row); nothing when
    // it is not one of FoundDicomFiles (compared as given).
    std::optional<std::pair<size_t, size_t>> Find(const std::filesystem::path& file) const;

    // Files that GroupDicomFiles left out since the last Clear, the error of the first of them, and
    // the errors of all of them in scan order (each names its file).
    size_t SkippedCount() const { return fSkipErrors.size(); }
    const std::string& FirstSkipError() const;
    const std::vector<std::string>& SkipErrors() const { return fSkipErrors; }
    // One message for the user about the files left out; empty when none was.
    std::string SkippedMessage() const;

private:
    // The position of folder in FolderList, appending it when it is new.
    size_t FolderIndex(const std::filesystem::path& folder);

    TPathList fFoundDicomFiles;
    TPathList fFolderList;
    // Lookup over FolderList (exact bytes -> position) and, per position, the number of DICOM files.
    std::unordered_map<std::string, size_t> fFolderIndex;
    std::vector<int> fFolderCounts;
    // For each entry of FoundDicomFiles, the position of its folder in FolderList.
    std::vector<size_t> fDicomFolder;
    // The real folders entered by FindFilesRecursive since the last Clear (device, inode).
    std::set<std::pair<uint64_t, uint64_t>> fVisited;
    std::vector<std::string> fSkipErrors;
};

} // namespace calyxa

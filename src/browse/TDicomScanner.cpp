#include "TDicomScanner.h"

#include "Errors.h"
#include "TNaturalOrder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace calyxa {

namespace {

constexpr size_t kMarkerOffset = 128;
constexpr size_t kTestBytes = kMarkerOffset + 4;

bool MatchesMask(const char* name, std::string_view mask)
{
    if (mask == "*.*" || mask == "*")
        return true;
    return ::fnmatch(std::string(mask).c_str(), name, 0) == 0;
}

std::string OpenErrorMessage(const std::filesystem::path& path, int err)
{
    return "Cannot open file \"" + path.native() + "\". " + std::strerror(err);
}

// Closes a descriptor when the test leaves, by return or by exception.
class FdCloser {
public:
    explicit FdCloser(int fd) : fFd(fd) { }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    ~FdCloser() { ::close(fFd); }

private:
    int fFd;
};

// Closes a folder listing when the scan of one folder leaves.
class DirCloser {
public:
    explicit DirCloser(DIR* dir) : fDir(dir) { }
    DirCloser(const DirCloser&) = delete;
    DirCloser& operator=(const DirCloser&) = delete;
    ~DirCloser() { ::closedir(fDir); }

private:
    DIR* fDir;
};

} // namespace

void TDicomScanner::Clear()
{
    TPathList().swap(FoundFiles);
    TPathList().swap(fFoundDicomFiles);
    TPathList().swap(fFolderList);
    fFolderIndex.clear();
    fFolderCounts.clear();
    fDicomFolder.clear();
    fVisited.clear();
    std::vector<std::string>().swap(fSkipErrors);
}

void TDicomScanner::FindFilesRecursive(TPathList& target, const std::filesystem::path& folder, std::string_view mask)
{
    if (Cancel && Cancel->load(std::memory_order_relaxed))
        return;
    std::string dir = folder.native();
    if (dir.empty() || dir.back() != '/')
        dir += '/';

    // One pass over the entries gives the folder's files and its subfolders; both are taken in
    // natural name order (as file managers show them: img2 before img10), the files first, then
    // each subfolder's tree, with this listing closed.
    std::vector<std::string> files;
    std::vector<std::string> subfolders;
    {
        DIR* listing = ::opendir(dir.c_str());
        if (!listing)
            return; // a folder that cannot be listed contributes nothing
        DirCloser closer(listing);
        const int dirFd = ::dirfd(listing);

        // Enter each real folder once: a link back to an ancestor, or a second link to a folder
        // already scanned, adds nothing.
        struct stat dirStat { };
        if (::fstat(dirFd, &dirStat) == 0
            && !fVisited.emplace(static_cast<uint64_t>(dirStat.st_dev), static_cast<uint64_t>(dirStat.st_ino)).second)
            return;

        while (const dirent* entry = ::readdir(listing)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            bool isFolder = false;
            switch (entry->d_type) {
            case DT_DIR: isFolder = true; break;
            case DT_LNK:
            case DT_UNKNOWN: {
                // Follow a link to see whether it leads to a folder; a broken link or a link loop
                // is listed as a file.
                struct stat st { };
                isFolder = ::fstatat(dirFd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
                break;
            }
            default: break;
            }
            if (isFolder) {
                if (name[0] != '.')
                    subfolders.emplace_back(name);
            } else if (MatchesMask(name, mask)) {
                files.emplace_back(name);
            }
        }
    }

    std::sort(files.begin(), files.end(), TNaturalOrder());
    std::sort(subfolders.begin(), subfolders.end(), TNaturalOrder());
    for (const std::string& name : files)
        target.emplace_back(dir + name);
    if (FilesSeen)
        FilesSeen->fetch_add(files.size(), std::memory_order_relaxed);
    for (const std::string& sub : subfolders)
        FindFilesRecursive(target, dir + sub, mask);
}

bool TDicomScanner::ExcludeFolder(const std::filesystem::path& folder)
{
    struct stat st { };
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    fVisited.emplace(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
    return true;
}

std::filesystem::path TDicomScanner::FolderOfFile(const std::filesystem::path& path)
{
    const std::string& s = path.native();
    const size_t slash = s.rfind('/');
    if (slash == std::string::npos)
        return {};
    if (slash == 0)
        return std::filesystem::path("/");
    return std::filesystem::path(s.substr(0, slash));
}

bool TDicomScanner::IsDicomFile(const std::filesystem::path& path)
{
    const std::string& s = path.native();
    const size_t slash = s.rfind('/');
    const std::string_view name = slash == std::string::npos ? std::string_view(s)
                                                             : std::string_view(s).substr(slash + 1);
    if (name == "DICOMDIR")
        return false;

    // Only regular files are tested: a fifo would block the open and a device must not be touched.
    struct stat st { };
    if (::stat(s.c_str(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return false; // does not exist (any more)
        throw EFOpenError(OpenErrorMessage(path, err));
    }
    if (!S_ISREG(st.st_mode))
        return false;

    // O_NONBLOCK: should the entry have been replaced by a fifo since the test above, the open
    // still returns at once.
    const int fd = ::open(s.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return false;
        throw EFOpenError(OpenErrorMessage(path, err));
    }
    FdCloser closer(fd);

    unsigned char head[kTestBytes];
    size_t got = 0;
    while (got < kTestBytes) {
        const ssize_t n = ::pread(fd, head + got, kTestBytes - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EFOpenError(OpenErrorMessage(path, errno));
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (got < kTestBytes)
        return false; // shorter than 132 bytes: never a DICOM file
    return std::memcmp(head + kMarkerOffset, "DICM", 4) == 0 || std::memcmp(head, "DICM", 4) == 0;
}

void TDicomScanner::GroupDicomFiles(const std::function<void(const std::filesystem::path&)>& onDicom)
{
    for (const std::filesystem::path& file : FoundFiles) {
        if (Cancel && Cancel->load(std::memory_order_relaxed))
            return;
        if (FilesTested)
            FilesTested->fetch_add(1, std::memory_order_relaxed);
        bool dicom = false;
        try {
            dicom = Tester ? Tester(file) : IsDicomFile(file);
        } catch (const EFOpenError& e) {
            fSkipErrors.emplace_back(e.what());
            continue;
        }
        if (!dicom)
            continue;
        AddDicomFile(file);
        if (onDicom)
            onDicom(file);
    }
}

void TDicomScanner::AddDicomFile(const std::filesystem::path& file)
{
    const size_t folder = FolderIndex(FolderOfFile(file));
    fFoundDicomFiles.push_back(file);
    fDicomFolder.push_back(folder);
    ++fFolderCounts[folder];
}

size_t TDicomScanner::FolderIndex(const std::filesystem::path& folder)
{
    // A hash index over FolderList gives the answer of a search from the first entry without
    // walking the list, so a tree of many folders stays linear.
    const auto [it, added] = fFolderIndex.try_emplace(folder.native(), fFolderList.size());
    if (added) {
        fFolderList.push_back(folder);
        fFolderCounts.push_back(0);
    }
    return it->second;
}

void TDicomScanner::AddFolder(const std::filesystem::path& folder) { FolderIndex(folder); }

int TDicomScanner::CountFolderFiles(const std::filesystem::path& folder) const
{
    const auto it = fFolderIndex.find(folder.native());
    return it == fFolderIndex.end() ? 0 : fFolderCounts[it->second];
}

std::string TDicomScanner::FolderRowText(size_t row, int count)
{
    return "Folder:" + std::to_string(row + 1) + " files (" + std::to_string(count) + ")";
}

std::string TDicomScanner::RowText(size_t row) const
{
    if (row >= fFolderList.size())
        return {};
    return FolderRowText(row, fFolderCounts[row]);
}

TPathList TDicomScanner::FilesOfFolder(size_t row) const
{
    TPathList files;
    if (row >= fFolderList.size())
        return files;
    files.reserve(static_cast<size_t>(fFolderCounts[row]));
    for (size_t i = 0; i < fFoundDicomFiles.size(); ++i)
        if (fDicomFolder[i] == row)
            files.push_back(fFoundDicomFiles[i]);
    return files;
}

std::optional<std::pair<size_t, size_t>> TDicomScanner::Find(const std::filesystem::path& file) const
{
    std::vector<size_t> place(fFolderList.size(), 0); // the files met so far in each row
    for (size_t i = 0; i < fFoundDicomFiles.size(); ++i) {
        const size_t row = fDicomFolder[i];
        if (fFoundDicomFiles[i] == file)
            return std::pair(row, place[row]);
        ++place[row];
    }
    return std::nullopt;
}

const std::string& TDicomScanner::FirstSkipError() const
{
    static const std::string none;
    return fSkipErrors.empty() ? none : fSkipErrors.front();
}

std::string TDicomScanner::SkippedMessage() const
{
    const size_t skipped = fSkipErrors.size();
    if (skipped == 0)
        return {};
    std::string msg = skipped == 1
        ? std::string("1 file could not be opened and was left out of the scan.")
        : std::to_string(skipped) + " files could not be opened and were left out of the scan. The first:";
    return msg + "\n" + fSkipErrors.front();
}

} // namespace calyxa

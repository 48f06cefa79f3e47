/*
 * Takes instances in as temporary files under the cache root, checks them, and moves them to a
 * path built from the UIDs read out of the file itself. Store writes the bytes and hands over to
 * StoreFile, which parses, compares, flushes and renames, in that order. Touch sets the time of a
 * mark file in the study's folder, and Trim sorts by those times to choose what to drop. One mutex
 * keeps the rename, the marking and the trimming apart, while the slow reading and flushing run
 * outside it.
 */
#include "TRetrieveCache.h"

#include "DicomReader.h"
#include "TArchiveError.h"
#include "TProgressRec.h"
#include "TFileStream.h"
#include "TIEDICOMTags.h"
#include "TIOParamsVals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <vector>

namespace calyxa::archive {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPartialFolder = ".partial";
constexpr const char* kOpenedMark = ".opened";

[[noreturn]] void StorageError(const std::string& what, const fs::path& path, int error)
{
    throw TArchiveError(TArchiveError::TKind::Storage, what + " " + path.string() + ": " + std::strerror(error));
}

// An absent tag gives an empty string. DICOM pads values to an even length, UIDs with a NUL, so
// the padding is stripped here; SafeUid would refuse it and comparisons with the expected UIDs
// would fail.
std::string TagText(const TIEDICOMTags& tags, uint16_t group, uint16_t element)
{
    const int i = tags.IndexOf(group, element);
    std::string value = i < 0 ? std::string() : tags.GetTagString(i);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\0'))
        value.pop_back();
    return value;
}

// Writes all of bytes to a new file (flushed to disk by StoreFile, as a protocol library's file is).
void WriteWhole(const fs::path& path, std::span<const std::uint8_t> bytes)
{
    // O_EXCL makes an existing file an error, so two writers can never share one temporary file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        StorageError("cannot create", path, errno);
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from done; a call interrupted by
    // a signal is simply repeated.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // errno is saved first because close and unlink may overwrite it. A write of 0 bytes
            // sets no errno and is reported as a full disk.
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(path.c_str());
            StorageError("cannot write", path, error);
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        StorageError("cannot write", path, error);
    }
}

// Flushes a written file's data to disk before its rename, so that a power cut never leaves an
// instance under its final name without its bytes; removes it when that fails.
void FlushToDisk(const fs::path& path)
{
    // The file is reopened by path because StoreFile also gets files that were written elsewhere;
    // fsync works on the file, not on the descriptor that wrote it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (::fsync(fd) != 0)
            error = errno;
        ::close(fd);
    }
    if (error != 0) {
        ::unlink(path.c_str());
        StorageError("cannot write", path, error);
    }
}

std::uint64_t FolderBytes(const fs::path& folder)
{
    std::uint64_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError))
            total += it->file_size(sizeError);
    }
    return total;
}

// Falls back to the folder's own time for a study that was never marked. When neither can be read
// the result is the earliest time, which puts the study first in line for dropping.
fs::file_time_type OpenedTime(const fs::path& study)
{
    std::error_code ec;
    fs::file_time_type t = fs::last_write_time(study / kOpenedMark, ec);
    if (ec)
        t = fs::last_write_time(study, ec);
    return ec ? fs::file_time_type::min() : t;
}

} // namespace

TRetrieveCache::TRetrieveCache(fs::path root, std::uint64_t capBytes) : FRoot(std::move(root)), FCap(capBytes)
{
    std::error_code ec;
    // Makes the root too, as the parent. Temporary files live under the root so that the later
    // rename stays within one file system, where it is a single step.
    fs::create_directories(FRoot / kPartialFolder, ec);
    if (ec)
        StorageError("cannot make the cache folder", FRoot, ec.value());
}

fs::path TRetrieveCache::DefaultRoot()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // Only an absolute path counts; a relative XDG_CACHE_HOME is ignored, as the XDG rules ask.
    if (xdg && *xdg == '/')
        return fs::path(xdg) / "calyxa" / "archive";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".cache" / "calyxa" / "archive";
}

// Returns the UID unchanged or throws, so it can be used inside a path expression. With no slash
// and no leading dot allowed, neither ".." nor a nested path gets through: "1.2.840" passes,
// "../1" does not. The message quotes at most 80 characters of a bad value.
std::string TRetrieveCache::SafeUid(const std::string& uid)
{
    // PS3.5 9.1: a UID is at most 64 characters of digits and dots.
    const bool ok = !uid.empty() && uid.size() <= 64 && uid.front() != '.'
        && std::all_of(uid.begin(), uid.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    if (!ok)
        throw TArchiveError(TArchiveError::TKind::BadData, "\"" + uid.substr(0, 80) + "\" is not a UID");
    return uid;
}

fs::path TRetrieveCache::StudyFolder(const std::string& studyUid) const { return FRoot / SafeUid(studyUid); }

fs::path TRetrieveCache::SeriesFolder(const std::string& studyUid, const std::string& seriesUid) const
{
    return StudyFolder(studyUid) / SafeUid(seriesUid);
}

// Needs no lock: a file gets its final name only by the rename, so a name that exists is a
// finished instance. A malformed UID throws rather than giving false.
bool TRetrieveCache::Has(const std::string& studyUid, const std::string& seriesUid, const std::string& sopUid) const
{
    std::error_code ec;
    return fs::is_regular_file(SeriesFolder(studyUid, seriesUid) / (SafeUid(sopUid) + ".dcm"), ec);
}

// The name starts with the process id, by which Trim tells this process's files from leftovers.
// The counter separates threads, and the random part separates names when a process id comes round
// again.
fs::path TRetrieveCache::TemporaryName()
{
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    return FRoot / kPartialFolder
        / (std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + "-"
           + std::to_string(random() % 1000000000u) + ".part");
}

fs::path TRetrieveCache::Store(std::span<const std::uint8_t> bytes, const TExpected& expected)
{
    const fs::path temporary = TemporaryName();
    WriteWhole(temporary, bytes);
    return StoreFile(temporary, expected);
}

fs::path TRetrieveCache::StoreFile(const fs::path& written, const TExpected& expected)
{
    std::string study, series, sop;
    try {
        TFileStream stream(written, TFileStream::TMode::fmOpenRead);
        char head[132] = {};
        // A Part 10 file has a 128-byte preamble and then "DICM", so 132 bytes settle it before
        // the costlier parse. The stream is rewound afterwards because the parser starts from the
        // beginning.
        if (stream.Read(head, 132) != 132 || std::memcmp(head + 128, "DICM", 4) != 0)
            throw TArchiveError(TArchiveError::TKind::BadData, "the object received is not a DICOM file");
        stream.SetPosition(0);
        TIOParamsVals params;
        bool aborting = false;
        TProgressRec progress{&aborting};
        ParseDicomStream(stream, params, nullptr, progress, true);
        study = TagText(params.DICOM_Tags, 0x0020, 0x000D);
        series = TagText(params.DICOM_Tags, 0x0020, 0x000E);
        sop = TagText(params.DICOM_Tags, 0x0008, 0x0018);
        if (study.empty() || series.empty() || sop.empty())
            throw TArchiveError(TArchiveError::TKind::BadData,
                                "the DICOM object received lacks its study, series or SOP instance UID");
        // Checked before any path is built from them, and inside the try block so that a bad UID
        // also removes the temporary file.
        SafeUid(study);
        SafeUid(series);
        SafeUid(sop);
        const auto differs = [](const std::string& expectedUid, const std::string& uid) {
            return !expectedUid.empty() && expectedUid != uid;
        };
        if (differs(expected.StudyUid, study) || differs(expected.SeriesUid, series) || differs(expected.SopUid, sop))
            throw TArchiveError(TArchiveError::TKind::BadData,
                                "the instance received (" + sop + " of series " + series + ", study " + study
                                    + ") is not the one asked for");
    } catch (const TArchiveError&) {
        std::error_code ec;
        fs::remove(written, ec);
        throw;
    } catch (const std::exception& e) {
        std::error_code ec;
        fs::remove(written, ec);
        throw TArchiveError(TArchiveError::TKind::BadData,
                            std::string("the object received is not a readable DICOM file: ") + e.what());
    }
    // Done before taking the lock, so that one thread waiting for the disk does not hold up the
    // others.
    FlushToDisk(written);
    const fs::path folder = SeriesFolder(study, series);
    const fs::path target = folder / (sop + ".dcm");
    {
        // Making the folder and renaming into it happen under one lock; otherwise Trim could
        // delete the folder between the two steps. An instance already there under the same name
        // is replaced.
        std::lock_guard lock(FMutex);
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (!ec)
            fs::rename(written, target, ec);
        if (ec) {
            std::error_code removeError;
            fs::remove(written, removeError);
            StorageError("cannot store", target, ec.value());
        }
    }
    // Called after the lock is released, since a handler that called Touch or Trim would otherwise
    // block on the same mutex.
    if (FOnStored)
        FOnStored(target);
    return target;
}

void TRetrieveCache::Touch(const std::string& studyUid)
{
    const fs::path mark = StudyFolder(studyUid) / kOpenedMark;
    std::lock_guard lock(FMutex);
    std::error_code ec;
    fs::create_directories(mark.parent_path(), ec);
    // Opening for writing creates the mark if needed; the time is then set explicitly, so an
    // existing mark moves forward too.
    if (FILE* f = std::fopen(mark.c_str(), "w"))
        std::fclose(f);
    fs::last_write_time(mark, fs::file_time_type::clock::now(), ec);
}

void TRetrieveCache::Trim(const std::string& keepStudyUid)
{
    std::lock_guard lock(FMutex);
    std::error_code ec;
    // Leftovers of a run that ended in the middle of an instance.
    for (fs::directory_iterator it(FRoot / kPartialFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code removeError;
        // Files of this process are spared, as another thread may still be writing them. The dash
        // matters: for process 12, "12-" does not match a name starting with "123-".
        if (it->path().filename().string().rfind(std::to_string(::getpid()) + "-", 0) != 0)
            fs::remove(it->path(), removeError);
    }
    // Without a cap the work ends here, after the leftovers are gone.
    if (FCap == 0)
        return;
    struct TStudy {
        fs::path Folder;
        std::uint64_t Bytes;
        fs::file_time_type Opened;
    };
    std::vector<TStudy> studies;
    std::uint64_t total = 0;
    for (fs::directory_iterator it(FRoot, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_directory(typeError) || it->path().filename() == kPartialFolder)
            continue;
        TStudy s{it->path(), FolderBytes(it->path()), OpenedTime(it->path())};
        total += s.Bytes;
        studies.push_back(std::move(s));
    }
    // Oldest first. With a cap of 100 and studies of 60, 50 and 30 from oldest to newest, the
    // total of 140 falls to 80 once the first is dropped, and the loop stops. If the first is the
    // one to keep, the second goes instead and 90 remain.
    std::sort(studies.begin(), studies.end(), [](const TStudy& a, const TStudy& b) { return a.Opened < b.Opened; });
    for (const TStudy& s : studies) {
        if (total <= FCap)
            break;
        // The kept study still counts towards the total, so the cache can stay over its cap when
        // that study alone exceeds it.
        if (!keepStudyUid.empty() && s.Folder.filename() == keepStudyUid)
            continue;
        std::error_code removeError;
        fs::remove_all(s.Folder, removeError);
        // A study that could not be removed stays in the total, so the loop goes on to the next
        // one.
        if (!removeError)
            total -= s.Bytes;
    }
}

} // namespace calyxa::archive

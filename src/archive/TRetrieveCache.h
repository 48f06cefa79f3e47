// The folder retrieved instances go to: <root>/<StudyInstanceUID>/<SeriesInstanceUID>/<SOPInstanceUID>.dcm.
// Nothing half-written: an instance is written under a temporary name in the cache, flushed to disk
// and renamed when whole, so a cancelled or failed retrieval (or a power cut) leaves whole files only.
// The cache keeps under a size cap by dropping the studies opened least recently (a study's folder
// time is touched when it is opened).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <utility>

namespace calyxa::archive {

class TRetrieveCache {
public:
    // What a retrieval asked for: an instance whose UIDs differ from the ones given (empty: any) is
    // refused as another object than the one asked for.
    struct TExpected {
        std::string StudyUid;
        std::string SeriesUid;
        std::string SopUid;
    };

    // root: made when missing. capBytes: 0 for no cap.
    TRetrieveCache(std::filesystem::path root, std::uint64_t capBytes);

    // The cache folder under the user's cache directory ($XDG_CACHE_HOME/calyxa/archive, else
    // ~/.cache/calyxa/archive).
    static std::filesystem::path DefaultRoot();

    const std::filesystem::path& Root() const { return FRoot; }
    std::filesystem::path StudyFolder(const std::string& studyUid) const;
    std::filesystem::path SeriesFolder(const std::string& studyUid, const std::string& seriesUid) const;

    // Whether the instance is there, whole.
    bool Has(const std::string& studyUid, const std::string& seriesUid, const std::string& sopUid) const;

    // Checks that bytes is a DICOM file (Part 10, with its preamble and meta information) whose
    // UIDs are the expected ones where given (the UIDs come from the file), writes it under a
    // temporary name and renames it. Throws TArchiveError (BadData: not DICOM, or another instance;
    // Storage: cannot write). Returns the file's final path. Safe to call from several threads.
    std::filesystem::path Store(std::span<const std::uint8_t> bytes, const TExpected& expected = {});
    // The same for a file already written (by a protocol library) under a temporary name in the cache:
    // checked, flushed to disk, renamed into place, or removed when it is not DICOM or not the instance
    // expected.
    std::filesystem::path StoreFile(const std::filesystem::path& written, const TExpected& expected = {});
    // A temporary name inside the cache for a protocol library to write one instance to.
    std::filesystem::path TemporaryName();

    // Called with each instance's final path once it is whole in the cache (renamed into place), on
    // the thread that stored it; set before the first Store, left alone while instances are stored.
    using TStoredHandler = std::function<void(const std::filesystem::path& file)>;
    void OnStored(TStoredHandler handler) { FOnStored = std::move(handler); }

    // Marks a study as opened now (its least-recently-opened time).
    void Touch(const std::string& studyUid);
    // Drops the least recently opened studies until the cache is under its cap; never the study
    // named by keep. Leftover temporary files of earlier runs are removed.
    void Trim(const std::string& keepStudyUid = {});

    // A UID as a folder name: only digits and dots (PS3.5 9.1); anything else throws BadData, so a
    // UID from a server can never name a path outside the cache.
    static std::string SafeUid(const std::string& uid);

private:
    std::filesystem::path FRoot;
    std::uint64_t FCap;
    TStoredHandler FOnStored;
    mutable std::mutex FMutex;
};

} // namespace calyxa::archive

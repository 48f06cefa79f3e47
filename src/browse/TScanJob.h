// One scan of a folder tree on a worker thread: the file listing and the DICOM test of the folder
// scan (TDicomScanner) and the study model from each DICOM file's header (TStudyModel), or, when the
// folder holds a DICOMDIR that can be used, both from the DICOMDIR. The window's thread starts it,
// reads its progress while it runs, may cancel it, and takes the results once Done().
#pragma once

#include "TDicomScanner.h"
#include "TStudyModel.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace calyxa {

class TScanJob {
public:
    struct TProgress {
        size_t FilesSeen = 0;   // files listed so far
        size_t FilesTested = 0; // of them, tested for DICOM (the listing is whole once this counts)
        size_t DicomFiles = 0;  // of them, DICOM files
        size_t Folders = 0;     // folders holding DICOM files
        bool FromDicomDir = false;
    };

    TScanJob() = default;
    TScanJob(const TScanJob&) = delete;
    TScanJob& operator=(const TScanJob&) = delete;
    // Cancels a scan still running and waits for its worker.
    ~TScanJob();

    // Starts the scan of folder on a worker; once per job.
    void Start(const std::filesystem::path& folder);
    // Runs the scan on the calling thread (the headless tool, the benchmarks).
    void Run(const std::filesystem::path& folder);
    // Asks the worker to stop; Done() follows soon.
    void Cancel() { fCancel.store(true); }
    bool Cancelled() const { return fCancel.load(); }
    bool Done() const { return fDone.load(std::memory_order_acquire); }
    // Waits for the worker.
    void Wait();
    TProgress Progress() const;

    // The results, to be read once Done() (and moved out by the window).
    const std::filesystem::path& Folder() const { return fFolder; }
    TDicomScanner Scanner;
    TStudyModel Model;
    // Things the user should hear of (a DICOMDIR that could not be used), each a sentence.
    std::vector<std::string> Notes;

private:
    void Work();
    bool FromDicomDir(const std::filesystem::path& dicomDir);

    std::filesystem::path fFolder;
    std::thread fWorker;
    std::atomic<bool> fCancel{false};
    std::atomic<bool> fDone{false};
    std::atomic<size_t> fFilesSeen{0};
    std::atomic<size_t> fFilesTested{0};
    std::atomic<size_t> fDicomFiles{0};
    std::atomic<size_t> fFolders{0};
    std::atomic<bool> fFromDicomDir{false};
};

} // namespace calyxa

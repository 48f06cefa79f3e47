// calyxa-cli export TREE OUTDIR [--jobs N] [--quiet]: every DICOM file of a tree written as the
// JPEG file "Save Image" makes of it, into OUTDIR in the tree's folder structure.
//
// The files are found by the viewer's folder scan. Each is read the way the image view reads it
// (a buffer of display-bitmap location, which holds 24-bit colour after a read) and written with
// the IO object's own JPEG settings, so an exported file is byte for byte the file "Save Image"
// writes for it. The targets are chosen up front on one thread, in scan order, so the names do
// not depend on the number of workers; the workers only read and write. Each worker has its own
// IO object and buffer and takes the next file from one atomic counter.
#include "CliCommands.h"
#include "Errors.h"
#include "TCliContext.h"
#include "TCliReadResult.h"
#include "TDicomScanner.h"
#include "TImageIO.h"
#include "TExportTargets.h"
#include "TProgressBar.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace calyxa::cli {

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr int kMaxJobs = 256;

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// One file to export. Source and Target are set before the workers start; Failure by the one
// worker that takes the file, published by Finished (release; read with acquire).
struct TExportItem {
    fs::path Source;
    fs::path Target;
    std::string Failure; // empty when the file was written
    std::atomic<bool> Finished{false};
};

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// Reads one file as the image view does and writes it as "Save Image" does; the reason when it
// failed, empty when the file was written.
std::string ExportOne(TImageIO& io, const TExportItem& item)
{
    const std::string& source = item.Source.native();
    try {
        io.LoadFromFileDICOM(item.Source);
    } catch (const std::exception& e) {
        return TCliReadResult::Of(io, e, source).Reason;
    }
    const TCliReadResult read = TCliReadResult::Of(io, source);
    if (!read.IsDone())
        return read.Reason;

    const fs::path folder = item.Target.parent_path();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        // Another worker may have made it meanwhile; only a folder that is still missing fails.
        if (ec && !fs::is_directory(folder))
            return "Cannot create folder " + Quoted(folder.native()) + ". " + ec.message();
    }
    try {
        io.SaveToFileJpeg(item.Target);
    } catch (const EFCreateError& e) {
        return e.what();
    } catch (const EJPEGError& e) {
        return Quoted(source) + ": cannot be written as JPEG: " + e.what();
    } catch (const std::exception& e) {
        return TCliReadResult::Of(e, source).Reason;
    }
    return {};
}

// The work of one worker: its own buffer and IO object, the next file from the shared counter.
class TExportWorker {
public:
    TExportWorker(std::vector<TExportItem>& items, std::atomic<size_t>& next, std::atomic<size_t>& done,
                  std::mutex& mutex, std::condition_variable& allDone)
        : fItems(items), fNext(next), fDone(done), fMutex(mutex), fAllDone(allDone)
    {
    }

    void operator()()
    {
        TIEBitmap bitmap{TIELocation::ieTBitmap};
        TImageIO io{&bitmap};
        for (;;) {
            const size_t i = fNext.fetch_add(1, std::memory_order_relaxed);
            if (i >= fItems.size())
                return;
            TExportItem& item = fItems[i];
            try {
                item.Failure = ExportOne(io, item);
            } catch (const std::exception& e) {
                item.Failure = TCliReadResult::Of(e, item.Source.native()).Reason;
            }
            item.Finished.store(true, std::memory_order_release);
            if (fDone.fetch_add(1, std::memory_order_acq_rel) + 1 == fItems.size()) {
                const std::lock_guard<std::mutex> lock(fMutex);
                fAllDone.notify_all();
            }
        }
    }

private:
    std::vector<TExportItem>& fItems;
    std::atomic<size_t>& fNext;
    std::atomic<size_t>& fDone;
    std::mutex& fMutex;
    std::condition_variable& fAllDone;
};

// The tree must be a folder and OUTDIR another one, made when missing. The exit code of a wrong
// call, or nothing when the export can go on.
std::optional<ExitCode> CheckFolders(TCliContext& cli, const std::string& tree, const std::string& outDir)
{
    struct stat st { };
    if (::stat(tree.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return cli.Fail(ExitCode::NoInput, Quoted(tree) + " is not a folder");
    if (outDir.empty())
        return cli.UsageError("OUTDIR is empty");
    // OUTDIR is never scanned; being the tree itself, it would leave nothing to export.
    if (TExportTargets::SameFile(outDir, tree))
        return cli.UsageError("OUTDIR must be another folder than TREE");
    // An OUTDIR that cannot be made is a usage error of this command: nothing has been read.
    std::error_code ec;
    if (fs::exists(outDir, ec) && !fs::is_directory(outDir, ec))
        return cli.UsageError(Quoted(outDir) + " is not a folder");
    if (!fs::is_directory(outDir, ec)) {
        fs::create_directories(outDir, ec);
        if (ec)
            return cli.UsageError("Cannot create folder " + Quoted(outDir) + ". " + ec.message());
    }
    return std::nullopt;
}

// Exports the items on up to jobs workers while this thread reports: the failures in scan order as
// soon as the files before them are finished, and the progress line. The number that failed.
size_t ExportAll(std::vector<TExportItem>& items, int jobs, TProgressBar& bar, TCliContext& cli)
{
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    std::mutex mutex;
    std::condition_variable allDone;
    std::vector<std::thread> workers;
    const size_t count = std::min(items.size(), static_cast<size_t>(jobs));
    for (size_t w = 0; w < count; ++w) {
        try {
            workers.emplace_back(TExportWorker(items, next, done, mutex, allDone));
        } catch (const std::system_error&) {
            break; // go on with the workers there are
        }
    }
    if (workers.empty() && !items.empty())
        TExportWorker(items, next, done, mutex, allDone)(); // on this thread

    bar.Draw(0);
    size_t reported = 0;
    size_t failed = 0;
    for (;;) {
        bool finished = false;
        {
            std::unique_lock<std::mutex> lock(mutex);
            finished = allDone.wait_for(lock, std::chrono::milliseconds(100),
                                        [&] { return done.load(std::memory_order_acquire) == items.size(); });
        }
        for (; reported < items.size() && items[reported].Finished.load(std::memory_order_acquire); ++reported) {
            if (items[reported].Failure.empty())
                continue;
            ++failed;
            bar.Clear();
            cli.Fail(ExitCode::Partial, items[reported].Failure);
        }
        if (finished)
            break;
        bar.Draw(done.load(std::memory_order_relaxed));
    }
    for (std::thread& t : workers)
        t.join();
    bar.Clear();
    return failed;
}

} // namespace

ExitCode CliExport(std::span<const std::string> args)
{
    TCliContext cli("export", args);
    const unsigned cores = std::thread::hardware_concurrency();
    int jobs = cores == 0 ? 1 : static_cast<int>(std::min<unsigned>(cores, kMaxJobs));
    bool quiet = false;
    cli.IntOption("--jobs", jobs, 1, kMaxJobs);
    cli.FlagOption("--quiet", quiet);
    if (!cli.Parse(2, 2))
        return ExitCode::Usage;
    const std::string& tree = cli.Operand(0);
    const std::string& outDir = cli.Operand(1);
    const TClock::time_point start = TClock::now();
    if (const std::optional<ExitCode> wrong = CheckFolders(cli, tree, outDir))
        return *wrong;

    TDicomScanner scan;
    scan.ExcludeFolder(outDir);
    scan.FindFilesRecursive(scan.FoundFiles, tree, "*.*");
    scan.GroupDicomFiles();

    // Files the scan could not open count as failed inputs: whether they hold an image is unknown.
    for (const std::string& error : scan.SkipErrors())
        cli.Fail(ExitCode::Partial, error);

    const std::vector<fs::path> sources(scan.FoundDicomFiles().begin(), scan.FoundDicomFiles().end());
    const std::vector<fs::path> targets = TExportTargets::Choose(sources, WithSlash(tree), WithSlash(outDir));
    std::vector<TExportItem> items(sources.size());
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].Source = sources[i];
        items[i].Target = targets[i];
    }

    TProgressBar bar(!quiet && ::isatty(STDERR_FILENO) == 1, items.size());
    const size_t failed = scan.SkippedCount() + ExportAll(items, jobs, bar, cli);

    const size_t total = items.size() + scan.SkippedCount();
    if (!quiet) {
        const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
        std::printf("exported %zu of %zu files to %s in %.1f s\n", total - failed, total, outDir.c_str(), seconds);
        std::fflush(stdout);
    }
    return failed == 0 ? ExitCode::Done : ExitCode::Partial;
}

} // namespace calyxa::cli

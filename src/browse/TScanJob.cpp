#include "TScanJob.h"

#include "TDicomDir.h"
#include "TFileSetPaths.h"
#include "TNaturalOrder.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>
#include <sys/stat.h>

namespace calyxa {

namespace fs = std::filesystem;

TScanJob::~TScanJob()
{
    Cancel();
    Wait();
}

void TScanJob::Start(const fs::path& folder)
{
    fFolder = folder;
    fWorker = std::thread([this] { Work(); });
}

void TScanJob::Run(const fs::path& folder)
{
    fFolder = folder;
    Work();
}

void TScanJob::Wait()
{
    if (fWorker.joinable())
        fWorker.join();
}

TScanJob::TProgress TScanJob::Progress() const
{
    return {fFilesSeen.load(std::memory_order_relaxed), fFilesTested.load(std::memory_order_relaxed),
            fDicomFiles.load(std::memory_order_relaxed), fFolders.load(std::memory_order_relaxed),
            fFromDicomDir.load(std::memory_order_relaxed)};
}

void TScanJob::Work()
{
    Scanner.Cancel = &fCancel;
    Scanner.FilesSeen = &fFilesSeen;
    Scanner.FilesTested = &fFilesTested;

    // A file-set's root: its DICOMDIR names the files and holds the keys of the model.
    const fs::path dicomDir = fFolder / "DICOMDIR";
    struct stat st { };
    if (::stat(dicomDir.c_str(), &st) == 0 && S_ISREG(st.st_mode) && FromDicomDir(dicomDir)) {
        fDone.store(true, std::memory_order_release);
        return;
    }

    Scanner.FindFilesRecursive(Scanner.FoundFiles, fFolder, "*.*");
    // Each file is opened once: the marker test, then the header on the same descriptor.
    TImageHeader header;
    Scanner.Tester = [&header](const fs::path& file) { return TImageHeader::TestAndRead(file, header); };
    Scanner.GroupDicomFiles([this, &header](const fs::path&) {
        Model.Add(header);
        fDicomFiles.fetch_add(1, std::memory_order_relaxed);
        fFolders.store(Scanner.FolderList().size(), std::memory_order_relaxed);
    });
    Scanner.Tester = nullptr;
    Model.Finish();
    fDone.store(true, std::memory_order_release);
}

bool TScanJob::FromDicomDir(const fs::path& dicomDir)
{
    const TDicomDirResult dir = TDicomDir::ReadFile(dicomDir);
    const auto fallBack = [&](const std::string& why) {
        Notes.push_back("The DICOMDIR of \"" + fFolder.native() + "\" cannot be used (" + why
                        + "); the folder was scanned instead.");
        return false;
    };
    if (!dir.Ok)
        return dir.NoRecords ? false : fallBack(dir.Error); // an empty file-set's directory: just scan

    std::vector<TImageHeader> headers;
    headers.reserve(dir.Entries.size());
    size_t missing = 0;
    std::string firstMissing;
    TFileSetPaths paths(fFolder);
    for (const TDicomDirEntry& e : dir.Entries) {
        if (fCancel.load(std::memory_order_relaxed))
            return true; // cancelled: the results are thrown away anyway
        const fs::path file = paths.Resolve(e.FileID);
        fFilesSeen.fetch_add(1, std::memory_order_relaxed);
        if (file.empty()) {
            if (missing++ == 0)
                firstMissing = e.Header.Image.File.native();
            continue;
        }
        headers.push_back(e.Header);
        headers.back().Image.File = file;
    }
    if (missing > 0)
        return fallBack(std::to_string(missing) + " of the files it names " + (missing == 1 ? "is" : "are")
                        + " missing or outside the folder, the first \"" + firstMissing + "\"");

    // A directory's records carry the keys, seldom the descriptions: the first file of each series
    // fills in what its records leave empty (one header read a series, not one a file).
    std::unordered_map<std::string, TImageHeader> firstOfSeries;
    for (TImageHeader& h : headers) {
        if (fCancel.load(std::memory_order_relaxed))
            return true;
        auto [it, added] = firstOfSeries.try_emplace(h.StudyUID + '\0' + h.SeriesUID);
        if (added)
            if (std::optional<TImageHeader> read = TImageHeader::Read(h.Image.File))
                it->second = std::move(*read);
        const TImageHeader& file = it->second;
        for (auto [mine, theirs] : {std::pair{&h.PatientBirthDate, &file.PatientBirthDate},
                                    {&h.PatientSex, &file.PatientSex},
                                    {&h.StudyDescription, &file.StudyDescription},
                                    {&h.AccessionNumber, &file.AccessionNumber},
                                    {&h.SeriesDescription, &file.SeriesDescription},
                                    {&h.BodyPart, &file.BodyPart},
                                    {&h.SeriesNumber, &file.SeriesNumber},
                                    {&h.Modality, &file.Modality}})
            if (mine->empty())
                *mine = *theirs;
        // Image records seldom carry the planes of the slices (Image Position and Orientation are
        // optional keys, PS3.3 F.5.24; dcmmkdir's general purpose profile writes none). Where the
        // series' first file has a position and the record none, every file of the series gives its
        // own plane, so that the reading order is the one the files give, as a scan finds it.
        if (!h.Image.Position && file.Image.Position) {
            if (h.Image.File == file.Image.File) {
                h.Image.Position = file.Image.Position;
                h.Image.Orientation = file.Image.Orientation;
            } else if (std::optional<TImageHeader> own = TImageHeader::Read(h.Image.File)) {
                h.Image.Position = own->Image.Position;
                h.Image.Orientation = own->Image.Orientation;
            }
        }
    }

    fFromDicomDir.store(true);
    // The folder list as a scan would make it: each folder's files in natural name order.
    std::vector<const TImageHeader*> byPath;
    for (const TImageHeader& h : headers)
        byPath.push_back(&h);
    std::stable_sort(byPath.begin(), byPath.end(), [](const TImageHeader* a, const TImageHeader* b) {
        return TNaturalOrder::Less(a->Image.File.native(), b->Image.File.native());
    });
    for (const TImageHeader* h : byPath) {
        Scanner.AddDicomFile(h->Image.File);
        Model.Add(*h);
        fDicomFiles.fetch_add(1, std::memory_order_relaxed);
    }
    fFolders.store(Scanner.FolderList().size(), std::memory_order_relaxed);
    Model.Finish();
    return true;
}

} // namespace calyxa

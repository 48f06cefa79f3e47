// What a retrieval running on a worker has put into the cache so far, for the window that shows the
// first picture at once while the rest arrive, and opens the whole at the end with that picture still
// on screen. The retrieving threads report each file whole in the cache (Arrived); the window's
// thread asks what to show now (TakeFirst) and, once the retrieval ended, what to open (End).
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>

namespace calyxa::archive {

class TRetrievalArrivals {
public:
    // What to open once a retrieval ended: the folder, and the file to show in it (empty: the first).
    struct TOpening {
        std::filesystem::path Folder;
        std::filesystem::path Keep;
    };

    // Any thread: the file is whole in the cache. True for the first one, which is the one to show.
    bool Arrived(const std::filesystem::path& file);
    int Count() const;

    // The window's thread: the first file to arrive, once, while the retrieval runs; nothing before
    // it arrived, after it was taken, or once the retrieval ended.
    std::optional<std::filesystem::path> TakeFirst();

    // The window's thread, when the retrieval ended, with the folder the batch opens. A retrieval that
    // succeeded opens it (everything may have been in the cache already: nothing arrived); one that
    // failed or was cancelled opens it where something arrived, so that what came can be looked at,
    // and nothing where nothing did. The first file to arrive is the one to keep on screen.
    std::optional<TOpening> End(bool succeeded, const std::filesystem::path& folder);
    bool Ended() const;

private:
    mutable std::mutex fMutex;
    std::filesystem::path fFirst;
    int fCount = 0;
    bool fFirstTaken = false;
    bool fEnded = false;
};

} // namespace calyxa::archive

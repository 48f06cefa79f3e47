// Search and retrieval from one archive, whatever its protocol. Every call blocks until done and
// throws TArchiveError when it fails; a caller that must stay responsive runs it on a worker and
// cancels through TRetrieveControl.
#pragma once

#include "TArchiveRecords.h"
#include "TArchiveServer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace calyxa::archive {

class TRetrieveCache;

// A retrieval's progress and cancel. Progress is called from the retrieving thread.
struct TRetrieveControl {
    const std::atomic<bool>* Cancel = nullptr;
    // instances stored so far, instances expected (-1 while unknown)
    std::function<void(int done, int expected)> Progress;
    bool Cancelled() const { return Cancel && Cancel->load(std::memory_order_relaxed); }
};

class TArchiveClient {
public:
    virtual ~TArchiveClient() = default;
    // A C-ECHO or a QIDO request that shows the server answers and accepts us; returns what happened
    // in words ("C-ECHO accepted by ORTHANC@127.0.0.1:4242").
    virtual std::string Echo() = 0;
    virtual std::vector<TStudyRecord> FindStudies(const TStudyQuery& query) = 0;
    virtual std::vector<TSeriesRecord> FindSeries(const std::string& studyUid) = 0;
    // Fetches a study (seriesUid empty) or one series into the cache; instances the cache holds already
    // are not fetched again where the protocol lets us tell. Returns the number of instances stored.
    virtual int Retrieve(const std::string& studyUid, const std::string& seriesUid, TRetrieveCache& cache,
                         const TRetrieveControl& control) = 0;
};

// The client for the server's protocol.
std::unique_ptr<TArchiveClient> MakeArchiveClient(const TArchiveServer& server);

} // namespace calyxa::archive

// A DICOMweb service (PS3.18) as an archive: searches by QIDO-RS (10.6), retrieval by WADO-RS (10.4) as
// multipart/related with parts of type application/dicom, each part stored in the cache as it arrives.
// Qt Network underneath; every call blocks in a local event loop, so it works on any thread, one that
// runs no event loop of its own included (a QCoreApplication is made when the program has none).
// https verifies the server's certificate against the system's store and never ignores an error.
#pragma once

#include "TArchiveClient.h"
#include "TMultipartReader.h"
#include "TQidoJson.h"

#include <cstddef>
#include <string>
#include <vector>

namespace calyxa::archive {

class TDicomWebClient final : public TArchiveClient {
public:
    struct TOptions {
        int ConnectTimeoutMs = 15000; // until the answer's first bytes
        int StallTimeoutMs = 30000;   // between bytes of an answer
        size_t MaxJsonBytes = size_t(64) << 20;
        TMultipartReader::TLimits Multipart{.MaxPartBytes = size_t(1) << 30};
    };

    explicit TDicomWebClient(TArchiveServer server) : TDicomWebClient(std::move(server), TOptions{}) { }
    TDicomWebClient(TArchiveServer server, TOptions options);

    // GET studies?limit=1: the server answers and takes our credentials.
    std::string Echo() override;
    std::vector<TStudyRecord> FindStudies(const TStudyQuery& query) override;
    std::vector<TSeriesRecord> FindSeries(const std::string& studyUid) override;
    std::vector<TInstanceRecord> FindInstances(const std::string& studyUid, const std::string& seriesUid);
    // Lists the instances of each series first (QIDO-RS), then fetches a series none of whose
    // instances the cache holds in one WADO-RS request, and of a series it holds in part only the
    // missing instances, one request each. Each part is stored (TStoreQueue: checked, flushed,
    // renamed into place) by workers while the next arrive. Returns the number of instances fetched
    // and stored.
    int Retrieve(const std::string& studyUid, const std::string& seriesUid, TRetrieveCache& cache,
                 const TRetrieveControl& control) override;

private:
    TArchiveServer FServer;
    TOptions FOptions;
    std::string FName; // the server as messages name it
};

} // namespace calyxa::archive

// Search and retrieval from a DIMSE peer (a PACS) in the Study Root model, through DCMTK's network
// library: C-ECHO (PS3.7 9.1.5), C-FIND (PS3.4 C.4.1), C-GET (PS3.4 C.4.3) and C-MOVE (PS3.4 C.4.2)
// to a storage SCP of our own. Each call opens its own associations and closes them before it
// returns; a failure is a TArchiveError naming the peer.
//
// A retrieval first asks what the archive holds: the study's SOP classes and counts (C-FIND at
// STUDY and SERIES level) and, for a series the cache holds part of, its instances (IMAGE level);
// it fetches only the instances the cache lacks (a series the cache has nothing of is asked for
// whole, without listing it), and proposes storage contexts for exactly the study's SOP classes,
// each compressed syntax the reader decodes in a context of its own so that the archive can send
// its files as it holds them. Where the archive will not answer these searches, the whole study or
// series is fetched with the common storage classes proposed.
#pragma once

#include "TArchiveClient.h"
#include "TDimseOptions.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace calyxa::archive {

class TDimseScu;

class TDimseClient final : public TArchiveClient {
public:
    // server: a DIMSE peer (Kind Dimse); anything else throws TArchiveError (Usage).
    explicit TDimseClient(TArchiveServer server, TDimseOptions options = {});

    std::string Echo() override;
    std::vector<TStudyRecord> FindStudies(const TStudyQuery& query) override;
    std::vector<TSeriesRecord> FindSeries(const std::string& studyUid) override;
    // The SOP Instance UIDs of a series (C-FIND at IMAGE level).
    std::vector<std::string> FindInstances(const std::string& studyUid, const std::string& seriesUid);
    // C-GET (or C-MOVE, TDimseOptions::Method) of the instances the cache lacks. Throws TArchiveError:
    // Cancelled (a C-CANCEL was sent; whole files only stay), Incomplete (fewer instances arrived
    // than the peer listed or announced; the others stay), BadData (objects that are not DICOM or
    // not the ones asked for were refused), and the kinds of a failed association.
    int Retrieve(const std::string& studyUid, const std::string& seriesUid, TRetrieveCache& cache,
                 const TRetrieveControl& control) override;

private:
    struct TSeriesPlan;
    struct TPlan;
    struct TRequest;

    // A new association for C-FIND in the Study Root model, open.
    std::unique_ptr<TDimseScu> OpenFind();
    TPlan Plan(const std::string& studyUid, const std::string& seriesUid, const TRetrieveCache& cache);
    std::vector<TRequest> Requests(const TPlan& plan, const std::string& seriesUid) const;
    // Empty (and refusal says why) when the peer refused the C-GET before sending anything.
    std::optional<int> RetrieveByGet(const TPlan& plan, const std::vector<TRequest>& requests, TRetrieveCache& cache,
                                     const TRetrieveControl& control, std::string& refusal);
    int RetrieveByMove(const TPlan& plan, const std::vector<TRequest>& requests, TRetrieveCache& cache,
                       const TRetrieveControl& control);
    std::vector<TSeriesRecord> FindSeriesOn(TDimseScu& scu, const std::string& studyUid);
    std::vector<std::string> FindInstancesOn(TDimseScu& scu, const std::string& studyUid, const std::string& seriesUid);

    TArchiveServer FServer;
    TDimseOptions FOptions;
};

// The client for a DIMSE peer (the archive factory's hook for TArchiveServer::TKind::Dimse).
std::unique_ptr<TArchiveClient> MakeDimseClient(const TArchiveServer& server);

} // namespace calyxa::archive

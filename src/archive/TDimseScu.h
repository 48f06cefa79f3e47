// One association with a DIMSE peer, through DCMTK's DcmSCU: the association's negotiation with its
// timeouts, C-ECHO, C-FIND, and C-GET and C-MOVE into the retrieval cache. Every DCMTK condition
// and every failure status of the peer becomes a TArchiveError naming the peer and what failed; the
// association is aborted before the error leaves. Only the archive library's own sources see it.
#pragma once

#include "TArchiveClient.h"
#include "TArchiveServer.h"
#include "TDimseOptions.h"
#include "TRetrieveCache.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmnet/scu.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace calyxa::archive {

class TDimseStoreScp;

class TDimseScu : public DcmSCU {
public:
    TDimseScu(const TArchiveServer& server, const TDimseOptions& options);
    ~TDimseScu() override;
    TDimseScu(const TDimseScu&) = delete;
    TDimseScu& operator=(const TDimseScu&) = delete;

    // Proposes a context (before Open). role ASC_SC_ROLE_SCP: we take C-STOREs on it (C-GET).
    void AddContext(const std::string& abstractSyntax, const std::vector<std::string>& transferSyntaxes,
                    T_ASC_SC_ROLE role = ASC_SC_ROLE_DEFAULT);
    // Opens the association; purpose names it in messages ("C-FIND"). Throws TArchiveError:
    // Unreachable (no connection), Refused (rejected, with the peer's reason in words, or none of
    // the contexts accepted), Timeout (no answer to the request), Protocol (an answer that is not DICOM).
    void Open(const std::string& purpose);
    // The context accepted for an abstract syntax; 0 when the peer accepted none.
    T_ASC_PresentationContextID Accepted(const std::string& abstractSyntax);
    // Releases the association (aborts it when the release fails); nothing when none is open.
    void Close();
    void Abort();

    void Echo();

    // C-FIND with the keys on the model's context: onMatch gets each match's identifier with its
    // text converted to UTF-8 from the peer's Specific Character Set (where DCMTK can). After limit
    // matches (0: no limit) the search is cancelled (C-CANCEL) and later matches are dropped.
    // Returns whether the limit cut it short.
    bool Find(const std::string& model, DcmDataset& keys, unsigned limit,
              const std::function<void(DcmDataset&)>& onMatch);

    // What one C-GET or C-MOVE did, from the peer's responses and from what we stored.
    struct TTally {
        int Stored = 0;     // instances stored into the cache
        int Announced = -1; // the peer's count of sub-operations (completed + failed + warning + remaining)
        int Completed = 0, Failed = 0, Warning = 0;
        std::uint16_t Status = 0; // the final response's status
        bool Final = false;       // the final response arrived
        bool Cancelled = false;   // we sent a C-CANCEL
        int BadData = 0;          // objects refused: not DICOM, or not what was asked
        std::string FirstBadData; // why the first was refused
        std::string ErrorComment; // the final response's Error Comment, if any
    };
    // Where a retrieval's instances go and what they must be.
    struct TTarget {
        TRetrieveCache* Cache = nullptr;
        TRetrieveCache::TExpected Expected;            // study (and series) asked for
        const std::set<std::string>* Wanted = nullptr; // the instances asked for (IMAGE level); null: any
        const TRetrieveControl* Control = nullptr;
        std::function<void(const TTally&)> Progress; // after each response and each instance
    };

    // C-GET (PS3.4 C.4.3) with the keys: instances arrive on this association as C-STORE
    // sub-operations and go through the cache. A cancel (target.Control) sends C-CANCEL and waits
    // a little for the final response. Throws TArchiveError for a broken association or a stall
    // (Timeout) and for a cache that cannot be written (Storage).
    TTally Get(DcmDataset& keys, const TTarget& target);
    // C-MOVE (PS3.4 C.4.2) to destination, whose instances our storage SCP takes; its count of
    // stored instances fills the tally. The stall timeout counts from the last response or the
    // last instance the SCP took.
    TTally Move(const std::string& destination, DcmDataset& keys, TDimseStoreScp& scp, const TTarget& target);

    // The peer as messages name it.
    const std::string& Peer() const { return FPeer; }

    // The TArchiveError for a DCMTK condition met during what ("the C-FIND"); aborts the association.
    [[noreturn]] void Fail(const OFCondition& cond, const std::string& what);

    // Keeps DCMTK from writing its log to stderr, once per process, unless the environment asks for
    // it (CALYXA_DCMTK_LOG=trace|debug|info|warn|error).
    static void QuietLibraryLog();

protected:
    OFCondition handleFINDResponse(T_ASC_PresentationContextID presID, QRResponse* response,
                                   OFBool& waitForNextResponse) override;
    OFCondition handleCGETSession(T_ASC_PresentationContextID presID, DcmDataset* dataset,
                                  OFList<RetrieveResponse*>* responses) override;

private:
    using TClock = std::chrono::steady_clock;

    struct TFindState {
        unsigned Limit = 0;
        unsigned Count = 0;
        const std::function<void(DcmDataset&)>* OnMatch = nullptr;
        bool CancelSent = false;
        bool CutShort = false; // stopped waiting for the peer's last response
        TClock::time_point CancelAt;
        std::uint16_t Status = 0;
        std::exception_ptr Error;
    };
    struct TGetState {
        const TTarget* Target = nullptr;
        TTally Tally;
        std::exception_ptr Error; // a cache that cannot be written, or what Progress threw
    };

    // Calls the target's Progress with the tally.
    void Report(TGetState& state);
    // Receives one C-STORE sub-operation into the cache and answers it.
    OFCondition TakeStore(T_ASC_PresentationContextID presID, T_DIMSE_C_StoreRQ& request, TGetState& state);
    // The C-MOVE request to destination with the keys; its message ID, which a C-CANCEL names.
    Uint16 SendMoveRequest(T_ASC_PresentationContextID id, const std::string& destination, DcmDataset& keys);
    void SendMoveCancel(T_ASC_PresentationContextID id, Uint16 messageId);
    // The instances the storage SCP took since the C-MOVE began, into the tally.
    static void CountArrivals(TTally& tally, const TDimseStoreScp& scp, int storedBefore, int badBefore);
    // One C-MOVE response (its status detail taken over and deleted) into the tally; true while it
    // is pending. A message that is not a C-MOVE response fails the C-MOVE.
    bool TakeMoveResponse(T_ASC_PresentationContextID pcid, const T_DIMSE_Message& message, DcmDataset* statusDetail,
                          TTally& tally);
    // The rejection's reason in words, asked for again on an association of our own with the same
    // contexts (DcmSCU keeps the reason to itself): "it does not answer to the called AE title X".
    std::string RejectionReason();

    struct TContext {
        std::string AbstractSyntax;
        std::vector<std::string> TransferSyntaxes;
        T_ASC_SC_ROLE Role;
    };

    std::vector<TContext> FContexts; // as proposed, for asking the reason of a rejection
    std::string FPeer;
    std::string FCallingAet;
    std::string FCalledAet;
    std::string FHost;
    std::uint16_t FPort;
    TDimseOptions FOptions;
    TFindState* FFind = nullptr;
    TGetState* FGet = nullptr;
    bool FAnswered = false; // the operation under way had an answer from the peer
};

} // namespace calyxa::archive

/*
 * Runs verification, search, C-GET and C-MOVE over one association of DCMTK's DcmSCU, and turns
 * its conditions and the peer's statuses into TArchiveError. Contexts are added first, then Open
 * negotiates them, requests follow, and Close or Abort ends the association. During a search or
 * C-GET, a state on the caller's stack is reachable through FFind or FGet, so that the handlers
 * DCMTK calls back can fill it; exceptions raised in them are held there and rethrown once DCMTK
 * has returned. A C-GET takes its instances on this same association, while a C-MOVE reads just
 * the responses here and counts arrivals in the storage SCP.
 */
#include "TDimseScu.h"

#include "TArchiveError.h"
#include "TDimseStoreScp.h"

#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcuid.h"
#include "dcmtk/dcmnet/diutil.h"
#include "dcmtk/oflog/oflog.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

namespace calyxa::archive {

namespace {

using TKind = TArchiveError::TKind;

// Message IDs of the C-MOVE requests this class builds itself (the C-CANCEL must name them); far
// above the ones DcmSCU counts up from 1 for the other requests of an association.
constexpr Uint16 kMoveMessageIdBase = 0xC000;

// A pending status (0xFF00 or 0xFF01) promises further responses; any other ends the exchange.
bool IsPending(Uint16 status) { return DICOM_PENDING_STATUS(status); }

std::string Arrived(int n) { return std::to_string(n) + (n == 1 ? " instance had arrived" : " instances had arrived"); }

// Four digits from the highest nibble down, leading zeros kept: 0xA700 is read with shifts 12, 8,
// 4 and 0 as A, 7, 0, 0.
std::string Hex(Uint16 status)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s = "0x";
    for (int shift = 12; shift >= 0; shift -= 4)
        s += digits[(status >> shift) & 0xF];
    return s;
}

// The condition's own words, its last line (DCMTK nests the cause below a summary).
std::string ConditionText(const OFCondition& cond)
{
    // Trailing newlines and blanks go first; otherwise the search for the last line break would
    // find the one at the end and leave an empty text.
    std::string text = cond.text();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    const size_t line = text.rfind('\n');
    if (line != std::string::npos)
        text = text.substr(line + 1);
    // "0006:031c TCP Initialization Error: Connection refused" -> "connection refused"
    if (text.size() > 10 && text[4] == ':' && text[9] == ' ')
        text = text.substr(10);
    // The prefixes are tried in this order and cut just at the start of the text, so one that
    // follows the other is removed as well.
    for (const char* prefix : {"TCP Initialization Error: ", "Attempt to connect to "}) {
        const size_t at = text.find(prefix);
        if (at == 0)
            text = text.substr(std::strlen(prefix));
    }
    // The text is placed after a colon in a longer sentence, so its capital is lowered, unless a
    // second capital shows an abbreviation: "Connection refused" becomes "connection refused",
    // while "TCP error" stays.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || !(text[1] >= 'A' && text[1] <= 'Z')))
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes above 0x7F have where char is signed.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Gives an empty string when the response had no status detail or the detail has no Error Comment,
// so callers need no null test.
std::string ErrorCommentOf(DcmDataset* statusDetail)
{
    OFString comment;
    if (statusDetail && statusDetail->findAndGetOFString(DCM_ErrorComment, comment).good())
        return comment.c_str();
    return {};
}

// Text in the peer's Specific Character Set made UTF-8 (DCMTK converts through iconv); what it
// cannot convert stays as it was, and the reader of the values replaces what is not UTF-8.
void TextToUtf8(DcmDataset& data) { data.convertToUTF8(); }

// One C-GET or C-MOVE response into the tally: the sub-operation counts it carries (the flags name
// them for its kind of response) and, for the final one, its status and Error Comment, the count of
// sub-operations being no smaller than those accounted for. Returns whether more responses follow.
template <typename TResponse>
bool TakeResponse(const TResponse& r, unsigned completedFlag, unsigned failedFlag, unsigned warningFlag,
                  unsigned remainingFlag, DcmDataset* statusDetail, TDimseScu::TTally& tally)
{
    // The counts are optional in a response. One that is left out keeps the value of an earlier
    // response instead of falling to zero.
    if (r.opts & completedFlag)
        tally.Completed = r.NumberOfCompletedSubOperations;
    if (r.opts & failedFlag)
        tally.Failed = r.NumberOfFailedSubOperations;
    if (r.opts & warningFlag)
        tally.Warning = r.NumberOfWarningSubOperations;
    // The total is what remains plus what is accounted for, so the three counts above must be
    // taken first. With 7 remaining, 2 completed, 1 failed and 0 with warnings, 10 are announced.
    if (r.opts & remainingFlag)
        tally.Announced = r.NumberOfRemainingSubOperations + tally.Completed + tally.Failed + tally.Warning;
    const bool pending = IsPending(r.DimseStatus);
    if (!pending) {
        tally.Status = r.DimseStatus;
        tally.Final = true;
        tally.ErrorComment = ErrorCommentOf(statusDetail);
        // A final response may leave out the remaining count, so the earlier total stands unless
        // the final counts exceed it: 10 announced, then 8 completed and 3 failed, gives 11. With
        // no total before, the sum itself becomes the total.
        tally.Announced = std::max(tally.Announced, tally.Completed + tally.Failed + tally.Warning);
    }
    return pending;
}

} // namespace

// Sets the parameters without connecting; Open does that. The titles, host and port are also kept
// in members because RejectionReason builds a second request from them outside DcmSCU.
TDimseScu::TDimseScu(const TArchiveServer& server, const TDimseOptions& options)
    : FPeer(server.Display()), FCallingAet(server.CallingAet), FCalledAet(server.CalledAet), FHost(server.Host),
      FPort(server.Port), FOptions(options)
{
    QuietLibraryLog();
    setAETitle(FCallingAet.c_str());
    setPeerAETitle(FCalledAet.c_str());
    setPeerHostName(FHost.c_str());
    setPeerPort(FPort);
    setConnectionTimeout(options.ConnectSeconds);
    setACSETimeout(static_cast<Uint32>(options.AcseSeconds));
    // DCMTK applies the DIMSE timeout set below in non-blocking mode only; in blocking mode a
    // silent peer would hold the caller without limit.
    setDIMSEBlockingMode(DIMSE_NONBLOCKING);
    setDIMSETimeout(static_cast<Uint32>(options.StallSeconds));
    setMaxReceivePDULength(ASC_MAXIMUMPDUSIZE);
    setProgressNotificationMode(OFFalse);
    setStorageMode(DCMSCU_STORAGE_BIT_PRESERVING);
}

// An association still open here, for instance when an exception skipped Close, is aborted and not
// released: a release would have to wait for the peer's answer.
TDimseScu::~TDimseScu()
{
    if (isConnected())
        abortAssociation();
}

// DCMTK's log configuration belongs to the whole process, so it is set once, by the first object
// constructed. Later changes to the environment variable have no effect. Its value is compared
// without regard to case, and an unknown name leaves the log off.
void TDimseScu::QuietLibraryLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        OFLogger::LogLevel level = OFLogger::OFF_LOG_LEVEL;
        if (const char* asked = std::getenv("CALYXA_DCMTK_LOG")) {
            const std::string name = Lower(asked);
            if (name == "trace")
                level = OFLogger::TRACE_LOG_LEVEL;
            else if (name == "debug")
                level = OFLogger::DEBUG_LOG_LEVEL;
            else if (name == "info")
                level = OFLogger::INFO_LOG_LEVEL;
            else if (name == "warn")
                level = OFLogger::WARN_LOG_LEVEL;
            else if (name == "error")
                level = OFLogger::ERROR_LOG_LEVEL;
        }
        OFLog::configure(level);
    });
}

// Must run before Open, which proposes the contexts gathered so far. Each one is also noted in
// FContexts, so that RejectionReason can repeat the same proposal.
void TDimseScu::AddContext(const std::string& abstractSyntax, const std::vector<std::string>& transferSyntaxes,
                           T_ASC_SC_ROLE role)
{
    OFList<OFString> syntaxes;
    for (const std::string& s : transferSyntaxes)
        syntaxes.push_back(s.c_str());
    const OFCondition cond = addPresentationContext(abstractSyntax.c_str(), syntaxes, role);
    FContexts.push_back({abstractSyntax, transferSyntaxes, role});
    if (cond.bad())
        throw TArchiveError(TKind::Usage,
                            "cannot propose " + abstractSyntax + " to " + FPeer + ": " + ConditionText(cond));
}

// Returns with the association open or throws. The tests below run from the specific to the
// general: what no test recognises is taken for a connection that could not be made, so a new case
// has to go before the last throw.
void TDimseScu::Open(const std::string& purpose)
{
    OFCondition cond = initNetwork();
    if (cond.bad())
        throw TArchiveError(TKind::Usage,
                            "cannot prepare the association with " + FPeer + " for " + purpose + ": "
                                + ConditionText(cond));
    cond = negotiateAssociation();
    if (cond.good())
        return;
    const std::string text = ConditionText(cond);
    const std::string lower = Lower(text);
    // The condition tells that the peer rejected the association but not why, so the reason is
    // fetched with a second request, which can take up to another round of timeouts.
    if (cond == DUL_ASSOCIATIONREJECTED)
        throw TArchiveError(TKind::Refused,
                            FPeer + " rejected the association for " + purpose + ": " + RejectionReason());
    if (cond == NET_EC_NoAcceptablePresentationContexts || cond == EC_IllegalCall)
        throw TArchiveError(TKind::Refused,
                            FPeer + " accepted the association but none of what it was asked for (" + purpose + ")");
    if (cond == DUL_READTIMEOUT || lower.find("timeout") != std::string::npos
        || lower.find("timed out") != std::string::npos) {
        // Two different waits can run out. A text that speaks of TCP or connecting means that no
        // connection came about, reported with ConnectSeconds; otherwise the peer was reached and
        // stayed silent, reported with AcseSeconds.
        if (lower.find("tcp") != std::string::npos || lower.find("connect") != std::string::npos)
            throw TArchiveError(TKind::Unreachable,
                                "cannot connect to " + FPeer + ": no answer within "
                                    + std::to_string(FOptions.ConnectSeconds) + " s");
        throw TArchiveError(TKind::Timeout,
                            FPeer + " took the connection but did not answer the association request within "
                                + std::to_string(FOptions.AcseSeconds) + " s");
    }
    if (cond == DUL_PEERABORTEDASSOCIATION || cond == DUL_NETWORKCLOSED)
        throw TArchiveError(TKind::Refused, FPeer + " closed the connection without answering the association request");
    if (cond == DUL_ILLEGALPDU || cond == DUL_UNEXPECTEDPDU || cond == DUL_ILLEGALPDULENGTH
        || cond == DUL_UNSUPPORTEDPEERPROTOCOL || cond.code() == DULC_UNRECOGNIZEDPDUTYPE)
        throw TArchiveError(TKind::Protocol,
                            FPeer + " answered the association request with something that is not DICOM (" + text
                                + "): is " + std::to_string(FPort) + " its DICOM port?");
    // A connection that could not be made: refused, unknown host, no route.
    throw TArchiveError(TKind::Unreachable, "cannot connect to " + FPeer + ": " + text);
}

// Repeats the rejected request through DCMTK's lower-level ASC functions, with the same titles and
// contexts, because these give access to the reject parameters. It does not throw TArchiveError
// itself: when the second attempt fails in some other way, the text set at the start is returned.
std::string TDimseScu::RejectionReason()
{
    T_ASC_Network* net = nullptr;
    T_ASC_Parameters* params = nullptr;
    T_ASC_Association* assoc = nullptr;
    std::string why = "no reason could be learnt";
    if (ASC_initializeNetwork(NET_REQUESTOR, 0, FOptions.AcseSeconds, &net).bad())
        return why;
    if (ASC_createAssociationParameters(&params, ASC_DEFAULTMAXPDU).good()) {
        ASC_setAPTitles(params, FCallingAet.c_str(), FCalledAet.c_str(), nullptr);
        const std::string address = FHost + ":" + std::to_string(FPort);
        ASC_setPresentationAddresses(params, "localhost", address.c_str());
        // Presentation context IDs are odd in DICOM, hence the step of two: the first three
        // contexts get 1, 3 and 5.
        T_ASC_PresentationContextID id = 1;
        for (const TContext& c : FContexts) {
            std::vector<const char*> syntaxes;
            for (const std::string& t : c.TransferSyntaxes)
                syntaxes.push_back(t.c_str());
            ASC_addPresentationContext(params, id, c.AbstractSyntax.c_str(), syntaxes.data(),
                                       static_cast<int>(syntaxes.size()), c.Role);
            id = static_cast<T_ASC_PresentationContextID>(id + 2);
        }
        const OFCondition cond = ASC_requestAssociation(net, params, &assoc);
        if (cond == DUL_ASSOCIATIONREJECTED) {
            T_ASC_RejectParameters rejection{};
            ASC_getRejectParameters(params, &rejection);
            const char* lasting = rejection.result == ASC_RESULT_REJECTEDTRANSIENT ? "transient" : "permanent";
            switch (rejection.reason) {
            case ASC_REASON_SU_CALLEDAETITLENOTRECOGNIZED:
                why = "it does not answer to the called AE title \"" + FCalledAet + "\"";
                break;
            case ASC_REASON_SU_CALLINGAETITLENOTRECOGNIZED:
                why = "it does not know our AE title \"" + FCallingAet + "\"";
                break;
            case ASC_REASON_SU_APPCONTEXTNAMENOTSUPPORTED:
                why = "it does not support the DICOM application context";
                break;
            case ASC_REASON_SP_ACSE_PROTOCOLVERSIONNOTSUPPORTED:
                why = "it does not support our protocol version";
                break;
            case ASC_REASON_SP_PRES_TEMPORARYCONGESTION: why = "it is congested"; break;
            case ASC_REASON_SP_PRES_LOCALLIMITEXCEEDED: why = "it has too many associations open"; break;
            default: why = "it gave no reason"; break;
            }
            why += std::string(" (") + lasting;
            // These two codes mean that the peer named no reason, and they reach the default case
            // above; the hint gives the user something to look into.
            if (rejection.reason == ASC_REASON_SU_NOREASON || rejection.reason == ASC_REASON_SP_ACSE_NOREASON)
                why += "; an archive may reject an association for a service it does not offer";
            why += ")";
        } else if (cond.good()) {
            // The second request can succeed where the first was rejected, for example when a
            // congested peer has recovered. The new association is not used and is released at
            // once.
            why = "it gave no reason, and took a second request at once: try again";
            ASC_releaseAssociation(assoc);
        }
    }
    // Once the request has created an association, that owns the parameters, and destroying both
    // would free them twice. The parameters are destroyed on their own just when no association
    // came into being.
    if (assoc)
        ASC_destroyAssociation(&assoc); // the parameters go with it
    else if (params)
        ASC_destroyAssociationParameters(&params);
    // Dropped last, because the association destroyed above was made on this network.
    ASC_dropNetwork(&net);
    return why;
}

// Returns 0 when the peer accepted no context for this abstract syntax; valid IDs are odd, so 0
// cannot be one of them. Echo, Find, Get and Move test for it before they send.
T_ASC_PresentationContextID TDimseScu::Accepted(const std::string& abstractSyntax)
{
    return findAnyPresentationContextID(abstractSyntax.c_str(), "");
}

// Does nothing without a connection, so it may follow Abort. The second isConnected is needed
// because a failed release may already have taken the connection down.
void TDimseScu::Close()
{
    if (!isConnected())
        return;
    if (releaseAssociation().bad() && isConnected())
        abortAssociation();
}

void TDimseScu::Abort()
{
    if (isConnected())
        abortAssociation();
}

// Does not return: each path ends in a throw, and callers rely on that by going on without a
// return of their own. The association is aborted first, since after a failed exchange nobody
// knows which messages are still under way.
void TDimseScu::Fail(const OFCondition& cond, const std::string& what)
{
    Abort();
    if (cond == DIMSE_NODATAAVAILABLE || cond == DUL_READTIMEOUT)
        throw TArchiveError(TKind::Timeout,
                            FPeer + " sent nothing for " + std::to_string(FOptions.StallSeconds) + " s during " + what);
    // FAnswered separates the two meanings of an abort. It is cleared before a request goes out
    // and set when a response or sub-operation comes in.
    if (cond == DUL_PEERABORTEDASSOCIATION) {
        // An abort before any answer is the peer's no to the request (an archive that does not let
        // our AE title search or retrieve answers so); one later breaks off what was under way.
        if (!FAnswered)
            throw TArchiveError(TKind::Refused,
                                FPeer + " aborted the association at " + what
                                    + " request (an archive does so when it does not let AE title " + FCallingAet
                                    + " do that)");
        throw TArchiveError(TKind::Protocol, FPeer + " aborted the association in the middle of " + what);
    }
    if (cond == DUL_PEERREQUESTEDRELEASE)
        throw TArchiveError(TKind::Protocol, FPeer + " ended the association in the middle of " + what);
    if (cond == DUL_NETWORKCLOSED || cond == DIMSE_READPDVFAILED || cond == DIMSE_RECEIVEFAILED
        || cond == DIMSE_SENDFAILED || cond.code() == DULC_TCPIOERROR)
        throw TArchiveError(TKind::Protocol,
                            "the connection to " + FPeer + " broke during " + what + ": " + ConditionText(cond));
    throw TArchiveError(TKind::Protocol, FPeer + " broke the protocol during " + what + ": " + ConditionText(cond));
}

void TDimseScu::Echo()
{
    const T_ASC_PresentationContextID id = Accepted(UID_VerificationSOPClass);
    if (id == 0)
        throw TArchiveError(TKind::Refused, FPeer + " does not offer C-ECHO");
    // Nothing sets the flag again during a C-ECHO, so an abort by the peer here is reported as
    // Refused.
    FAnswered = false;
    const OFCondition cond = sendECHORequest(id);
    if (cond.bad())
        Fail(cond, "the C-ECHO");
}

// Hands the matches to onMatch as they arrive and returns whether the search was cut off at limit;
// a limit of 0 means none. The result is true also when the peer had exactly limit matches,
// because the cancel goes out with the last one wanted.
bool TDimseScu::Find(const std::string& model, DcmDataset& keys, unsigned limit,
                     const std::function<void(DcmDataset&)>& onMatch)
{
    const T_ASC_PresentationContextID id = Accepted(model);
    if (id == 0)
        throw TArchiveError(TKind::Refused, FPeer + " does not offer C-FIND in the Study Root model");
    TFindState state;
    state.Limit = limit;
    state.OnMatch = &onMatch;
    FFind = &state;
    FAnswered = false;
    const OFCondition cond = sendFINDRequest(id, &keys, nullptr);
    // The state lives on this stack frame, so the pointer is cleared as soon as DCMTK returns and
    // before anything below can throw.
    FFind = nullptr;
    // Looked at before cond, which can be good here: the handler ends the wait normally after an
    // exception. The peer may still be sending matches, so the association cannot be used again.
    if (state.Error) {
        Abort();
        std::rethrow_exception(state.Error);
    }
    if (state.CutShort || (cond.bad() && state.CancelSent)) {
        // The peer did not end the cancelled search in time: what it sends now is not wanted.
        Abort();
        return true;
    }
    if (cond.bad())
        Fail(cond, "the C-FIND");
    // Two final statuses count as a good end: success, and the one a peer gives after a C-CANCEL.
    // Others, such as 0xA700, are a refusal.
    if (state.Status != STATUS_Success && state.Status != STATUS_FIND_Cancel_MatchingTerminatedDueToCancelRequest) {
        Abort();
        throw TArchiveError(TKind::Refused,
                            FPeer + " refused the C-FIND: " + DU_cfindStatusString(state.Status) + " ("
                                + Hex(state.Status) + ")");
    }
    return state.CancelSent;
}

// DCMTK calls this for each response while sendFINDRequest runs. The wait flag starts as false, so
// the early returns end the search, and it turns true once the response is known to be pending.
OFCondition TDimseScu::handleFINDResponse(T_ASC_PresentationContextID presID, QRResponse* response,
                                          OFBool& waitForNextResponse)
{
    waitForNextResponse = OFFalse;
    FAnswered = true;
    if (!FFind || !response)
        return EC_Normal;
    TFindState& s = *FFind;
    if (!IsPending(response->m_status)) {
        s.Status = response->m_status;
        return EC_Normal;
    }
    waitForNextResponse = OFTrue;
    // Matches that still come in after the limit are dropped without being converted or passed on.
    if (response->m_dataset && (s.Limit == 0 || s.Count < s.Limit)) {
        ++s.Count;
        try {
            TextToUtf8(*response->m_dataset);
            (*s.OnMatch)(*response->m_dataset);
        } catch (...) {
            // An exception must not unwind through DCMTK's frames, so it is held here and Find
            // rethrows it.
            s.Error = std::current_exception();
            waitForNextResponse = OFFalse;
            return EC_Normal;
        }
        // With a limit of 2, the second match is still delivered and brings Count to 2, then the
        // C-CANCEL goes out. A third match takes the other branch, which just watches the time.
        if (s.Limit != 0 && s.Count >= s.Limit && !s.CancelSent) {
            s.CancelSent = true;
            s.CancelAt = TClock::now();
            if (sendCANCELRequest(presID).bad()) {
                s.CutShort = true;
                waitForNextResponse = OFFalse;
            }
        }
    } else if (s.CancelSent && TClock::now() - s.CancelAt > std::chrono::seconds(FOptions.CancelSeconds)) {
        // This is reached only when a further response comes in. A peer that falls silent after
        // the cancel runs into the DIMSE timeout instead, and Find treats that failure as a cut
        // search too.
        s.CutShort = true;
        waitForNextResponse = OFFalse;
    }
    return EC_Normal;
}

// Throws for a broken exchange or a held exception, but not for a failed or warning status,
// refused objects or a cancel: these are in the returned tally, and the caller has to look at
// them. Final is set when the peer's last response was read.
TDimseScu::TTally TDimseScu::Get(DcmDataset& keys, const TTarget& target)
{
    const T_ASC_PresentationContextID id = Accepted(UID_GETStudyRootQueryRetrieveInformationModel);
    if (id == 0)
        throw TArchiveError(TKind::Refused, FPeer + " does not offer C-GET in the Study Root model");
    TGetState state;
    state.Target = &target;
    FGet = &state;
    FAnswered = false;
    const OFCondition cond = sendCGETRequest(id, &keys, nullptr);
    FGet = nullptr;
    if (state.Error) {
        Abort();
        std::rethrow_exception(state.Error);
    }
    if (cond.bad())
        Fail(cond, "the C-GET (" + Arrived(state.Tally.Stored) + ")");
    return state.Tally;
}

// Does nothing once an error is held, so the first exception is the one Get rethrows.
void TDimseScu::Report(TGetState& state)
{
    // The caller's callback must not unwind through DCMTK's frames: what it throws ends the C-GET.
    if (!state.Target->Progress || state.Error)
        return;
    try {
        state.Target->Progress(state.Tally);
    } catch (...) {
        state.Error = std::current_exception();
    }
}

// Handles one C-STORE sub-operation: receive into a temporary file, check, hand over to the cache,
// answer. The returned condition speaks of the network exchange alone; refused objects are counted
// in the tally, and errors that must stop the retrieval go into state.Error.
OFCondition TDimseScu::TakeStore(T_ASC_PresentationContextID presID, T_DIMSE_C_StoreRQ& request, TGetState& state)
{
    const TTarget& target = *state.Target;
    const std::filesystem::path temporary = target.Cache->TemporaryName();
    T_ASC_PresentationContextID id = presID;
    // The data set goes to the file as it arrives (bit-preserving, behind a meta header).
    const OFCondition received = DcmSCU::handleSTORERequestFile(&id, temporary.c_str(), &request);
    if (received.bad()) {
        // A partly received file is removed and no answer is sent, since the exchange itself has
        // failed. The error_code form of remove does not throw if the file was not created.
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        return received;
    }
    Uint16 status = STATUS_Success;
    try {
        TRetrieveCache::TExpected expected = target.Expected;
        expected.SopUid = request.AffectedSOPInstanceUID;
        // A null Wanted accepts whichever instance the peer sends. The check comes after reception
        // because the data set follows the command on the association and has to be read in either
        // case.
        if (target.Wanted && !target.Wanted->count(expected.SopUid))
            throw TArchiveError(TKind::BadData, "instance " + expected.SopUid + " was not asked for");
        target.Cache->StoreFile(temporary, expected);
        // Counted only after StoreFile has returned without an exception, so Stored holds no
        // refused instance.
        ++state.Tally.Stored;
    } catch (const TArchiveError& e) {
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        // Bad data concerns this one instance: it is refused and the transfer goes on. Another
        // kind would hit the next instances too, so it is held in state.Error and ends the C-GET.
        if (e.Kind() != TKind::BadData) {
            state.Error = std::current_exception();
            status = STATUS_STORE_Refused_OutOfResources;
        } else {
            // The count is compared before it is raised, so the message of the first refused
            // object is kept and later ones are merely counted.
            if (state.Tally.BadData++ == 0)
                state.Tally.FirstBadData = e.what();
            status = STATUS_STORE_Error_CannotUnderstand;
        }
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        state.Error = std::current_exception();
        status = STATUS_STORE_Refused_OutOfResources;
    }
    // The peer gets its answer even when an error is held; the session loop ends only afterwards.
    const OFCondition answered = sendSTOREResponse(id, status, request);
    Report(state);
    return answered;
}

// Called by DCMTK from within sendCGETRequest. C-GET responses and C-STORE requests arrive mixed
// on the one association, so a single loop reads both. It ends normally at the final response, at
// a held error or when the wait after a cancel is over, and with a bad condition when the exchange
// breaks or stalls.
OFCondition TDimseScu::handleCGETSession(T_ASC_PresentationContextID presID, DcmDataset* /*dataset*/,
                                         OFList<RetrieveResponse*>* /*responses*/)
{
    if (!FGet)
        return DIMSE_NULLKEY;
    TGetState& s = *FGet;
    TTally& tally = s.Tally;
    const TRetrieveControl* control = s.Target->Control;
    TClock::time_point heard = TClock::now();
    TClock::time_point cancelAt;
    for (;;) {
        // The C-CANCEL is sent once, as Cancelled then stays set. The loop goes on reading for up
        // to CancelSeconds, and instances already on their way are still stored.
        if (!tally.Cancelled && control && control->Cancelled()) {
            tally.Cancelled = true;
            cancelAt = TClock::now();
            const OFCondition sent = sendCANCELRequest(presID);
            if (sent.bad())
                return sent;
        }
        // A peer that goes on sending after the C-CANCEL is not waited for: the association is aborted.
        if (tally.Cancelled && TClock::now() - cancelAt > std::chrono::seconds(FOptions.CancelSeconds))
            return EC_Normal;
        T_DIMSE_Message message{};
        DcmDataset* statusDetail = nullptr;
        T_ASC_PresentationContextID id = 0;
        // Waits in one-second steps so that a cancel is seen while the peer is quiet.
        const OFCondition cond = receiveDIMSECommand(&id, &message, &statusDetail, nullptr, 1);
        if (cond == DIMSE_NODATAAVAILABLE) {
            if (TClock::now() - heard > std::chrono::seconds(FOptions.StallSeconds))
                return DIMSE_NODATAAVAILABLE;
            continue;
        }
        if (cond.bad()) {
            // A received status detail belongs to this loop, so the branches below free it too;
            // deleting a null pointer does nothing.
            delete statusDetail;
            return cond;
        }
        heard = TClock::now();
        FAnswered = true;
        if (message.CommandField == DIMSE_C_GET_RSP) {
            const T_DIMSE_C_GetRSP& r = message.msg.CGetRSP;
            const bool pending = TakeResponse(r, O_GET_NUMBEROFCOMPLETEDSUBOPERATIONS,
                                              O_GET_NUMBEROFFAILEDSUBOPERATIONS, O_GET_NUMBEROFWARNINGSUBOPERATIONS,
                                              O_GET_NUMBEROFREMAININGSUBOPERATIONS, statusDetail, tally);
            delete statusDetail;
            if (r.DataSetType != DIMSE_DATASET_NULL) {
                // Failed SOP Instance UID List (PS3.4 C.4.3): read and dropped, the counts tell enough.
                DcmDataset* failed = nullptr;
                // The list has to be read although it is not used: left on the association, it
                // would be in the way of the next command.
                const OFCondition read = receiveDIMSEDataset(&id, &failed);
                delete failed;
                if (read.bad())
                    return read;
            }
            Report(s);
            if (!pending || s.Error)
                return EC_Normal;
        } else if (message.CommandField == DIMSE_C_STORE_RQ) {
            delete statusDetail;
            const OFCondition stored = TakeStore(id, message.msg.CStoreRQ, s);
            if (stored.bad())
                return stored;
            if (s.Error)
                return EC_Normal;
        } else {
            delete statusDetail;
            return DIMSE_BADCOMMANDTYPE;
        }
    }
}

// The peer sends the instances to destination over associations of its own, which scp serves; this
// one carries the request, the responses and the cancel. As with Get, a failed status or a cancel
// is left in the tally for the caller to judge.
TDimseScu::TTally TDimseScu::Move(const std::string& destination, DcmDataset& keys, TDimseStoreScp& scp,
                                  const TTarget& target)
{
    const T_ASC_PresentationContextID id = Accepted(UID_MOVEStudyRootQueryRetrieveInformationModel);
    if (id == 0)
        throw TArchiveError(TKind::Refused, FPeer + " does not offer C-MOVE in the Study Root model");
    const Uint16 messageId = SendMoveRequest(id, destination, keys);

    TTally tally;
    // The SCP's counters run on across requests, so this request's share is the difference: 40
    // stored before and 52 now means that 12 arrived.
    const int storedBefore = scp.Stored();
    const int badBefore = scp.BadData();
    const auto refresh = [&] { CountArrivals(tally, scp, storedBefore, badBefore); };
    TClock::time_point heard = TClock::now();
    TClock::time_point cancelAt;
    for (;;) {
        refresh();
        // A storage failure happens in the SCP, outside this call, so it is asked for at each
        // turn. The wait below lasts one second at a time, which keeps the delay short.
        if (scp.StorageError()) {
            Abort();
            std::rethrow_exception(scp.StorageError());
        }
        if (!tally.Cancelled && target.Control && target.Control->Cancelled()) {
            tally.Cancelled = true;
            cancelAt = TClock::now();
            SendMoveCancel(id, messageId);
        }
        T_DIMSE_Message message{};
        DcmDataset* statusDetail = nullptr;
        T_ASC_PresentationContextID pcid = 0;
        const OFCondition cond = receiveDIMSECommand(&pcid, &message, &statusDetail, nullptr, 1);
        if (cond == DIMSE_NODATAAVAILABLE) {
            const auto now = TClock::now();
            if (tally.Cancelled && now - cancelAt > std::chrono::seconds(FOptions.CancelSeconds)) {
                Abort();
                // Counts once more, so that instances which came in during the last wait are in
                // the tally.
                refresh();
                return tally;
            }
            // Arriving instances count as a sign of life, because a peer may send few responses
            // while it transfers. With a last response at 100 s, a last arrival at 125 s and a
            // limit of 30 s, the wait ends after 155 s, not 130 s.
            const auto last = std::max(heard, scp.LastActivity());
            if (now - last > std::chrono::seconds(FOptions.StallSeconds))
                Fail(cond, "the C-MOVE (" + Arrived(scp.Stored() - storedBefore) + ")");
            continue;
        }
        if (cond.bad()) {
            delete statusDetail;
            Fail(cond, "the C-MOVE (" + Arrived(scp.Stored() - storedBefore) + ")");
        }
        heard = TClock::now();
        FAnswered = true;
        const bool pending = TakeMoveResponse(pcid, message, statusDetail, tally);
        refresh();
        // No DCMTK frame lies between this call and the caller of Move, so an exception from the
        // callback may pass straight through, unlike in Report.
        if (target.Progress)
            target.Progress(tally);
        if (!pending)
            return tally;
    }
}

// The message is built here and not by DcmSCU so that its ID is known and SendMoveCancel can name
// it. The ID is returned once the request and its keys have been sent; a failure to send throws.
Uint16 TDimseScu::SendMoveRequest(T_ASC_PresentationContextID id, const std::string& destination, DcmDataset& keys)
{
    static std::atomic<Uint16> counter{0};
    // The mask keeps the IDs between 0xC000 and 0xCFFF: a counter of 4097 gives 0xC001 again. The
    // counter is atomic because objects on different threads share it.
    const Uint16 messageId = static_cast<Uint16>(kMoveMessageIdBase + (counter.fetch_add(1) & 0x0FFF));
    T_DIMSE_Message request{};
    request.CommandField = DIMSE_C_MOVE_RQ;
    T_DIMSE_C_MoveRQ& rq = request.msg.CMoveRQ;
    rq.MessageID = messageId;
    rq.Priority = DIMSE_PRIORITY_MEDIUM;
    rq.DataSetType = DIMSE_DATASET_PRESENT;
    // The message fields are arrays of fixed size; strlcpy cuts a longer string to fit and still
    // ends it with a null.
    OFStandard::strlcpy(rq.AffectedSOPClassUID, UID_MOVEStudyRootQueryRetrieveInformationModel,
                        sizeof rq.AffectedSOPClassUID);
    OFStandard::strlcpy(rq.MoveDestination, destination.c_str(), sizeof rq.MoveDestination);
    FAnswered = false;
    const OFCondition cond = sendDIMSEMessage(id, &request, &keys);
    if (cond.bad())
        Fail(cond, "the C-MOVE");
    return messageId;
}

// Sends the request to stop and does not wait. Move goes on reading until the peer's final
// response or the end of CancelSeconds. If the cancel cannot be sent, Fail throws and no tally is
// returned.
void TDimseScu::SendMoveCancel(T_ASC_PresentationContextID id, Uint16 messageId)
{
    T_DIMSE_Message cancel{};
    cancel.CommandField = DIMSE_C_CANCEL_RQ;
    cancel.msg.CCancelRQ.MessageIDBeingRespondedTo = messageId;
    cancel.msg.CCancelRQ.DataSetType = DIMSE_DATASET_NULL;
    const OFCondition cond = sendDIMSEMessage(id, &cancel, nullptr);
    if (cond.bad())
        Fail(cond, "the C-CANCEL of the C-MOVE");
}

// The counts are set, not added to, so Move may call this as often as it likes without counting an
// instance twice.
void TDimseScu::CountArrivals(TTally& tally, const TDimseStoreScp& scp, int storedBefore, int badBefore)
{
    tally.Stored = scp.Stored() - storedBefore;
    tally.BadData = scp.BadData() - badBefore;
    if (tally.BadData > 0 && tally.FirstBadData.empty())
        tally.FirstBadData = scp.FirstBadData();
}

// Takes over statusDetail and frees it on each path, before Fail can throw. Returns whether
// further responses follow.
bool TDimseScu::TakeMoveResponse(T_ASC_PresentationContextID pcid, const T_DIMSE_Message& message,
                                 DcmDataset* statusDetail, TTally& tally)
{
    // Instances come in over other associations, so on this one a command other than a C-MOVE
    // response breaks the protocol.
    if (message.CommandField != DIMSE_C_MOVE_RSP) {
        delete statusDetail;
        Fail(DIMSE_BADCOMMANDTYPE, "the C-MOVE");
    }
    const T_DIMSE_C_MoveRSP& r = message.msg.CMoveRSP;
    if (r.DataSetType != DIMSE_DATASET_NULL) {
        // Failed SOP Instance UID List (PS3.4 C.4.2): read and dropped, the counts tell enough.
        DcmDataset* failed = nullptr;
        const OFCondition cond = receiveDIMSEDataset(&pcid, &failed);
        delete failed;
        if (cond.bad()) {
            delete statusDetail;
            Fail(cond, "the C-MOVE");
        }
    }
    const bool pending = TakeResponse(r, O_MOVE_NUMBEROFCOMPLETEDSUBOPERATIONS, O_MOVE_NUMBEROFFAILEDSUBOPERATIONS,
                                      O_MOVE_NUMBEROFWARNINGSUBOPERATIONS, O_MOVE_NUMBEROFREMAININGSUBOPERATIONS,
                                      statusDetail, tally);
    delete statusDetail;
    return pending;
}

} // namespace calyxa::archive

/*
 * Runs a storage SCP on a background thread and passes the instances it receives to the retrieval
 * cache. Start opens the port on the caller's thread, then the accept loop runs on its own until
 * Stop raises a flag and joins it. Each C-STORE is written to a temporary file, checked against
 * what Expect last set, stored in the cache and answered with a status. FMutex guards the
 * expectation, the activity time and the first errors, which the two threads share.
 */
#include "TDimseStoreScp.h"

#include "DimseSyntaxes.h"
#include "TArchiveError.h"
#include "TDimseScu.h"

#include "dcmtk/dcmdata/dcuid.h"

#include <filesystem>
#include <set>

namespace calyxa::archive {

using TKind = TArchiveError::TKind;

TDimseStoreScp::TDimseStoreScp(std::uint16_t port, const std::string& aet, const std::vector<std::string>& sopClasses,
                               TRetrieveCache& cache, const TDimseOptions& options)
    : FPort(port), FAet(aet), FCache(cache), FOptions(options), FLastActivity(std::chrono::steady_clock::now())
{
    TDimseScu::QuietLibraryLog();
    DcmSCPConfig& config = getConfig();
    config.setPort(port);
    config.setAETitle(aet.c_str());
    config.setRespondWithCalledAETitle(OFFalse);
    // Wakes up every second to see whether to stop.
    config.setConnectionBlockingMode(DUL_NOBLOCK);
    config.setConnectionTimeout(1);
    // DCMTK applies the DIMSE timeout only in non-blocking mode; with blocking reads a silent peer
    // would hold the association, and so the join in Stop, indefinitely.
    config.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
    config.setDIMSETimeout(static_cast<Uint32>(options.StallSeconds));
    config.setACSETimeout(static_cast<Uint32>(options.AcseSeconds));
    config.setMaxReceivePDULength(ASC_MAXIMUMPDUSIZE);
    config.setHostLookupEnabled(OFFalse);
    config.setProgressNotificationMode(OFFalse);
    OFList<OFString> syntaxes;
    for (const std::string& s : AcceptedSyntaxes())
        syntaxes.push_back(s.c_str());
    // Drops empty and repeated classes, so each gets one context: A, "", A from the caller plus
    // common classes A, B gives A, B.
    std::set<std::string> added;
    std::vector<std::string> classes = sopClasses;
    classes.insert(classes.end(), CommonStorageClasses().begin(), CommonStorageClasses().end());
    for (const std::string& c : classes)
        if (!c.empty() && added.insert(c).second)
            config.addPresentationContext(c.c_str(), syntaxes);
    OFList<OFString> echo;
    echo.push_back(UID_LittleEndianExplicitTransferSyntax);
    echo.push_back(UID_LittleEndianImplicitTransferSyntax);
    config.addPresentationContext(UID_VerificationSOPClass, echo);
}

TDimseStoreScp::~TDimseStoreScp() { Stop(); }

// The set behind wanted is not copied: it must outlive its use by the receiving thread, or be
// replaced by another call. Null accepts any instance.
void TDimseStoreScp::Expect(const TRetrieveCache::TExpected& expected, const std::set<std::string>* wanted)
{
    std::lock_guard lock(FMutex);
    FExpected = expected;
    FWanted = wanted;
}

void TDimseStoreScp::Start()
{
    // Opening the port here, before the thread exists, lets a port already in use reach the caller
    // as an exception.
    const OFCondition cond = openListenPort();
    if (cond.bad())
        throw TArchiveError(TKind::Usage,
                            "cannot take instances on port " + std::to_string(FPort) + " (AE title " + FAet
                                + "): " + cond.text());
    FStop = false;
    FThread = std::thread([this] { acceptAssociations(); });
}

// Waits for an association in progress to end, because the flag is read only between associations
// and after a connection timeout of one second. Without a running thread there is nothing to join.
void TDimseStoreScp::Stop()
{
    FStop = true;
    if (FThread.joinable())
        FThread.join();
}

std::string TDimseStoreScp::FirstBadData() const
{
    std::lock_guard lock(FMutex);
    return FFirstBadData;
}

std::chrono::steady_clock::time_point TDimseStoreScp::LastActivity() const
{
    std::lock_guard lock(FMutex);
    return FLastActivity;
}

std::exception_ptr TDimseStoreScp::StorageError() const
{
    std::lock_guard lock(FMutex);
    return FStorageError;
}

void TDimseStoreScp::Touch()
{
    std::lock_guard lock(FMutex);
    FLastActivity = std::chrono::steady_clock::now();
}

OFBool TDimseStoreScp::checkCalledAETitleAccepted(const OFString& calledAE) { return calledAE == FAet.c_str(); }

void TDimseStoreScp::notifyAssociationAcknowledge() { Touch(); }

OFBool TDimseStoreScp::stopAfterCurrentAssociation() { return FStop.load(); }

OFBool TDimseStoreScp::stopAfterConnectionTimeout() { return FStop.load(); }

OFCondition TDimseStoreScp::handleIncomingCommand(T_DIMSE_Message* incomingMsg,
                                                  const DcmPresentationContextInfo& presInfo)
{
    if (!incomingMsg || incomingMsg->CommandField != DIMSE_C_STORE_RQ)
        return DcmSCP::handleIncomingCommand(incomingMsg, presInfo);
    T_DIMSE_C_StoreRQ& request = incomingMsg->msg.CStoreRQ;
    const T_ASC_PresentationContextID id = presInfo.presentationContextID;
    Touch();
    const std::filesystem::path temporary = FCache.TemporaryName();
    // The data set is read off the association even if the instance is then refused, since the
    // peer's next command follows it.
    const OFCondition received = receiveSTORERequest(request, id, OFString(temporary.c_str()));
    if (received.bad()) {
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        return received;
    }
    Uint16 status = STATUS_Success;
    try {
        TRetrieveCache::TExpected expected;
        bool wanted = true;
        {
            std::lock_guard lock(FMutex);
            expected = FExpected;
            // After one storage failure later instances are refused without trying the cache.
            // Unwinding releases the lock before the handler below takes it again.
            if (FStorageError)
                throw TArchiveError(TKind::Storage, "the cache cannot be written");
            wanted = !FWanted || FWanted->count(request.AffectedSOPInstanceUID) > 0;
        }
        expected.SopUid = request.AffectedSOPInstanceUID;
        if (!wanted)
            throw TArchiveError(TKind::BadData,
                                std::string("instance ") + request.AffectedSOPInstanceUID + " was not asked for");
        FCache.StoreFile(temporary, expected);
        ++FStored;
    } catch (const TArchiveError& e) {
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        std::lock_guard lock(FMutex);
        if (e.Kind() == TKind::BadData) {
            // Counts every refusal but keeps only the first reason: the second finds 1 here and
            // leaves the text alone.
            if (FBadData++ == 0)
                FFirstBadData = e.what();
            status = STATUS_STORE_Error_CannotUnderstand;
        } else {
            // Keeps the original cause, which the general error thrown above for later instances
            // must not replace.
            if (!FStorageError)
                FStorageError = std::current_exception();
            status = STATUS_STORE_Refused_OutOfResources;
        }
    }
    // Marks activity again, so that time spent storing the file does not count as silence from the
    // peer.
    Touch();
    return sendSTOREResponse(id, request, status);
}

} // namespace calyxa::archive

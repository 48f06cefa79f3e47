// Our storage SCP for a C-MOVE, through DCMTK's DcmSCP: it listens on the port the user chose for
// the duration of one retrieval, answers to our own AE title only, and writes each instance it is
// sent to a temporary name in the cache, as received, before the cache checks it and renames it
// into place. It runs on a thread of its own; the retrieving thread reads its counts.
#pragma once

#include "TDimseOptions.h"
#include "TRetrieveCache.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmnet/scp.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace calyxa::archive {

class TDimseStoreScp : public DcmSCP {
public:
    // sopClasses: the storage SOP classes to take (besides the common ones). expected and wanted: what
    // the retrieval asked for (wanted null: any instance of the expected study or series).
    TDimseStoreScp(std::uint16_t port, const std::string& aet, const std::vector<std::string>& sopClasses,
                   TRetrieveCache& cache, const TDimseOptions& options);
    ~TDimseStoreScp() override;
    TDimseStoreScp(const TDimseStoreScp&) = delete;
    TDimseStoreScp& operator=(const TDimseStoreScp&) = delete;

    // What the next instances must be (set before the C-MOVE that sends them).
    void Expect(const TRetrieveCache::TExpected& expected, const std::set<std::string>* wanted);

    // Opens the port and starts taking associations on a thread. Throws TArchiveError (Usage) when
    // the port cannot be opened (in use, or privileged).
    void Start();
    // Ends after the association in progress, if any (its wait is bounded by the stall timeout).
    void Stop();

    int Stored() const { return FStored.load(); }
    int BadData() const { return FBadData.load(); }
    std::string FirstBadData() const;
    // When an instance last arrived or an association began.
    std::chrono::steady_clock::time_point LastActivity() const;
    // A cache that could not be written: the retrieval ends with it.
    std::exception_ptr StorageError() const;

protected:
    OFCondition handleIncomingCommand(T_DIMSE_Message* incomingMsg,
                                      const DcmPresentationContextInfo& presInfo) override;
    OFBool checkCalledAETitleAccepted(const OFString& calledAE) override;
    void notifyAssociationAcknowledge() override;
    OFBool stopAfterCurrentAssociation() override;
    OFBool stopAfterConnectionTimeout() override;

private:
    void Touch();

    std::uint16_t FPort;
    std::string FAet;
    TRetrieveCache& FCache;
    TDimseOptions FOptions;
    mutable std::mutex FMutex; // FExpected, FWanted, FFirstBadData, FStorageError, FLastActivity
    TRetrieveCache::TExpected FExpected;
    const std::set<std::string>* FWanted = nullptr;
    std::string FFirstBadData;
    std::exception_ptr FStorageError;
    std::chrono::steady_clock::time_point FLastActivity;
    std::atomic<int> FStored{0};
    std::atomic<int> FBadData{0};
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

} // namespace calyxa::archive

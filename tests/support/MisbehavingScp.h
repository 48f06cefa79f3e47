// A small DIMSE peer of the tests' own (DCMTK's DcmSCP on a thread, on a free port of 127.0.0.1)
// that misbehaves in the ways a real archive will not on demand: it aborts an association it
// accepted, never answers, announces more C-GET sub-operations than it sends, reports failed ones,
// sends an instance other than the one asked for or an object that is not a DICOM instance, stalls
// in the middle of a C-GET, or refuses it. It takes C-FIND, C-GET and C-ECHO in the Study Root
// model; a C-FIND fails ("unable to process"), so that a client falls back to asking for the whole
// study. Needs DCMTK's network library (DCMTK::dcmnet).
#pragma once

#include "OrthancServer.h" // FreeLoopbackPort

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdeftag.h"
#include "dcmtk/dcmdata/dcfilefo.h"
#include "dcmtk/dcmdata/dcuid.h"
#include "dcmtk/dcmnet/scp.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace calyxa::test {

class TMisbehavingScp : public DcmSCP {
public:
    enum class TAct {
        AbortAfterAccept,     // accepts the association, then aborts it at the first request
        NeverAnswer,          // accepts the association, then never answers a request
        AnnounceMoreThanSent, // C-GET: announces 3 sub-operations, sends 1, reports 3 completed
        ReportFailedSubops,   // C-GET: sends 1, reports 1 completed and 2 failed (Warning B000)
        SendOtherStudy,       // C-GET: sends an instance of another study than the one asked for
        SendNonInstance,      // C-GET: sends a data set without the UIDs of an instance
        StallMidGet,          // C-GET: sends 1 instance, then nothing
        RefuseGet,            // C-GET: answers "out of resources" (A702) at once
    };

    // instance: the DICOM file a C-GET sends (a CT image of the test data).
    TMisbehavingScp(TAct act, std::string instance) : FAct(act), FInstance(std::move(instance))
    {
        FPort = FreeLoopbackPort();
        DcmSCPConfig& config = getConfig();
        config.setPort(static_cast<Uint16>(FPort));
        config.setAETitle("MISBEHAVING");
        config.setConnectionBlockingMode(DUL_NOBLOCK);
        config.setConnectionTimeout(1);
        config.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
        config.setDIMSETimeout(10);
        config.setACSETimeout(10);
        config.setHostLookupEnabled(OFFalse);
        OFList<OFString> uncompressed;
        uncompressed.push_back(UID_LittleEndianExplicitTransferSyntax);
        uncompressed.push_back(UID_LittleEndianImplicitTransferSyntax);
        config.addPresentationContext(UID_VerificationSOPClass, uncompressed);
        config.addPresentationContext(UID_FINDStudyRootQueryRetrieveInformationModel, uncompressed);
        config.addPresentationContext(UID_GETStudyRootQueryRetrieveInformationModel, uncompressed);
        // The client takes C-STOREs on these (the SCP role, PS3.7 D.3.3.4).
        config.addPresentationContext(UID_CTImageStorage, uncompressed, ASC_SC_ROLE_SCUSCP);
    }
    ~TMisbehavingScp() override { Stop(); }

    bool Start()
    {
        if (openListenPort().bad())
            return false;
        FThread = std::thread([this] { acceptAssociations(); });
        return true;
    }
    void Stop()
    {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
    }
    int Port() const { return FPort; }
    std::string Peer() const { return "MISBEHAVING@127.0.0.1:" + std::to_string(FPort); }

protected:
    OFBool stopAfterConnectionTimeout() override { return FStop.load(); }
    OFBool stopAfterCurrentAssociation() override { return FStop.load(); }

    OFCondition handleIncomingCommand(T_DIMSE_Message* msg, const DcmPresentationContextInfo& info) override
    {
        if (msg->CommandField == DIMSE_C_ECHO_RQ && FAct != TAct::AbortAfterAccept && FAct != TAct::NeverAnswer)
            return DcmSCP::handleIncomingCommand(msg, info);
        if (FAct == TAct::AbortAfterAccept) {
            abortAssociation();
            return DUL_PEERABORTEDASSOCIATION;
        }
        if (FAct == TAct::NeverAnswer) {
            WaitForStop(std::chrono::seconds(20));
            return DIMSE_NODATAAVAILABLE;
        }
        if (msg->CommandField == DIMSE_C_FIND_RQ) {
            // Reads the identifier and cannot search ("unable to process"): the client asks for
            // the whole study instead.
            T_ASC_PresentationContextID id = info.presentationContextID;
            DcmDataset* keys = nullptr;
            receiveDIMSEDataset(&id, &keys);
            delete keys;
            T_DIMSE_Message rsp{};
            rsp.CommandField = DIMSE_C_FIND_RSP;
            rsp.msg.CFindRSP.MessageIDBeingRespondedTo = msg->msg.CFindRQ.MessageID;
            rsp.msg.CFindRSP.DimseStatus = STATUS_FIND_Failed_UnableToProcess;
            rsp.msg.CFindRSP.DataSetType = DIMSE_DATASET_NULL;
            OFStandard::strlcpy(rsp.msg.CFindRSP.AffectedSOPClassUID, msg->msg.CFindRQ.AffectedSOPClassUID,
                                sizeof rsp.msg.CFindRSP.AffectedSOPClassUID);
            rsp.msg.CFindRSP.opts = O_FIND_AFFECTEDSOPCLASSUID;
            return sendDIMSEMessage(info.presentationContextID, &rsp, nullptr);
        }
        if (msg->CommandField == DIMSE_C_GET_RQ)
            return HandleGet(msg->msg.CGetRQ, info.presentationContextID);
        return DIMSE_BADCOMMANDTYPE;
    }

private:
    void WaitForStop(std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!FStop && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    OFCondition GetResponse(const T_DIMSE_C_GetRQ& rq, T_ASC_PresentationContextID id, Uint16 status, int remaining,
                            int completed, int failed)
    {
        T_DIMSE_Message rsp{};
        rsp.CommandField = DIMSE_C_GET_RSP;
        T_DIMSE_C_GetRSP& r = rsp.msg.CGetRSP;
        r.MessageIDBeingRespondedTo = rq.MessageID;
        OFStandard::strlcpy(r.AffectedSOPClassUID, rq.AffectedSOPClassUID, sizeof r.AffectedSOPClassUID);
        r.DimseStatus = status;
        r.DataSetType = DIMSE_DATASET_NULL;
        r.NumberOfRemainingSubOperations = static_cast<DIC_US>(remaining);
        r.NumberOfCompletedSubOperations = static_cast<DIC_US>(completed);
        r.NumberOfFailedSubOperations = static_cast<DIC_US>(failed);
        r.NumberOfWarningSubOperations = 0;
        r.opts = O_GET_AFFECTEDSOPCLASSUID | O_GET_NUMBEROFCOMPLETEDSUBOPERATIONS | O_GET_NUMBEROFFAILEDSUBOPERATIONS
            | O_GET_NUMBEROFWARNINGSUBOPERATIONS | (remaining >= 0 ? O_GET_NUMBEROFREMAININGSUBOPERATIONS : 0);
        return sendDIMSEMessage(id, &rsp, nullptr);
    }

    // Sends the instance (changed as the act wants) as a C-STORE sub-operation and reads the answer.
    OFCondition SendInstance(Uint16 messageId)
    {
        DcmFileFormat file;
        if (file.loadFile(FInstance.c_str()).bad())
            return EC_IllegalCall;
        DcmDataset* data = file.getDataset();
        if (FAct == TAct::SendOtherStudy)
            data->putAndInsertString(DCM_StudyInstanceUID, "1.2.826.0.1.3680043.2.1125.99.99");
        OFString sop, sopClass;
        data->findAndGetOFString(DCM_SOPInstanceUID, sop);
        data->findAndGetOFString(DCM_SOPClassUID, sopClass);
        DcmDataset stranger;
        stranger.putAndInsertString(DCM_PatientName, "NOT^AN^INSTANCE");
        DcmDataset* sent = FAct == TAct::SendNonInstance ? &stranger : data;
        T_ASC_PresentationContextID storeId = 0;
        for (int id = 1; id < 256 && storeId == 0; id += 2) {
            OFString abstractSyntax, transferSyntax;
            findPresentationContext(static_cast<T_ASC_PresentationContextID>(id), abstractSyntax, transferSyntax);
            if (abstractSyntax == sopClass && !transferSyntax.empty())
                storeId = static_cast<T_ASC_PresentationContextID>(id);
        }
        if (storeId == 0)
            return DIMSE_NOVALIDPRESENTATIONCONTEXTID;
        T_DIMSE_Message rq{};
        rq.CommandField = DIMSE_C_STORE_RQ;
        T_DIMSE_C_StoreRQ& s = rq.msg.CStoreRQ;
        s.MessageID = messageId;
        OFStandard::strlcpy(s.AffectedSOPClassUID, sopClass.c_str(), sizeof s.AffectedSOPClassUID);
        OFStandard::strlcpy(s.AffectedSOPInstanceUID, sop.c_str(), sizeof s.AffectedSOPInstanceUID);
        s.Priority = DIMSE_PRIORITY_MEDIUM;
        s.DataSetType = DIMSE_DATASET_PRESENT;
        OFCondition cond = sendDIMSEMessage(storeId, &rq, sent);
        if (cond.bad())
            return cond;
        T_DIMSE_Message answer{};
        T_ASC_PresentationContextID answerId = 0;
        DcmDataset* detail = nullptr;
        cond = receiveDIMSECommand(&answerId, &answer, &detail);
        delete detail;
        return cond;
    }

    OFCondition HandleGet(T_DIMSE_C_GetRQ& rq, T_ASC_PresentationContextID id)
    {
        T_ASC_PresentationContextID dataId = id;
        DcmDataset* keys = nullptr;
        receiveDIMSEDataset(&dataId, &keys);
        delete keys;
        switch (FAct) {
        case TAct::RefuseGet: return GetResponse(rq, id, STATUS_GET_Refused_OutOfResourcesSubOperations, -1, 0, 0);
        case TAct::AnnounceMoreThanSent:
            GetResponse(rq, id, STATUS_Pending, 3, 0, 0);
            SendInstance(1000);
            return GetResponse(rq, id, STATUS_Success, -1, 3, 0);
        case TAct::ReportFailedSubops:
            GetResponse(rq, id, STATUS_Pending, 3, 0, 0);
            SendInstance(1000);
            return GetResponse(rq, id, STATUS_GET_Warning_SubOperationsCompleteOneOrMoreFailures, -1, 1, 2);
        case TAct::SendOtherStudy:
        case TAct::SendNonInstance:
            GetResponse(rq, id, STATUS_Pending, 1, 0, 0);
            SendInstance(1000);
            return GetResponse(rq, id, STATUS_GET_Warning_SubOperationsCompleteOneOrMoreFailures, -1, 0, 1);
        case TAct::StallMidGet:
            GetResponse(rq, id, STATUS_Pending, 3, 0, 0);
            SendInstance(1000);
            WaitForStop(std::chrono::seconds(20));
            return DIMSE_NODATAAVAILABLE;
        default: return DIMSE_BADCOMMANDTYPE;
        }
    }

    TAct FAct;
    std::string FInstance;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

} // namespace calyxa::test

// How long a DIMSE client waits, and how it retrieves. Every network wait has a limit: connecting,
// the association's negotiation (ACSE) and each DIMSE message (a stall in the middle of a
// transfer), so that a peer that stops answering ends in a TArchiveError of kind Timeout.
#pragma once

namespace calyxa::archive {

struct TDimseOptions {
    enum class TRetrieveMethod {
        Get,  // C-GET; C-MOVE to our storage SCP when the peer refuses C-GET and StorePort is set
        Move, // C-MOVE to our storage SCP on StorePort only (for peers whose C-GET is unusable)
    };
    int ConnectSeconds = 5; // the TCP connection
    int AcseSeconds = 10;   // the association's request and release
    int StallSeconds = 30;  // any one wait for a DIMSE message or the next part of a data set
    int CancelSeconds = 3;  // how long a cancelled operation waits for the peer's last response
    TRetrieveMethod Method = TRetrieveMethod::Get;
};

} // namespace calyxa::archive

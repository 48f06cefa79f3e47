// The client for a server's protocol.
#include "TArchiveClient.h"
#include "TDicomWebClient.h"
#include "TDimseClient.h"

namespace calyxa::archive {

std::unique_ptr<TArchiveClient> MakeArchiveClient(const TArchiveServer& server)
{
    if (server.Kind == TArchiveServer::TKind::DicomWeb)
        return std::make_unique<TDicomWebClient>(server);
    return MakeDimseClient(server);
}

} // namespace calyxa::archive

#include "TArchiveLogin.h"

#include "TSecretStore.h"

namespace calyxa::archive {

bool TArchiveLogin::NeedsSecret(const TArchiveServer& server)
{
    return server.Kind == TArchiveServer::TKind::DicomWeb && server.Auth != TArchiveServer::TAuth::None;
}

std::string TArchiveLogin::Prompt(const TArchiveServer& server)
{
    const std::string what = server.Auth == TArchiveServer::TAuth::Bearer ? "Token" : "Password of " + server.User;
    return what + " for " + server.Name + " (" + server.Display() + ")";
}

std::optional<TArchiveServer> TArchiveLogin::Server(const TArchiveList::TEntry& entry)
{
    TArchiveServer server = entry.Server;
    if (!NeedsSecret(server))
        return server;
    if (std::optional<std::string> secret = fStore.Find(Key(entry.Id))) {
        server.Secret = *secret;
        return server;
    }
    std::optional<std::string> typed = Ask ? Ask(Prompt(server)) : std::nullopt;
    if (!typed)
        return std::nullopt;
    fStore.Remember(Key(entry.Id), *typed);
    server.Secret = *typed;
    return server;
}

bool TArchiveLogin::HasSecret(const std::string& id) { return fStore.Find(Key(id)).has_value(); }

bool TArchiveLogin::Keep(const std::string& id, const std::string& secret) { return fStore.Store(Key(id), secret); }

void TArchiveLogin::Drop(const std::string& id) { fStore.Forget(Key(id), true); }

void TArchiveLogin::Refused(const std::string& id) { fStore.Forget(Key(id), false); }

} // namespace calyxa::archive

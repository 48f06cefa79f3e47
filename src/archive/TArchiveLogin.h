// An archive ready to be called: its description from the list with its secret, from the secret
// store or, where the store has none (no secret service), asked of the user once a session.
#pragma once

#include "TArchiveList.h"
#include "TArchiveServer.h"

#include <functional>
#include <optional>
#include <string>

namespace calyxa::archive {

class TSecretStore;

class TArchiveLogin {
public:
    // Asks the user for a secret with the prompt given; nothing when the user declines.
    using TAsk = std::function<std::optional<std::string>(const std::string& prompt)>;

    TArchiveLogin(TSecretStore& store, TAsk ask) : fStore(store), Ask(std::move(ask)) { }

    // Whether the server needs a secret (basic or bearer authentication).
    static bool NeedsSecret(const TArchiveServer& server);
    // The entry's server with its secret where it needs one; nothing when the user declined to give it.
    std::optional<TArchiveServer> Server(const TArchiveList::TEntry& entry);
    // Whether a secret is kept for the entry (for the session or in the secret service).
    bool HasSecret(const std::string& id);
    // Keeps a secret the user gave in the archive's settings; true when the secret service took it.
    bool Keep(const std::string& id, const std::string& secret);
    // The entry is gone: its secret goes too.
    void Drop(const std::string& id);
    // The archive refused the secret: the session's copy is forgotten, so that the next call asks
    // again where there is no secret service.
    void Refused(const std::string& id);

    TSecretStore& Store() { return fStore; }
    // The prompt's words: "Password of ann for Research PACS (https://pacs/dicom-web)".
    static std::string Prompt(const TArchiveServer& server);

private:
    static std::string Key(const std::string& id) { return "archive-" + id; }
    TSecretStore& fStore;

public:
    TAsk Ask;
};

} // namespace calyxa::archive

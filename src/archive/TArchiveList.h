// The archives the user keeps, in the application's settings (QSettings, group "Archives"): each
// with an id of its own that names its secret in the secret store (TSecretStore). The settings
// never hold a secret: a password or token given with a server is dropped here.
#pragma once

#include "TArchiveServer.h"

#include <cstdint>
#include <string>
#include <vector>

class QSettings;

namespace calyxa::archive {

class TArchiveList {
public:
    struct TEntry {
        std::string Id;        // stable across renames; the key of the entry's secret
        TArchiveServer Server; // its Secret always empty
    };

    // The cache's size cap when the settings name none: 2 GiB.
    static constexpr std::uint64_t kDefaultCacheCap = 2ull << 30;

    // Reads the list; entries that cannot be used (a kind not known, no id) are skipped.
    void Load(QSettings& settings);
    void Save(QSettings& settings) const;

    const std::vector<TEntry>& Entries() const { return fEntries; }
    const TEntry* Find(const std::string& id) const;
    // Adds the server (its secret dropped) and returns its new id.
    std::string Add(TArchiveServer server);
    // Puts the server in place of the entry with the id (its secret dropped); false when none has it.
    bool Replace(const std::string& id, TArchiveServer server);
    bool Remove(const std::string& id);

    // What keeps the server, as entered, from being kept (in words naming the field), or empty:
    // a name empty or used by another entry than the one with the id, a URL that is not http(s) or
    // that holds a password, basic authentication without a user, an AE title, host or port that
    // cannot be used.
    std::string Problem(const TArchiveServer& server, const std::string& id = {}) const;

    // The retrieval cache's cap in bytes ("ArchiveCacheMB" in the settings; 0 there for no cap).
    static std::uint64_t CacheCap(QSettings& settings);

private:
    std::vector<TEntry> fEntries;
};

} // namespace calyxa::archive

// The secrets of the archives (a password, a bearer token): in the desktop's secret service through
// QtKeychain, and for the session in memory. Where there is no secret service (a plain X session, a
// test, a build machine) the memory is all there is: the window asks the user once a session and
// keeps what was typed here until the program ends. Nothing is ever written to a plain file.
//
// The calls wait for the secret service while the calling thread's event loop turns (at most a few
// seconds); they are made from the window's thread.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace calyxa::archive {

class TSecretStore {
public:
    enum class TBackend {
        SecretService, // the desktop's secret service where there is one, and memory
        MemoryOnly,    // memory alone (tests, and a user who wants nothing stored)
    };

    explicit TSecretStore(TBackend backend = TBackend::SecretService, std::string service = "Calyxa");

    // Keeps the secret for the session and in the secret service; true when the service took it
    // (false: kept for this session only, ServiceProblem() says why).
    bool Store(const std::string& key, const std::string& secret);
    // The secret kept for this session, else the service's (kept for the session from then on);
    // nothing when neither holds one.
    std::optional<std::string> Find(const std::string& key);
    // Keeps the secret for this session only (what the user typed when asked).
    void Remember(const std::string& key, const std::string& secret);
    // Drops the session's copy; with fromService, the service's too.
    void Forget(const std::string& key, bool fromService);

    // Whether the secret service can still be tried: false once it was found missing this session
    // (it is not asked again) or for MemoryOnly.
    bool ServiceUsable() const { return fServiceUsable; }
    // Why the service could not be used, in words; empty while it could.
    const std::string& ServiceProblem() const { return fServiceProblem; }

    // How long a call waits for the secret service.
    int TimeoutMs = 5000;

private:
    std::string fService;
    bool fServiceUsable;
    std::string fServiceProblem;
    std::map<std::string, std::string> fSession;
};

} // namespace calyxa::archive

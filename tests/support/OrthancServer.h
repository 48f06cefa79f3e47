// A real Orthanc server (Debian's orthanc and orthanc-dicomweb) for the archive tests: started on
// 127.0.0.1 with a temporary configuration and storage folder, HTTP and DICOM ports chosen free at
// start, HTTP authentication on, and stopped when the object goes, whatever happens: the server dies
// with the test process (PR_SET_PDEATHSIG) even when the test itself crashes.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace calyxa::test {

// Starts a real server process, waits until its REST API answers, and hands tests its ports,
// credentials and URLs. The constructor does all the work in a fixed order: temporary folder, two
// ports, JSON configuration, fork and exec, then polling with the same plain HTTP client that
// later carries REST calls and uploads. A step that fails leaves a reason behind and the object
// unstarted, so a test asks Started() before it uses the server. The destructor ends the child
// first and then removes the folder, which also holds the log.
struct THttpReply {
    int Status = 0; // 0: no answer
    std::string Headers;
    std::string Body;
};

// One HTTP/1.1 request to 127.0.0.1:port over a fresh connection, read to its end (the test's own
// plain client: the code under test has its own).
inline THttpReply LoopbackHttp(int port, const std::string& method, const std::string& target,
                               const std::string& authorization, const std::string& body = {},
                               const std::string& contentType = "application/octet-stream")
{
    THttpReply reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return reply;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The limit is for each recv, not for the whole reply. A recv that times out returns -1 and
    // ends the read loop just as the peer's close does.
    timeval timeout{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return reply;
    }
    std::ostringstream request;
    // Connection: close makes the server hang up after its answer. The read loop takes that as the
    // end of the reply and never looks at Content-Length.
    request << method << " " << target << " HTTP/1.1\r\nHost: 127.0.0.1:" << port << "\r\nConnection: close\r\n";
    if (!authorization.empty())
        request << "Authorization: " << authorization << "\r\n";
    // POST and PUT announce Content-Length: 0 even without a body, so the server does not wait for
    // one.
    if (!body.empty() || method == "POST" || method == "PUT")
        request << "Content-Type: " << contentType << "\r\nContent-Length: " << body.size() << "\r\n";
    request << "\r\n" << body;
    const std::string out = request.str();
    // send may take only part of the request, hence the loop. MSG_NOSIGNAL turns a connection
    // closed by the peer into an error return instead of a SIGPIPE that would end the test
    // process.
    for (size_t sent = 0; sent < out.size();) {
        const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            ::close(fd);
            return reply;
        }
        sent += static_cast<size_t>(n);
    }
    std::string in;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        in.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    const size_t headerEnd = in.find("\r\n\r\n");
    // rfind from position 0 can match only at the very start, so this is a prefix test. A reply
    // cut off before its blank line keeps Status 0.
    if (in.rfind("HTTP/1.", 0) != 0 || headerEnd == std::string::npos)
        return reply;
    // "HTTP/1." and the minor digit and space take 9 characters; atoi stops at the next space, so
    // "HTTP/1.1 200 OK" gives 200.
    reply.Status = std::atoi(in.c_str() + 9);
    reply.Headers = in.substr(0, headerEnd);
    reply.Body = in.substr(headerEnd + 4);
    // Chunked bodies (Orthanc chunks some answers): joined.
    if (reply.Headers.find("Transfer-Encoding: chunked") != std::string::npos) {
        std::string joined;
        size_t pos = 0;
        // A chunk is a hexadecimal size line, the data and a line end. For "1a\r\n" at pos 0,
        // lineEnd is 2, size 26, the data starts at 4 and the next chunk at 2 + 2 + 26 + 2 = 32.
        while (pos < reply.Body.size()) {
            const size_t lineEnd = reply.Body.find("\r\n", pos);
            if (lineEnd == std::string::npos)
                break;
            const size_t size = std::stoul(reply.Body.substr(pos, lineEnd - pos), nullptr, 16);
            if (size == 0)
                break;
            joined += reply.Body.substr(lineEnd + 2, size);
            pos = lineEnd + 2 + size + 2;
        }
        reply.Body = joined;
    }
    return reply;
}

// A TCP port on 127.0.0.1 that nothing listens on now.
inline int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // The port was left 0, so bind makes the kernel choose a free one and getsockname reads it
    // back. The result stays 0 when a call fails.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

inline std::string Base64(const std::string& in)
{
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap round for inputs shorter than two bytes.
    for (; i + 2 < in.size(); i += 3) {
        // The casts keep bytes above 0x7F from being sign-extended over their neighbours. "Man"
        // packs to 0x4D616E, which splits into 19, 22, 5, 46: "TWFu".
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8)
            | static_cast<unsigned char>(in[i + 2]);
        out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], digits[v & 63]};
    }
    // One byte left gives two digits and "==" ("M" becomes "TQ=="); two bytes left give three
    // digits and one "=".
    if (i + 1 == in.size()) {
        const unsigned v = static_cast<unsigned char>(in[i]) << 16;
        out += {digits[v >> 18], digits[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
        out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], '='};
    }
    return out;
}

// Owns one child process and one temporary folder, and is not copyable because two owners would
// both stop the process and delete the folder. FPid is above 0 only while there is a child still
// to be reaped.
class TOrthancServer {
public:
    struct TPeer {
        std::string Name, Aet;
        int Port; // on 127.0.0.1
    };
    // These strings go into the JSON configuration unescaped, so they must hold no quotes or
    // backslashes.
    struct TOptions {
        std::string User = "calyxa";
        std::string Password = "calyxa-test-secret";
        std::string Aet = "ORTHANC";
        std::vector<TPeer> Peers; // DIMSE peers it may send to (C-MOVE destinations)
    };

    TOrthancServer() : TOrthancServer(TOptions{}) { }
    // Start reports failure through FWhy, not by throwing, so the object still counts as built and
    // its destructor cleans up whatever was made.
    explicit TOrthancServer(TOptions options) : FOptions(std::move(options)) { Start(); }
    ~TOrthancServer() { Stop(); }
    TOrthancServer(const TOrthancServer&) = delete;
    TOrthancServer& operator=(const TOrthancServer&) = delete;

    bool Started() const { return FStarted; }
    // Why it did not start, with the end of its log.
    const std::string& Why() const { return FWhy; }
    int HttpPort() const { return FHttpPort; }
    int DicomPort() const { return FDicomPort; }
    const std::string& Aet() const { return FOptions.Aet; }
    const std::string& User() const { return FOptions.User; }
    const std::string& Password() const { return FOptions.Password; }
    // The path must match the DicomWeb "Root" that Start writes.
    std::string DicomWebUrl() const { return "http://127.0.0.1:" + std::to_string(FHttpPort) + "/dicom-web"; }
    std::string DimsePeer() const { return FOptions.Aet + "@127.0.0.1:" + std::to_string(FDicomPort); }
    // Basic authentication splits the pair at the first colon, so the user name must not contain
    // one.
    std::string Authorization() const { return "Basic " + Base64(FOptions.User + ":" + FOptions.Password); }

    // A request to its REST API with the test user.
    THttpReply Rest(const std::string& method, const std::string& target, const std::string& body = {}) const
    {
        return LoopbackHttp(FHttpPort, method, target, Authorization(), body);
    }
    // Loads a DICOM file through the REST API; false (and *why) when Orthanc refuses it.
    bool Upload(const std::filesystem::path& file, std::string* why = nullptr) const
    {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const THttpReply reply = Rest("POST", "/instances", bytes);
        if (reply.Status == 200)
            return true;
        if (why)
            *why = file.string() + ": HTTP " + std::to_string(reply.Status) + " " + reply.Body;
        return false;
    }

private:
    void Start()
    {
        // A writable array, since mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/calyxa-orthanc-XXXXXX";
        if (!::mkdtemp(pattern)) {
            FWhy = "cannot make a temporary folder";
            return;
        }
        FFolder = pattern;
        FHttpPort = FreeLoopbackPort();
        FDicomPort = FreeLoopbackPort();
        // The first probe socket is already closed, so the second call may be given the same
        // number again.
        while (FDicomPort == FHttpPort)
            FDicomPort = FreeLoopbackPort();
        const std::filesystem::path plugin = "/usr/share/orthanc/plugins/libOrthancDicomWeb.so";
        std::ofstream config(FFolder / "orthanc.json");
        // HTTP compression is off because LoopbackHttp joins chunks but does not decompress. The
        // called AE title is checked, so DIMSE clients must address the server by Aet().
        config << "{\n  \"Name\": \"calyxa-test\",\n"
               << "  \"StorageDirectory\": \"" << (FFolder / "db").string() << "\",\n"
               << "  \"IndexDirectory\": \"" << (FFolder / "db").string() << "\",\n"
               << "  \"HttpPort\": " << FHttpPort << ",\n  \"DicomPort\": " << FDicomPort << ",\n"
               << "  \"DicomAet\": \"" << FOptions.Aet << "\",\n  \"DicomCheckCalledAet\": true,\n"
               << "  \"RemoteAccessAllowed\": false,\n  \"AuthenticationEnabled\": true,\n"
               << "  \"RegisteredUsers\": {\"" << FOptions.User << "\": \"" << FOptions.Password << "\"},\n"
               << "  \"HttpCompressionEnabled\": false,\n  \"StableAge\": 1,\n  \"ConcurrentJobs\": 2,\n"
               << "  \"DicomModalities\": {";
        for (size_t i = 0; i < FOptions.Peers.size(); ++i)
            config << (i ? ", " : "") << "\"" << FOptions.Peers[i].Name << "\": [\"" << FOptions.Peers[i].Aet
                   << "\", \"127.0.0.1\", " << FOptions.Peers[i].Port << "]";
        config << "},\n  \"Plugins\": [\"" << plugin.string() << "\"],\n"
               << "  \"DicomWeb\": {\"Enable\": true, \"Root\": \"/dicom-web/\", \"StudiesMetadata\": \"Full\"}\n}\n";
        // Closing flushes the configuration to disk before the child reads it.
        config.close();
        // Checked before the fork, because a failed exec would show only as a child that stopped
        // with an empty log.
        if (!std::filesystem::exists("/usr/sbin/Orthanc") || !std::filesystem::exists(plugin)) {
            FWhy =
                "Orthanc is not installed (Debian packages orthanc and orthanc-dicomweb; tools/deps.sh installs them)";
            return;
        }
        const std::string log = (FFolder / "orthanc.log").string();
        const std::string configPath = (FFolder / "orthanc.json").string();
        const pid_t parent = ::getpid();
        FPid = ::fork();
        // The death signal survives execl. Linux ties it to the thread that forked, not to the
        // whole process, so build this object on a thread that outlives it.
        if (FPid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // If the parent died before prctl took effect, no signal would ever come; a changed
            // parent id reveals that. _exit skips the exit handlers and buffers copied from the
            // test process.
            if (::getppid() != parent)
                ::_exit(127);
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            ::execl("/usr/sbin/Orthanc", "Orthanc", configPath.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (FPid < 0) {
            FWhy = std::string("cannot start Orthanc: ") + std::strerror(errno);
            return;
        }
        // Ready when its REST API answers (a few seconds at most; 30 s on a loaded machine).
        for (int i = 0; i < 300; ++i) {
            int status = 0;
            // waitpid has reaped the child here, so FPid is cleared: the number may be reused, and
            // Stop must not signal a stranger.
            if (::waitpid(FPid, &status, WNOHANG) == FPid) {
                FPid = -1;
                FWhy = "Orthanc stopped at start: " + LogTail();
                return;
            }
            // The request carries the test user's credentials, so 200 also shows that the
            // configured user is accepted. A refused connection comes back as Status 0 and is
            // tried again.
            if (LoopbackHttp(FHttpPort, "GET", "/system", Authorization()).Status == 200) {
                FStarted = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // The child may still be running; FPid is kept so that Stop ends it.
        FWhy = "Orthanc did not answer within 30 s: " + LogTail();
    }

    void Stop()
    {
        if (FPid > 0) {
            ::kill(FPid, SIGTERM);
            int status = 0;
            bool gone = false;
            // Up to 100 waits of 50 ms give the server about 5 s to shut down before SIGKILL.
            // Either way it is reaped before its folder is removed.
            for (int i = 0; i < 100 && !gone; ++i) {
                gone = ::waitpid(FPid, &status, WNOHANG) == FPid;
                if (!gone)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (!gone) {
                ::kill(FPid, SIGKILL);
                ::waitpid(FPid, &status, 0);
            }
            FPid = -1;
        }
        if (!FFolder.empty()) {
            // The error_code overload does not throw on a file system error, which would otherwise
            // terminate the program from within the destructor.
            std::error_code ec;
            std::filesystem::remove_all(FFolder, ec);
        }
    }

    std::string LogTail() const
    {
        std::ifstream in(FFolder / "orthanc.log");
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Keeps the last 2000 bytes: a log of 5000 is cut from offset 3000. A log that was never
        // created gives an empty string.
        return log.size() > 2000 ? log.substr(log.size() - 2000) : log;
    }

    TOptions FOptions;
    std::filesystem::path FFolder;
    int FHttpPort = 0;
    int FDicomPort = 0;
    pid_t FPid = -1;
    bool FStarted = false;
    std::string FWhy;
};

} // namespace calyxa::test

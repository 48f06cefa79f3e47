// A small HTTP server of the tests' own on 127.0.0.1, for what a real server will not do: each
// connection's request is handed to a script that writes whatever answer it likes (a 500, broken
// JSON or multipart, an endless body, a stall, a connection dropped half-way). One connection at a
// time, on a thread of its own; stopped and joined when the object goes.
#pragma once

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace calyxa::test {

class TScriptedHttpServer {
public:
    // The connection a script answers on.
    class TConnection {
    public:
        TConnection(int fd, const std::atomic<bool>& stopping) : FFd(fd), FStopping(stopping) { }
        // Sends all of bytes; false once the client has gone (or the server stops).
        bool Send(const std::string& bytes) const
        {
            for (size_t sent = 0; sent < bytes.size();) {
                if (FStopping)
                    return false;
                pollfd p{FFd, POLLOUT, 0};
                if (::poll(&p, 1, 100) <= 0)
                    continue;
                const ssize_t n = ::send(FFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return false;
                sent += static_cast<size_t>(n);
            }
            return true;
        }
        // Waits, returning early when the server stops.
        void Sleep(std::chrono::milliseconds time) const
        {
            const auto end = std::chrono::steady_clock::now() + time;
            while (!FStopping && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        bool Stopping() const { return FStopping; }

    private:
        int FFd;
        const std::atomic<bool>& FStopping;
    };
    // request: the request line and header fields ("GET /path HTTP/1.1\r\n...").
    using TScript = std::function<void(const std::string& request, const TConnection& connection)>;

    explicit TScriptedHttpServer(TScript script) : FScript(std::move(script))
    {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(FListen, 16) != 0
            || ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        FPort = ntohs(address.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    ~TScriptedHttpServer()
    {
        FStopping = true;
        if (FThread.joinable())
            FThread.join();
        if (FListen >= 0)
            ::close(FListen);
    }
    TScriptedHttpServer(const TScriptedHttpServer&) = delete;
    TScriptedHttpServer& operator=(const TScriptedHttpServer&) = delete;

    int Port() const { return FPort; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/dicom-web"; }
    int Requests() const { return FRequests; }

    // The answer's head: a status line, the given header lines, Connection: close.
    static std::string Head(const std::string& status, const std::string& headers)
    {
        return "HTTP/1.1 " + status + "\r\n" + headers + "Connection: close\r\n\r\n";
    }
    // A whole answer with its Content-Length.
    static std::string Answer(const std::string& status, const std::string& contentType, const std::string& body)
    {
        return Head(status,
                    "Content-Type: " + contentType + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n")
            + body;
    }

private:
    void Serve()
    {
        while (!FStopping) {
            pollfd p{FListen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            std::string request;
            char buffer[4096];
            while (!FStopping && request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
                pollfd r{fd, POLLIN, 0};
                if (::poll(&r, 1, 50) <= 0)
                    continue;
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(n));
            }
            if (request.find("\r\n\r\n") != std::string::npos) {
                ++FRequests;
                FScript(request, TConnection(fd, FStopping));
            }
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
    }

    TScript FScript;
    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStopping{false};
    std::atomic<int> FRequests{0};
    std::thread FThread;
};

} // namespace calyxa::test

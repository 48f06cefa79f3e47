// The DICOMweb client against a server of our own that misbehaves as Orthanc will not: errors, broken
// JSON and multipart bodies, endless and stalled answers, a dropped connection, a part that is not
// DICOM, a server that is not there. Each ends in a TArchiveError of its kind whose message names the
// server and what failed, and leaves nothing partial in the cache.
#include "StudyFiles.h"
#include "OrthancServer.h"
#include "ScriptedHttpServer.h"
#include "TArchiveError.h"
#include "TDicomWebClient.h"
#include "TRetrieveCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// POSIX leaves this declaration to the program. It hands the test's own environment to the openssl
// child process.
extern char** environ;

namespace calyxa::archive {
namespace {

namespace fs = std::filesystem;
using test::TScriptedHttpServer;
using TKind = TArchiveError::TKind;
using TConnection = TScriptedHttpServer::TConnection;

// Instance() takes its UIDs from ArchiveFile() unchanged, while Listing() and the file check build
// theirs from these constants. They must therefore agree with ArchiveFile(), or the parts sent
// would not be the instances listed.
constexpr const char* kStudy = "1.2.826.0.1.3680043.10.1045.1";
constexpr const char* kSeries = "1.2.826.0.1.3680043.10.1045.1.1";

// The file check calls this again to compare with what was stored, so the same n must give the
// same bytes.
std::string Instance(int n)
{
    test::StudyFile f = test::ArchiveFile();
    f.Instance = std::to_string(n);
    f.SopUID = f.SeriesUID + "." + f.Instance;
    return test::StudyFileBytes(f);
}

// The listing of the series' two instances, as QIDO-RS gives it.
std::string Listing()
{
    // Tag 00080018 is the SOP Instance UID and 0020000E the Series Instance UID. The instances get
    // the UIDs kSeries + ".1" and ".2", as Instance(1) and Instance(2) do.
    std::string json = "[";
    for (int n = 1; n <= 2; ++n)
        json += std::string(n > 1 ? "," : "") + R"({"00080018": {"vr": "UI", "Value": [")" + kSeries + "."
            + std::to_string(n) + R"("]}, "0020000E": {"vr": "UI", "Value": [")" + kSeries + R"("]}})";
    return json + "]";
}

// One part with its opening delimiter and a true Content-Length: "<html>oops</html>" declares 17.
// The closing "--XyZ--" is left to the caller, so parts can be joined or the body cut short.
std::string Part(const std::string& body, const std::string& type = "application/dicom")
{
    return "--XyZ\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body
        + "\r\n";
}

// The boundary must be the one that Part() writes, except in the rows that break it on purpose.
const std::string kMultipart = "multipart/related; type=\"application/dicom\"; boundary=XyZ";

// One way for the retrieval to go wrong and the error it must end in. WholeFiles is an upper
// limit, not an exact count, since a good part sent before the fault may or may not have been
// stored.
struct TFault {
    const char* Name;
    // Answers the series' retrieval (the listing of its instances is answered as it should be).
    std::function<void(const TConnection&)> Wado;
    TKind Kind;
    const char* Error;
    size_t WholeFiles = 0; // instances the cache may hold after it
};

class DicomWebFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/calyxa-web-faults-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        Root = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(Root, ec);
    }

    // Small limits keep the tests quick, and they appear in the expected messages: 300 ms as "0.30
    // s", 2000 ms as "2 s" and 1 << 20 as "1048576 bytes". Changing one means changing those texts
    // too.
    static TDicomWebClient::TOptions Quick()
    {
        TDicomWebClient::TOptions o;
        o.ConnectTimeoutMs = 2000;
        o.StallTimeoutMs = 300;
        o.MaxJsonBytes = 1 << 20;
        o.Multipart.MaxPartBytes = 1 << 20;
        return o;
    }

    // The cache holds whole instances only (as sent), nothing under a temporary name.
    void ExpectOnlyWholeFiles(size_t atMost)
    {
        size_t files = 0;
        // The walk throws if Root does not exist. BrokenRetrievals removes Root after each fault,
        // so the next round must have made it again by this point.
        for (const auto& e : fs::recursive_directory_iterator(Root)) {
            if (!e.is_regular_file())
                continue;
            EXPECT_NE(e.path().parent_path().filename(), ".partial") << e.path();
            if (e.path().extension() != ".dcm")
                continue;
            ++files;
            std::ifstream in(e.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Cutting kSeries and the dot after it from the file name leaves the instance number:
            // kSeries + ".2" gives 2, and the bytes must equal Instance(2).
            EXPECT_EQ(bytes, Instance(std::stoi(e.path().stem().string().substr(std::strlen(kSeries) + 1))));
        }
        EXPECT_LE(files, atMost);
    }

    fs::path Root;
};

// Answers to the series' retrieval whose body breaks the multipart syntax, a limit or the type asked for.
std::vector<TFault> BrokenBodies(const std::string& one)
{
    // The handlers run after this function has returned, so they capture the file's bytes by
    // value.
    return {
        {"a multipart body without a boundary",
         [=](const TConnection& c) {
             c.Send(TScriptedHttpServer::Answer("200 OK", "multipart/related; type=\"application/dicom\"",
                                                Part(one) + "--XyZ--\r\n"));
         },
         TKind::Protocol, "declares no boundary"},
        {"a wrong boundary",
         [=](const TConnection& c) {
             // The header announces "Other" while the body is delimited by XyZ, so no delimiter
             // can be found.
             c.Send(
                 TScriptedHttpServer::Answer("200 OK", "multipart/related; boundary=Other", Part(one) + "--XyZ--\r\n"));
         },
         TKind::Protocol, "no delimiter with the boundary \"Other\""},
        {"a part larger than declared",
         [=](const TConnection& c) {
             // The header declares 100 bytes but the whole file follows. A DICOM file is longer
             // than that, as its preamble alone takes 128 bytes.
             c.Send(TScriptedHttpServer::Answer(
                 "200 OK", kMultipart,
                 "--XyZ\r\nContent-Type: application/dicom\r\nContent-Length: 100\r\n\r\n" + one + "\r\n--XyZ--\r\n"));
         },
         TKind::Protocol, "longer than its Content-Length of 100 bytes"},
        {"an endless body",
         [](const TConnection& c) {
             // No Content-Length is sent, so the client cannot refuse the size in advance and has
             // to stop while reading.
             c.Send(TScriptedHttpServer::Head("200 OK", "Content-Type: " + kMultipart + "\r\n"));
             c.Send("--XyZ\r\nContent-Type: application/dicom\r\n\r\n");
             const std::string block(65536, 'x');
             // Runs until Send returns false, so it is the client that must end it. Sixteen blocks
             // of 65536 bytes make exactly the limit of 1048576, and the next one exceeds it.
             while (c.Send(block)) {
             }
         },
         TKind::Protocol, "a part larger than 1048576 bytes"},
        {"a part that is not DICOM",
         [=](const TConnection& c) {
             // The first part is good and may stay in the cache, hence one whole file; the second
             // must not be stored.
             c.Send(TScriptedHttpServer::Answer("200 OK", kMultipart,
                                                Part(one) + Part("<html>oops</html>") + "--XyZ--\r\n"));
         },
         TKind::BadData, "not a DICOM file", 1},
        {"a part of another type",
         [=](const TConnection& c) {
             // The bytes are a valid DICOM file, so the refusal comes from the part's declared
             // type alone.
             c.Send(TScriptedHttpServer::Answer("200 OK", kMultipart, Part(one, "text/html") + "--XyZ--\r\n"));
         },
         TKind::BadData, "of type \"text/html\""},
        {"a body whose parts are of another type",
         [=](const TConnection& c) {
             // Here the type is wrong in the header of the whole answer, which counts as Protocol;
             // a wrong type on a single part is BadData.
             c.Send(TScriptedHttpServer::Answer("200 OK", "multipart/related; type=\"text/html\"; boundary=XyZ",
                                                Part(one) + "--XyZ--\r\n"));
         },
         TKind::Protocol, "holds parts of type \"text/html\" instead of application/dicom"},
        {"an empty answer", [](const TConnection& c) { c.Send(TScriptedHttpServer::Answer("200 OK", kMultipart, "")); },
         TKind::Protocol, "the answer is empty"},
    };
}

// Answers that fail as a whole or break off, and answers that hold other instances than the listing.
std::vector<TFault> BrokenTransfers(const std::string& one, const std::string& two)
{
    return {
        {"a 500",
         [](const TConnection& c) {
             // The expected message quotes the first line of the server's text after the status.
             c.Send(TScriptedHttpServer::Answer("500 Internal Server Error", "text/plain", "database locked\nmore"));
         },
         TKind::Protocol, "failed the request (HTTP 500 Internal Server Error): database locked"},
        {"the connection dropped in the middle",
         [=](const TConnection& c) {
             // The full length is announced but the last 300 bytes are held back. The cut falls
             // inside the second part, so at most the first instance is whole.
             const std::string body = Part(one) + Part(two) + "--XyZ--\r\n";
             c.Send(TScriptedHttpServer::Head("200 OK",
                                              "Content-Type: " + kMultipart
                                                  + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n")
                    + body.substr(0, body.size() - 300));
         },
         TKind::Incomplete, "broke off its answer", 1},
        {"a stall in the middle",
         [=](const TConnection& c) {
             // The first part is complete and 200 bytes of the second follow. The silence of 3 s
             // is ten times the stall limit of 300 ms, so the client must give up first.
             c.Send(TScriptedHttpServer::Head("200 OK", "Content-Type: " + kMultipart + "\r\n") + Part(one)
                    + Part(two).substr(0, 200));
             c.Sleep(std::chrono::milliseconds(3000));
         },
         TKind::Timeout, "stopped sending for 0.30 s in the middle of its answer", 1},
        {"fewer instances than listed",
         [=](const TConnection& c) {
             // The body itself is well formed and properly closed; it is short only when compared
             // with the listing of two.
             c.Send(TScriptedHttpServer::Answer("200 OK", kMultipart, Part(one) + "--XyZ--\r\n"));
         },
         TKind::Incomplete, "sent 1 of the 2 instances it lists for the series", 1},
        {"more instances than listed",
         [=](const TConnection& c) {
             // The third part repeats the first. Both listed instances may be stored by then,
             // hence two whole files.
             c.Send(
                 TScriptedHttpServer::Answer("200 OK", kMultipart, Part(one) + Part(two) + Part(one) + "--XyZ--\r\n"));
         },
         TKind::Protocol, "more instances than the 2 listed", 2},
        {"a redirect",
         [](const TConnection& c) {
             // The redirect has to be reported with its target and not followed.
             c.Send(TScriptedHttpServer::Head("302 Found",
                                              "Location: http://elsewhere.example/\r\nContent-Length: 0\r\n"));
         },
         TKind::Protocol, "redirects to http://elsewhere.example/"},
    };
}

TEST_F(DicomWebFaults, BrokenRetrievals)
{
    // Both instances are built once here and copied into the handlers that send them.
    const std::string one = Instance(1), two = Instance(2);
    std::vector<TFault> faults = BrokenBodies(one);
    const std::vector<TFault> transfers = BrokenTransfers(one, two);
    faults.insert(faults.end(), transfers.begin(), transfers.end());
    for (const TFault& f : faults) {
        SCOPED_TRACE(f.Name);
        // Each fault gets a server of its own. The request for the listing, known by
        // "/instances?", is answered properly so that the client gets as far as the retrieval,
        // where the fault waits.
        TScriptedHttpServer server([&](const std::string& request, const TConnection& c) {
            if (request.find("/instances?") != std::string::npos)
                c.Send(TScriptedHttpServer::Answer("200 OK", "application/dicom+json", Listing()));
            else
                f.Wado(c);
        });
        TDicomWebClient client(TArchiveServer::Parse(server.Url()), Quick());
        TRetrieveCache cache(Root, 0);
        const auto start = std::chrono::steady_clock::now();
        try {
            client.Retrieve(kStudy, kSeries, cache, {});
            ADD_FAILURE() << "no error";
        } catch (const TArchiveError& e) {
            EXPECT_EQ(e.Kind(), f.Kind) << e.what();
            const std::string what = e.what();
            // A substring is enough here, because the message also names the server, whose URL
            // differs from run to run and is checked next.
            EXPECT_NE(what.find(f.Error), std::string::npos) << what;
            EXPECT_NE(what.find(server.Url()), std::string::npos) << what;
        }
        // A guard against a hang, not a measure of speed: room for the sanitizer builds on a busy machine
        // (the endless body took 5.3 s under ThreadSanitizer at load 9).
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        ExpectOnlyWholeFiles(f.WholeFiles);
        // An instance left by this fault would count as present in the next round and would not be
        // fetched, so each round starts with an empty cache.
        fs::remove_all(Root);
    }
}

TEST_F(DicomWebFaults, BrokenSearches)
{
    // The same idea for searches, where the faulty answer is given to whatever the client
    // requests. The silent server sleeps 5 s, well beyond the 2 s the client waits, and the closed
    // connection is a handler that returns without sending.
    const struct {
        const char* Name;
        std::function<void(const TConnection&)> Answer;
        TKind Kind;
        const char* Error;
    } faults[] = {
        {"malformed JSON",
         [](const TConnection& c) {
             // The text breaks off inside an object, so it cannot be parsed even though the status
             // is 200.
             c.Send(TScriptedHttpServer::Answer("200 OK", "application/dicom+json", R"([{"0020000D": {"vr": "UI",)"));
         },
         TKind::Protocol, "answered the search with malformed JSON"},
        {"an endless answer",
         [](const TConnection& c) {
             // After "[" the spaces are valid JSON whitespace, so there is no syntax error to find
             // and the size limit alone can end the answer.
             c.Send(TScriptedHttpServer::Head("200 OK", "Content-Type: application/dicom+json\r\n") + "[");
             const std::string block(65536, ' ');
             while (c.Send(block)) {
             }
         },
         TKind::Protocol, "answered the search with more than 1048576 bytes"},
        {"a 503",
         [](const TConnection& c) { c.Send(TScriptedHttpServer::Answer("503 Service Unavailable", "text/plain", "")); },
         TKind::Protocol, "failed the request (HTTP 503 Service Unavailable)"},
        {"a 403", [](const TConnection& c) { c.Send(TScriptedHttpServer::Answer("403 Forbidden", "text/plain", "")); },
         TKind::Refused, "refused access (HTTP 403 Forbidden)"},
        {"no answer at all", [](const TConnection& c) { c.Sleep(std::chrono::milliseconds(5000)); }, TKind::Timeout,
         "did not answer within 2 s"},
        {"a closed connection", [](const TConnection&) {}, TKind::Protocol, "closed the connection without an answer"},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.Name);
        TScriptedHttpServer server([&](const std::string&, const TConnection& c) { f.Answer(c); });
        TDicomWebClient client(TArchiveServer::Parse(server.Url()), Quick());
        try {
            client.FindStudies({});
            ADD_FAILURE() << "no error";
        } catch (const TArchiveError& e) {
            EXPECT_EQ(e.Kind(), f.Kind) << e.what();
            EXPECT_NE(std::string(e.what()).find(f.Error), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(server.Url()), std::string::npos) << e.what();
        }
    }
}

TEST_F(DicomWebFaults, AServerThatIsNotThere)
{
    // The port comes from FreeLoopbackPort() and nothing is started on it, so the connection is
    // refused at once rather than timing out.
    const std::string url = "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/dicom-web";
    TDicomWebClient client(TArchiveServer::Parse(url), Quick());
    try {
        client.Echo();
        ADD_FAILURE() << "no error";
    } catch (const TArchiveError& e) {
        EXPECT_EQ(e.Kind(), TKind::Unreachable);
        // The whole message is compared, including the hint that a user would read.
        EXPECT_EQ(std::string(e.what()),
                  "cannot reach " + url + ": the connection was refused (is the server running and the port right?)");
    }
}

// A TLS server whose certificate no one vouches for (self-signed, made for the test): OpenSSL's own
// s_server, so that the handshake is a real one. The client must refuse it and say why.
TEST_F(DicomWebFaults, AnUntrustedCertificateIsRefusedWithItsReason)
{
    // Key and certificate lie in Root, so TearDown removes them with it.
    const std::string key = (Root / "key.pem").string(), cert = (Root / "cert.pem").string();
    // With -nodes the key is written without a passphrase, so neither this command nor the server
    // stops to ask for one.
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout " + key
        + " -out " + cert + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << "openssl (Debian package openssl) could not make a certificate";
    const int port = test::FreeLoopbackPort();
    const std::string accept = "127.0.0.1:" + std::to_string(port);
    std::vector<std::string> args = {"openssl", "s_server", "-quiet", "-www", "-accept",
                                     accept,    "-cert",    cert,     "-key", key};
    // posix_spawnp wants writable char pointers ending in a null pointer. They point into the
    // strings of args, which must stay alive and unchanged until the call is made.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's output goes to /dev/null to keep it out of the test's own.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // posix_spawnp returns the error number itself, with 0 for success, and looks for openssl
    // along PATH.
    ASSERT_EQ(::posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Ends the server however the test is left, by a failed check or an exception too. waitpid
    // then collects the child, so no zombie process remains.
    struct TStop {
        pid_t Pid;
        ~TStop()
        {
            ::kill(Pid, SIGTERM);
            ::waitpid(Pid, nullptr, 0);
        }
    } stop{pid};
    // The child needs a moment before it listens. Up to 100 tries, 50 ms apart, give it about 5 s;
    // without this wait Echo() could meet a refused connection instead of the certificate. Each
    // try opens a new socket and closes it again.
    for (int i = 0; i < 100; ++i) { // until it takes connections
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (up)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string url = "https://" + accept + "/dicom-web";
    TDicomWebClient client(TArchiveServer::Parse(url), Quick());
    try {
        client.Echo();
        ADD_FAILURE() << "the certificate was taken";
    } catch (const TArchiveError& e) {
        EXPECT_EQ(e.Kind(), TKind::Unreachable);
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with this text. What follows is the reason, of which only "self-signed" is looked
        // for.
        EXPECT_EQ(std::string(e.what()).rfind("cannot reach " + url + " securely: its certificate was refused: ", 0),
                  0u)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("self-signed"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace calyxa::archive

#include "TDicomWebClient.h"

#include "TArchiveError.h"
#include "TRetrieveCache.h"
#include "TStoreQueue.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace calyxa::archive {

namespace {

using TKind = TArchiveError::TKind;

constexpr qint64 kReadBufferBytes = qint64(8) << 20; // what Qt holds unread before it stops reading the socket
constexpr qint64 kChunkBytes = qint64(1) << 20;      // read from the reply at a time
constexpr size_t kErrorBodyBytes = 4096;             // of an error answer, kept for the message
constexpr int kCancelPollMs = 20;
constexpr size_t kQueuedBytes = size_t(64) << 20; // instances received and waiting to be stored
constexpr int kStoreThreads = 4;                  // the disk's flushes overlap each other and the network

// Qt's event loops need an application object; a program without one (the headless tool's own
// is made by its handler, the tests have none) gets one here, made once and kept to the end.
void EnsureApplication()
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "calyxa";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv); // never deleted: it lives as long as the program
}

std::string Seconds(int ms) { return ms % 1000 ? std::to_string(ms / 1000.0).substr(0, 4) : std::to_string(ms / 1000); }

// An error of the cache or the multipart reader, told as the server's fault (except the cache's own
// storage errors, which are ours).
[[noreturn]] void Blame(const TArchiveError& e, const std::string& server)
{
    if (e.Kind() == TKind::Storage || e.Kind() == TKind::Cancelled)
        throw e;
    throw TArchiveError(e.Kind(), server + ": " + e.what());
}

std::string FirstLine(const std::string& text)
{
    std::string line = text.substr(0, text.find_first_of("\r\n"));
    if (line.size() > 200)
        line = line.substr(0, 200) + "...";
    return line;
}

struct THead {
    int Status = 0;
    std::string ContentType;
};

using TBodyHandler = std::function<bool(const THead&, std::span<const std::uint8_t>)>;

// What one GET has met so far, shared by the reply's handlers.
struct TTransfer {
    THead Head;
    bool HeadRead = false, GotBytes = false, TimedOut = false, Cancelled = false, Enough = false;
    std::exception_ptr Failure; // what the body's handler threw
    std::string ErrorBody;      // the start of an error answer, for its message
    QStringList SslErrors;
};

// The status and Content-Type of the reply's head.
void ReadHead(const QNetworkReply& reply, THead& head)
{
    head.Status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    head.ContentType = reply.header(QNetworkRequest::ContentTypeHeader).toString().toStdString();
}

// The reader of a WADO-RS answer's body, once its head says it holds DICOM instances.
std::unique_ptr<TMultipartReader> InstancesReader(const THead& head, const TMultipartReader::TLimits& limits)
{
    const std::string type = TMultipartReader::TypeOf(head.ContentType);
    if (!type.empty() && type != "application/dicom")
        throw TArchiveError(TKind::Protocol,
                            "the answer holds parts of type \"" + type + "\" instead of application/dicom");
    return std::make_unique<TMultipartReader>(TMultipartReader::BoundaryOf(head.ContentType), limits);
}

// Throws TArchiveError (BadData) unless the part is DICOM, by its Content-Type where it has one.
void CheckInstancePart(const TMultipartReader::TPart& part)
{
    const std::string type = part.Header("content-type");
    if (!type.empty() && !type.starts_with("application/dicom"))
        throw TArchiveError(TKind::BadData,
                            "a part of the answer is of type \"" + type.substr(0, 80) + "\", not application/dicom");
}

// One connection manager for the calls of one operation (its connections kept alive between them),
// and the GET that every call makes.
class TSession {
public:
    TSession(const TArchiveServer& server, const TDicomWebClient::TOptions& options, const std::string& name)
        : FServer(server), FOptions(options), FName(name)
    {
        EnsureApplication();
        FManager = std::make_unique<QNetworkAccessManager>();
    }

    QUrl Url(const std::string& path, const QUrlQuery& query = {}) const
    {
        QUrl url(QString::fromStdString(FServer.BaseUrl + path));
        if (!query.isEmpty())
            url.setQuery(query);
        return url;
    }

    // The whole body of a search's answer, at most MaxJsonBytes.
    std::vector<std::uint8_t> GetJson(const QUrl& url)
    {
        std::vector<std::uint8_t> body;
        Get(url, "application/dicom+json, application/json", [&](const THead&, std::span<const std::uint8_t> chunk) {
            if (body.size() + chunk.size() > FOptions.MaxJsonBytes)
                throw TArchiveError(TKind::Protocol,
                                    FName + " answered the search with more than "
                                        + std::to_string(FOptions.MaxJsonBytes) + " bytes");
            body.insert(body.end(), chunk.begin(), chunk.end());
            return true;
        });
        return body;
    }

    // The instances of a WADO-RS answer (multipart/related, PS3.18 8.7.3.3.2): each part, checked to
    // be application/dicom, goes to onPart as it is read; afterChunk runs after each chunk of the
    // body. What follows the closing delimiter is not read. The answer's faults are told as the
    // server's (Blame).
    void GetInstances(const QUrl& url, const TRetrieveControl& control, const TMultipartReader::TPartHandler& onPart,
                      const std::function<void()>& afterChunk)
    {
        std::unique_ptr<TMultipartReader> reader;
        Get(
            // transfer-syntax=*: the instances as stored, not transcoded (PS3.18 8.7.3.5.2); the
            // viewer decodes every syntax it can show itself.
            url, "multipart/related; type=\"application/dicom\"; transfer-syntax=*",
            [&](const THead& head, std::span<const std::uint8_t> chunk) {
                try {
                    if (!reader)
                        reader = InstancesReader(head, FOptions.Multipart);
                    reader->Feed(chunk, [&](const TMultipartReader::TPart& part) {
                        CheckInstancePart(part);
                        onPart(part);
                    });
                } catch (const TArchiveError& e) {
                    Blame(e, FName);
                }
                afterChunk();
                return !reader->Done();
            },
            &control);
        try {
            if (!reader)
                throw TArchiveError(TKind::Protocol, "the answer is empty");
            reader->Finish();
        } catch (const TArchiveError& e) {
            Blame(e, FName);
        }
    }

    // Runs one GET. onBody receives the body of a successful answer (2xx) as it arrives, in chunks,
    // and returns false once it has all it wants (the rest is not read); any other answer, a network
    // error, a timeout or a cancel throws TArchiveError. What onBody throws aborts the transfer and
    // passes through.
    THead Get(const QUrl& url, const char* accept, const TBodyHandler& onBody,
              const TRetrieveControl* control = nullptr)
    {
        std::unique_ptr<QNetworkReply> reply(FManager->get(Request(url, accept)));
        reply->setReadBufferSize(kReadBufferBytes);
        QEventLoop loop;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QTimer cancelPoll;
        TTransfer transfer;
        const auto drain = [&] { Drain(*reply, transfer, onBody, watchdog, control); };
        QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
            transfer.GotBytes = true;
            watchdog.start(FOptions.StallTimeoutMs);
            drain();
        });
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
            transfer.GotBytes = true;
            watchdog.start(FOptions.StallTimeoutMs);
        });
        QObject::connect(reply.get(), &QNetworkReply::sslErrors, &loop, [&](const QList<QSslError>& errors) {
            for (const QSslError& e : errors)
                transfer.SslErrors << e.errorString();
        });
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
            transfer.TimedOut = true;
            reply->abort();
        });
        if (control && control->Cancel) {
            QObject::connect(&cancelPoll, &QTimer::timeout, &loop, [&] {
                if (control->Cancelled()) {
                    transfer.Cancelled = true;
                    reply->abort();
                }
            });
            cancelPoll.start(kCancelPollMs);
        }
        watchdog.start(FOptions.ConnectTimeoutMs);
        if (!reply->isFinished())
            loop.exec();
        watchdog.stop();
        cancelPoll.stop();
        if (!transfer.Failure && !transfer.Cancelled && !transfer.TimedOut && !transfer.Enough
            && reply->error() == QNetworkReply::NoError)
            drain(); // what arrived with the end
        return Outcome(*reply, transfer, url);
    }

private:
    // The GET's request: what it accepts, the server's credentials, no redirects followed, no cache.
    QNetworkRequest Request(const QUrl& url, const char* accept) const
    {
        QNetworkRequest request(url);
        request.setRawHeader("Accept", accept);
        if (FServer.Auth == TArchiveServer::TAuth::Basic)
            request.setRawHeader("Authorization",
                                 "Basic " + QByteArray::fromStdString(FServer.User + ":" + FServer.Secret).toBase64());
        else if (FServer.Auth == TArchiveServer::TAuth::Bearer)
            request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(FServer.Secret));
        // A redirect is an error: the credentials are not carried to another address unasked.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        return request;
    }

    // Reads what the reply holds now: its head once, then its body in chunks, to onBody for a
    // successful answer (the stall timer restarted after each) or kept for an error's message. The
    // reply is aborted once onBody has enough or throws, or the retrieval is cancelled.
    void Drain(QNetworkReply& reply, TTransfer& t, const TBodyHandler& onBody, QTimer& watchdog,
               const TRetrieveControl* control) const
    {
        if (t.Failure || t.Cancelled || t.TimedOut || t.Enough)
            return;
        if (!t.HeadRead) {
            t.HeadRead = true;
            ReadHead(reply, t.Head);
        }
        try {
            while (reply.bytesAvailable() > 0) {
                const QByteArray chunk = reply.read(kChunkBytes);
                if (chunk.isEmpty())
                    break;
                if (t.Head.Status < 200 || t.Head.Status > 299) {
                    if (t.ErrorBody.size() < kErrorBodyBytes)
                        t.ErrorBody.append(chunk.constData(),
                                           std::min(kErrorBodyBytes - t.ErrorBody.size(), size_t(chunk.size())));
                    continue;
                }
                const bool more = onBody(
                    t.Head, std::span(reinterpret_cast<const std::uint8_t*>(chunk.constData()), size_t(chunk.size())));
                watchdog.start(FOptions.StallTimeoutMs); // time spent storing is not the server's stall
                if (!more) {
                    t.Enough = true;
                    reply.abort();
                    return;
                }
                if (control && control->Cancelled()) {
                    t.Cancelled = true;
                    reply.abort();
                    return;
                }
            }
        } catch (...) {
            t.Failure = std::current_exception();
            reply.abort();
        }
    }

    // How the GET ended: the head of a whole successful answer, or the reason it failed, thrown.
    THead Outcome(QNetworkReply& reply, TTransfer& t, const QUrl& url) const
    {
        if (t.Failure)
            std::rethrow_exception(t.Failure);
        if (t.Enough)
            return t.Head;
        if (t.Cancelled)
            throw TArchiveError(TKind::Cancelled, "the retrieval from " + FName + " was cancelled");
        if (t.TimedOut) {
            if (t.GotBytes)
                throw TArchiveError(TKind::Timeout,
                                    FName + " stopped sending for " + Seconds(FOptions.StallTimeoutMs)
                                        + " s in the middle of its answer");
            throw TArchiveError(TKind::Timeout,
                                FName + " did not answer within " + Seconds(FOptions.ConnectTimeoutMs) + " s");
        }
        const QNetworkReply::NetworkError error = reply.error();
        if (!t.HeadRead)
            ReadHead(reply, t.Head);
        if (t.Head.Status == 0)
            NoAnswer(error, reply.errorString().toStdString(), t.SslErrors);
        if (t.Head.Status < 200 || t.Head.Status > 299)
            BadStatus(t.Head.Status,
                      reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString(),
                      reply.header(QNetworkRequest::LocationHeader).toUrl().toString().toStdString(), t.ErrorBody, url);
        if (error != QNetworkReply::NoError)
            throw TArchiveError(TKind::Incomplete,
                                FName + " broke off its answer (" + reply.errorString().toStdString() + ")");
        return t.Head;
    }

    [[noreturn]] void NoAnswer(QNetworkReply::NetworkError error, const std::string& text,
                               const QStringList& sslErrors) const
    {
        switch (error) {
        case QNetworkReply::ConnectionRefusedError:
            throw TArchiveError(TKind::Unreachable,
                                "cannot reach " + FName
                                    + ": the connection was refused (is the server running and the port right?)");
        case QNetworkReply::HostNotFoundError:
            throw TArchiveError(TKind::Unreachable, "cannot reach " + FName + ": the host name is not known");
        case QNetworkReply::TimeoutError:
            throw TArchiveError(TKind::Unreachable, "cannot reach " + FName + ": the connection timed out");
        case QNetworkReply::SslHandshakeFailedError: {
            std::string reasons = sslErrors.join("; ").toStdString();
            throw TArchiveError(TKind::Unreachable,
                                "cannot reach " + FName + " securely: "
                                    + (reasons.empty() ? text : "its certificate was refused: " + reasons));
        }
        case QNetworkReply::RemoteHostClosedError:
            throw TArchiveError(TKind::Protocol, FName + " closed the connection without an answer");
        default: throw TArchiveError(TKind::Unreachable, "cannot reach " + FName + ": " + text);
        }
    }

    [[noreturn]] void BadStatus(int status, const std::string& reason, const std::string& location,
                                const std::string& body, const QUrl& url) const
    {
        const std::string http = "HTTP " + std::to_string(status) + (reason.empty() ? "" : " " + reason);
        if (status == 401) {
            if (FServer.Auth == TArchiveServer::TAuth::None)
                throw TArchiveError(TKind::Refused, FName + " asks for a user name and password (" + http + ")");
            throw TArchiveError(TKind::Refused,
                                FName
                                    + (FServer.Auth == TArchiveServer::TAuth::Bearer
                                           ? " refused the token ("
                                           : " refused the user name or password (")
                                    + http + ")");
        }
        if (status == 403)
            throw TArchiveError(TKind::Refused, FName + " refused access (" + http + ")");
        if (status >= 300 && status < 400)
            throw TArchiveError(TKind::Protocol,
                                FName + " redirects to " + (location.empty() ? "another address" : location) + " ("
                                    + http + "); give that address instead");
        if (status == 404)
            throw TArchiveError(TKind::Protocol,
                                FName + " has no " + url.path().toStdString() + " (" + http
                                    + "); is the DICOMweb base URL right?");
        const std::string detail = FirstLine(body);
        throw TArchiveError(TKind::Protocol,
                            FName + " failed the request (" + http + ")" + (detail.empty() ? "" : ": " + detail));
    }

    const TArchiveServer& FServer;
    const TDicomWebClient::TOptions& FOptions;
    const std::string& FName;
    std::unique_ptr<QNetworkAccessManager> FManager;
};

// A UID from the caller, checked before it goes into a URL.
std::string UidArgument(const std::string& uid, const char* what)
{
    try {
        return TRetrieveCache::SafeUid(uid);
    } catch (const TArchiveError&) {
        throw TArchiveError(TKind::Usage, "\"" + uid.substr(0, 80) + "\" is not a " + what + " (digits and dots)");
    }
}

std::vector<TSeriesRecord> SeriesOf(TSession& session, const std::string& studyUid, const std::string& name)
{
    QUrlQuery query;
    for (const char* tag : {"0020000D", "0020000E", "00200011", "0008103E", "00080060", "00201209"})
        query.addQueryItem("includefield", tag);
    const auto body = session.GetJson(session.Url("/studies/" + UidArgument(studyUid, "study UID") + "/series", query));
    return TQidoJson::Series(body, name);
}

std::vector<TInstanceRecord> InstancesOf(TSession& session, const std::string& studyUid, const std::string& seriesUid,
                                         const std::string& name)
{
    QUrlQuery query;
    query.addQueryItem("includefield", "0020000E");
    query.addQueryItem("includefield", "00080018");
    const auto body = session.GetJson(session.Url("/studies/" + UidArgument(studyUid, "study UID") + "/series/"
                                                      + UidArgument(seriesUid, "series UID") + "/instances",
                                                  query));
    return TQidoJson::Instances(body, name);
}

// One series of a retrieval: its instances as the archive lists them, and those the cache lacks.
struct TSeriesPlan {
    std::string Series;
    std::vector<std::string> Listed;
    std::vector<std::string> Missing;
};

// The series a retrieval fetches (every series of the study when seriesUid is empty), each with its
// instances listed by QIDO-RS and those not in the cache yet.
std::vector<TSeriesPlan> PlanRetrieval(TSession& session, const std::string& studyUid, const std::string& seriesUid,
                                       const TRetrieveCache& cache, const std::string& name)
{
    std::vector<TSeriesPlan> plans;
    if (seriesUid.empty()) {
        for (const TSeriesRecord& s : SeriesOf(session, studyUid, name))
            plans.push_back({s.SeriesInstanceUID, {}, {}});
        if (plans.empty())
            throw TArchiveError(TKind::Usage, name + " holds no study " + studyUid);
    } else {
        plans.push_back({UidArgument(seriesUid, "series UID"), {}, {}});
    }
    for (TSeriesPlan& plan : plans) {
        try {
            for (const TInstanceRecord& i : InstancesOf(session, studyUid, plan.Series, name)) {
                plan.Listed.push_back(i.SOPInstanceUID);
                if (!cache.Has(studyUid, plan.Series, i.SOPInstanceUID))
                    plan.Missing.push_back(i.SOPInstanceUID);
            }
        } catch (const TArchiveError& e) {
            if (e.Kind() == TKind::BadData) // a UID that cannot name a file
                Blame(e, name);
            throw;
        }
        if (plan.Listed.empty() && !seriesUid.empty())
            throw TArchiveError(TKind::Usage, name + " holds no series " + seriesUid + " in the study " + studyUid);
    }
    return plans;
}

// Throws TArchiveError (Incomplete) unless the cache holds every instance the series lists.
void CheckSeriesComplete(const TRetrieveCache& cache, const std::string& studyUid, const TSeriesPlan& plan,
                         const std::string& name)
{
    size_t have = 0;
    for (const std::string& sop : plan.Listed)
        have += cache.Has(studyUid, plan.Series, sop) ? 1 : 0;
    if (have < plan.Listed.size())
        throw TArchiveError(TKind::Incomplete,
                            name + " sent " + std::to_string(have) + " of the " + std::to_string(plan.Listed.size())
                                + " instances it lists for the series " + plan.Series);
}

} // namespace

TDicomWebClient::TDicomWebClient(TArchiveServer server, TOptions options)
    : FServer(std::move(server)), FOptions(options), FName(FServer.Display())
{
    if (FServer.Kind != TArchiveServer::TKind::DicomWeb)
        throw TArchiveError(TKind::Usage, FName + " is not a DICOMweb service");
    const QUrl url(QString::fromStdString(FServer.BaseUrl), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") || url.host().isEmpty())
        throw TArchiveError(TKind::Usage, "\"" + FName + "\" is not a DICOMweb base URL");
}

std::string TDicomWebClient::Echo()
{
    TSession session(FServer, FOptions, FName);
    QUrlQuery query;
    query.addQueryItem("limit", "1");
    (void)TQidoJson::Studies(session.GetJson(session.Url("/studies", query)), FName); // an answer that reads
    return "QIDO-RS search answered by " + FName;
}

std::vector<TStudyRecord> TDicomWebClient::FindStudies(const TStudyQuery& q)
{
    TSession session(FServer, FOptions, FName);
    // PS3.18 10.6.1.2: matching attributes as keyword=value, the wildcards '*' and '?' of a person
    // name kept (8.3.4.6); fuzzymatching asks for the server's fuzzy name matching where it has one.
    QUrlQuery query;
    const auto add = [&](const char* key, const std::string& value) {
        if (!value.empty())
            query.addQueryItem(key, QString::fromStdString(value));
    };
    add("PatientName", q.PatientName);
    add("PatientID", q.PatientID);
    if (!q.StudyDateFrom.empty() || !q.StudyDateTo.empty())
        add("StudyDate", q.StudyDateFrom == q.StudyDateTo ? q.StudyDateFrom : q.StudyDateFrom + "-" + q.StudyDateTo);
    add("ModalitiesInStudy", q.Modality);
    add("AccessionNumber", q.AccessionNumber);
    if (!q.PatientName.empty())
        query.addQueryItem("fuzzymatching", "true");
    if (q.Limit > 0)
        query.addQueryItem("limit", QString::number(q.Limit));
    for (const char* tag : {"00100010", "00100020", "00100030", "0020000D", "00080020", "00080030", "00081030",
                            "00080050", "00080061", "00201206", "00201208"})
        query.addQueryItem("includefield", tag);
    // '+' would be read as a space by some servers (form encoding): every value fully escaped.
    QUrl url = session.Url("/studies");
    url.setQuery(query.query(QUrl::FullyEncoded).replace("+", "%2B"), QUrl::StrictMode);
    return TQidoJson::Studies(session.GetJson(url), FName);
}

std::vector<TSeriesRecord> TDicomWebClient::FindSeries(const std::string& studyUid)
{
    TSession session(FServer, FOptions, FName);
    return SeriesOf(session, studyUid, FName);
}

std::vector<TInstanceRecord> TDicomWebClient::FindInstances(const std::string& studyUid, const std::string& seriesUid)
{
    TSession session(FServer, FOptions, FName);
    return InstancesOf(session, studyUid, seriesUid, FName);
}

int TDicomWebClient::Retrieve(const std::string& studyUid, const std::string& seriesUid, TRetrieveCache& cache,
                              const TRetrieveControl& control)
{
    TSession session(FServer, FOptions, FName);
    UidArgument(studyUid, "study UID");
    const std::vector<TSeriesPlan> plans = PlanRetrieval(session, studyUid, seriesUid, cache, FName);
    int expected = 0, done = 0;
    for (const TSeriesPlan& plan : plans) {
        expected += static_cast<int>(plan.Listed.size());
        done += static_cast<int>(plan.Listed.size() - plan.Missing.size());
    }
    if (control.Progress)
        control.Progress(done, expected);

    // The parts are stored by workers while the next arrive; progress is told from this thread.
    TStoreQueue queue(cache, kQueuedBytes, kStoreThreads);
    const int before = done;
    const auto report = [&] {
        const int now = before + queue.Stored();
        if (now != done) {
            done = now;
            if (control.Progress)
                control.Progress(done, expected);
        }
    };
    // One WADO-RS request: its parts queued for storing as they arrive, at most `allowed` of them.
    const auto fetch = [&](const std::string& path, const std::string& series, size_t allowed) {
        size_t parts = 0;
        const std::filesystem::path folder = cache.SeriesFolder(studyUid, series);
        session.GetInstances(
            session.Url(path), control,
            [&](const TMultipartReader::TPart& part) {
                if (++parts > allowed)
                    throw TArchiveError(TKind::Protocol,
                                        "the answer holds more instances than the " + std::to_string(allowed)
                                            + " listed");
                queue.Push(std::vector<std::uint8_t>(part.Body.begin(), part.Body.end()), folder);
            },
            report);
    };
    for (const TSeriesPlan& plan : plans) {
        if (plan.Missing.empty())
            continue;
        if (control.Cancelled())
            throw TArchiveError(TKind::Cancelled, "the retrieval from " + FName + " was cancelled");
        const std::string seriesPath = "/studies/" + studyUid + "/series/" + plan.Series;
        if (plan.Missing.size() == plan.Listed.size()) {
            fetch(seriesPath, plan.Series, plan.Listed.size());
        } else {
            for (const std::string& sop : plan.Missing)
                fetch(seriesPath + "/instances/" + sop, plan.Series, 1);
        }
        try {
            queue.Finish();
        } catch (const TArchiveError& e) {
            Blame(e, FName);
        }
        report();
        CheckSeriesComplete(cache, studyUid, plan, FName);
    }
    const int fetched = queue.Stored();
    return fetched;
}

} // namespace calyxa::archive

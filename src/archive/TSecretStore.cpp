/*
 * Looks up secrets in a session map first and in the desktop's secret service second, turning
 * QtKeychain's asynchronous jobs into calls that wait. Each job goes through RunJob, which reports
 * the outcome or a timeout. Once the service proves unusable, fServiceUsable goes false for the
 * object's lifetime, and later calls use the map alone without waiting again.
 */
#include "TSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace calyxa::archive {

namespace {

struct TOutcome {
    bool Finished = false;
    QKeychain::Error Error = QKeychain::NoError;
    QString ErrorText;
    QString Text;
};

// Runs the job to its end (or the timeout) while the event loop turns. The job deletes itself once
// finished, also after a timeout.
TOutcome RunJob(QKeychain::Job* job, int timeoutMs)
{
    // Shared with the handler, so the result does not depend on this function's stack.
    auto outcome = std::make_shared<TOutcome>();
    QEventLoop loop;
    job->setAutoDelete(true);
    // The loop is the connection's context: when it is destroyed after a timeout, Qt drops the
    // connection, and a job finishing late cannot reach the dead loop.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [outcome, &loop](QKeychain::Job* done) {
        outcome->Finished = true;
        outcome->Error = done->error();
        outcome->ErrorText = done->errorString();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            outcome->Text = read->textData();
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // A job that finished within start() has already called quit, which does nothing before exec;
    // entering the loop then would wait out the whole timeout. User input is held back so that a
    // click cannot start another call in the middle of this one.
    if (!outcome->Finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return *outcome;
}

// An error that says the service itself is missing or unusable (rather than a missing entry).
bool ServiceMissing(const TOutcome& o)
{
    return !o.Finished || o.Error == QKeychain::NoBackendAvailable || o.Error == QKeychain::NotImplemented
        || o.Error == QKeychain::OtherError || o.Error == QKeychain::AccessDenied;
}

std::string Why(const TOutcome& o)
{
    if (!o.Finished)
        return "the desktop's secret service did not answer";
    // Without a session bus QtKeychain says no more than "Unknown error".
    if (o.Error == QKeychain::NoBackendAvailable || o.ErrorText.isEmpty()
        || o.ErrorText == QStringLiteral("Unknown error"))
        return "no secret service runs on this desktop";
    return "the desktop's secret service cannot be used (" + o.ErrorText.toStdString() + ")";
}

} // namespace

TSecretStore::TSecretStore(TBackend backend, std::string service)
    : fService(std::move(service)), fServiceUsable(backend == TBackend::SecretService)
{
    if (!fServiceUsable)
        fServiceProblem = "secrets are kept for this session only";
}

bool TSecretStore::Store(const std::string& key, const std::string& secret)
{
    // Kept in memory before the service is asked, so Find has it whatever the service answers.
    fSession[key] = secret;
    if (!fServiceUsable)
        return false;
    auto* job = new QKeychain::WritePasswordJob(QString::fromStdString(fService));
    // Without this, QtKeychain may fall back to storing the secret unencrypted.
    job->setInsecureFallback(false);
    job->setKey(QString::fromStdString(key));
    job->setTextData(QString::fromStdString(secret));
    const TOutcome o = RunJob(job, TimeoutMs);
    // NoError alone proves nothing: it is also the initial value, which a timed-out job leaves in
    // place. Any failure to write, not just a missing service, ends the use of the service.
    if (o.Finished && o.Error == QKeychain::NoError)
        return true;
    fServiceUsable = false;
    fServiceProblem = Why(o);
    return false;
}

std::optional<std::string> TSecretStore::Find(const std::string& key)
{
    if (const auto it = fSession.find(key); it != fSession.end())
        return it->second;
    if (!fServiceUsable)
        return std::nullopt;
    auto* job = new QKeychain::ReadPasswordJob(QString::fromStdString(fService));
    job->setInsecureFallback(false);
    job->setKey(QString::fromStdString(key));
    const TOutcome o = RunJob(job, TimeoutMs);
    if (o.Finished && o.Error == QKeychain::NoError) {
        fSession[key] = o.Text.toStdString();
        return fSession[key];
    }
    // A missing entry is an ordinary answer and leaves the service in use; only a timeout or an
    // error of the service itself switches it off.
    if (ServiceMissing(o)) {
        fServiceUsable = false;
        fServiceProblem = Why(o);
    }
    return std::nullopt;
}

void TSecretStore::Remember(const std::string& key, const std::string& secret) { fSession[key] = secret; }

void TSecretStore::Forget(const std::string& key, bool fromService)
{
    fSession.erase(key);
    if (!fromService || !fServiceUsable)
        return;
    auto* job = new QKeychain::DeletePasswordJob(QString::fromStdString(fService));
    job->setInsecureFallback(false);
    job->setKey(QString::fromStdString(key));
    // The outcome is ignored: the session's copy is already gone, and a failed deletion does not
    // change fServiceUsable.
    RunJob(job, TimeoutMs);
}

} // namespace calyxa::archive

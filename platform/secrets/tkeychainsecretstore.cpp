#include "platform/secrets/tkeychainsecretstore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

TKeychainSecretStore::Waiter &waiter()
{
    static TKeychainSecretStore::Waiter w;
    return w;
}

struct JobOutcome
{
    bool answered = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

// Runs one keyring job to its end or to the timeout. The job deletes itself
// after it finished, so one that outlives the timeout never calls back into
// a dead object.
JobOutcome runJob(QKeychain::Job *job, std::chrono::milliseconds timeout)
{
    JobOutcome outcome;
    job->setAutoDelete(true);
    job->setInsecureFallback(false); // never a plain file
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *j) {
        outcome.answered = true;
        outcome.error = j->error();
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(j))
            outcome.text = read->textData();
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->start();
    if (!outcome.answered) {
        if (waiter())
            waiter()(loop);
        else
            loop.exec();
    }
    QObject::disconnect(job, nullptr, &loop, nullptr);
    return outcome;
}

// The keyring's jobs need an event loop in the calling thread.
bool canRunJobs()
{
    return QCoreApplication::instance() != nullptr;
}

} // namespace

void TKeychainSecretStore::SetWaiter(Waiter w)
{
    waiter() = std::move(w);
}

TKeychainSecretStore::TKeychainSecretStore(const QString &service,
                                           std::chrono::milliseconds timeout)
    : m_service(service), m_timeout(timeout)
{
}

std::optional<QString> TKeychainSecretStore::ReadSecret(const QString &key)
{
    if (!m_sessionOnly && canRunJobs()) {
        auto *job = new QKeychain::ReadPasswordJob(m_service);
        job->setKey(key);
        const JobOutcome o = runJob(job, m_timeout);
        if (o.answered && o.error == QKeychain::NoError)
            return o.text;
        if (o.answered && o.error == QKeychain::EntryNotFound)
            return m_session.ReadSecret(key);
    }
    m_sessionOnly = true;
    return m_session.ReadSecret(key);
}

bool TKeychainSecretStore::WriteSecret(const QString &key, const QString &secret)
{
    if (!m_sessionOnly && canRunJobs()) {
        auto *job = new QKeychain::WritePasswordJob(m_service);
        job->setKey(key);
        job->setTextData(secret);
        const JobOutcome o = runJob(job, m_timeout);
        if (o.answered && o.error == QKeychain::NoError)
            return true;
    }
    m_sessionOnly = true;
    return m_session.WriteSecret(key, secret);
}

bool TKeychainSecretStore::DeleteSecret(const QString &key)
{
    m_session.DeleteSecret(key);
    if (!m_sessionOnly && canRunJobs()) {
        auto *job = new QKeychain::DeletePasswordJob(m_service);
        job->setKey(key);
        const JobOutcome o = runJob(job, m_timeout);
        if (o.answered && (o.error == QKeychain::NoError || o.error == QKeychain::EntryNotFound))
            return true;
    }
    m_sessionOnly = true;
    return true;
}

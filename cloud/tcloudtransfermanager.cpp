#include "cloud/tcloudtransfermanager.h"

#include <QDeadlineTimer>

#include <QRunnable>

// Owns its job: runs it on a worker, or drops it unrun when the pool is
// cleared at exit. Either way the job leaves the manager finished.
class TTransferRunnable final : public QRunnable
{
public:
    explicit TTransferRunnable(TCloudTransferJob *job) : m_job(job) { setAutoDelete(true); }
    ~TTransferRunnable() override
    {
        m_job->m_jobStatus.store(tjsFINISHED);
        CloudTransferManager().RemoveJob(m_job);
        delete m_job;
    }
    void run() override
    {
        if (!m_job->Terminated()) {
            m_job->m_jobStatus.store(tjsRUNNING);
            try {
                m_job->Execute();
            } catch (...) {
                // A failed job ends as finished like any other.
            }
        }
        m_job->m_jobStatus.store(tjsFINISHED);
    }

private:
    TCloudTransferJob *m_job;
};

TCloudTransferJob::TCloudTransferJob(TTransferJobType type, QString fileName,
                                     QString containerName, QString localFilePath)
    : m_localFilePath(std::move(localFilePath)), m_containerName(std::move(containerName)),
      m_fileName(std::move(fileName)), m_jobType(type)
{
}

TCloudTransferJob::~TCloudTransferJob() = default;

void TCloudTransferJob::Start()
{
    CloudTransferManager().AddJob(this);
    CloudTransferManager().pool().start(new TTransferRunnable(this));
}

TCloudTransferManager::TCloudTransferManager()
{
    m_pool.setMaxThreadCount(kWorkers);
}

TCloudTransferManager::~TCloudTransferManager()
{
    // At the program's end: the pool waits for its workers as it goes.
    CancelAll(0, {});
}

bool TCloudTransferManager::AddJob(TCloudTransferJob *job)
{
    bool added = false;
    {
        QMutexLocker lock(&m_jobLock);
        if (job && !m_jobs.contains(job)) {
            m_jobs.append(job);
            added = true;
        }
    }
    if (added)
        notify(job);
    return true;
}

void TCloudTransferManager::RemoveJob(TCloudTransferJob *job)
{
    bool removed = false;
    {
        QMutexLocker lock(&m_jobLock);
        removed = job && m_jobs.removeOne(job);
    }
    if (removed)
        notify(job);
}

void TCloudTransferManager::AddListener(const TTransferJobUpdateListener &listener)
{
    QMutexLocker lock(&m_listenerLock);
    if (listener && !m_listeners.contains(listener))
        m_listeners.append(listener);
}

void TCloudTransferManager::RemoveListener(const TTransferJobUpdateListener &listener)
{
    QMutexLocker lock(&m_listenerLock);
    m_listeners.removeAll(listener);
}

void TCloudTransferManager::notify(TCloudTransferJob *job)
{
    QMutexLocker lock(&m_listenerLock);
    const auto listeners = m_listeners;
    for (const auto &listener : listeners) {
        try {
            (*listener)(job);
        } catch (...) {
            // One listener's failure does not keep the others from hearing.
        }
    }
}

void TCloudTransferManager::ForEachJob(const TTransferJobVisitor &visitor)
{
    QMutexLocker lock(&m_jobLock);
    for (TCloudTransferJob *job : std::as_const(m_jobs))
        visitor(job);
}

int TCloudTransferManager::Size()
{
    QMutexLocker lock(&m_jobLock);
    return int(m_jobs.size());
}

bool TCloudTransferManager::CancelAll(int timeoutMs, const std::function<void()> &pass)
{
    ForEachJob([](TCloudTransferJob *job) { job->Terminate(); });
    m_pool.clear();
    // The workers stop at their next check; what they hand back to this
    // thread meanwhile is served by the pass.
    const QDeadlineTimer deadline(timeoutMs);
    while (pass && m_pool.activeThreadCount() > 0 && !deadline.hasExpired())
        pass();
    return m_pool.activeThreadCount() == 0 && Size() == 0;
}

TCloudTransferManager &CloudTransferManager()
{
    static TCloudTransferManager manager;
    return manager;
}

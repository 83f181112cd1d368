#pragma once
// Transfer jobs and the process-wide transfer manager. Jobs run on a bounded
// pool of workers; the manager keeps the live jobs and the update listeners,
// each list under its own lock, never both held together. At exit the running
// transfers are cancelled: their partial files removed, multipart uploads aborted.

#include <QList>
#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

enum TTransferJobStatus { tjsWAITING, tjsRUNNING, tjsFINISHED };
enum TTransferJobType { tjtUPLOAD, tjtDOWNLOAD };

class TCloudTransferJob
{
public:
    TCloudTransferJob(TTransferJobType type, QString fileName, QString containerName,
                      QString localFilePath);
    virtual ~TCloudTransferJob();

    QString LocalFilePath() const { return m_localFilePath; }
    QString ContainerName() const { return m_containerName; }
    QString FileName() const { return m_fileName; }
    TTransferJobType JobType() const { return m_jobType; }
    TTransferJobStatus JobStatus() const { return m_jobStatus.load(); }

    // Registers the job and queues it on the transfer pool.
    void Start();
    void Terminate() { m_cancel.store(true); }
    bool Terminated() const { return m_cancel.load(); }

protected:
    virtual void Execute() = 0;
    const std::atomic<bool> *cancelFlag() const { return &m_cancel; }

private:
    friend class TTransferRunnable;
    QString m_localFilePath;
    QString m_containerName;
    QString m_fileName;
    TTransferJobType m_jobType;
    std::atomic<TTransferJobStatus> m_jobStatus{tjsWAITING};
    std::atomic<bool> m_cancel{false};
};

using TTransferJobUpdateListener = std::shared_ptr<std::function<void(TCloudTransferJob *)>>;
using TTransferJobVisitor = std::function<void(TCloudTransferJob *)>;

class TCloudTransferManager
{
public:
    static constexpr int kWorkers = 4;

    TCloudTransferManager();
    ~TCloudTransferManager();

    bool AddJob(TCloudTransferJob *job);
    void RemoveJob(TCloudTransferJob *job);
    void AddListener(const TTransferJobUpdateListener &listener);
    void RemoveListener(const TTransferJobUpdateListener &listener);
    void ForEachJob(const TTransferJobVisitor &visitor);
    int Size();

    // Cancels every job, drops those not yet started and waits for the rest,
    // at most timeoutMs, running pass (a pass of the caller's event queue,
    // through its guard) until they have ended; without a pass it does not
    // wait. True when no job is left.
    bool CancelAll(int timeoutMs, const std::function<void()> &pass);
    QThreadPool &pool() { return m_pool; }

private:
    void notify(TCloudTransferJob *job);

    QRecursiveMutex m_jobLock;
    QList<TCloudTransferJob *> m_jobs;
    QRecursiveMutex m_listenerLock;
    QList<TTransferJobUpdateListener> m_listeners;
    QThreadPool m_pool;
};

TCloudTransferManager &CloudTransferManager();

#pragma once
// The vocabulary of cloud storage: the items of the local and the cloud side,
// the account connection, the logger the back-ends report through, the
// abstract back-end with its factory, and the local-disk helpers of uploads.

#include "cloud/tcloudtransfermanager.h"
#include "platform/cloud/partbuffer.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

enum TCloudLoggerType { cltError, cltInfo };
enum TLocalFileType { lftDrive, lftDirectory, lftFile };
enum TCloudFileType { cftBucket, cftContainer, cftFolder, cftFile };
enum TCloudConnectionType { cctAmazon, cctAzure };

struct TLocalFile
{
    QString Path; // the folder holding the item, ending in "/"; empty for a drive
    QString Name; // file or folder name; for a drive its root ("/", a mount point)
    TLocalFileType FileType = lftFile;

    static TLocalFile Create(const QString &name, const QString &path, TLocalFileType type)
    {
        return {path, name, type};
    }
};

struct TCloudFile
{
    QString Container; // bucket or container; empty for buckets, containers, root blobs
    QString Path;      // key prefix of the item's folder: empty or ending in "/"
    QString Name;      // last key segment
    TCloudFileType FileType = cftFile;

    static TCloudFile Create(const QString &name, const QString &container, const QString &path,
                             TCloudFileType type)
    {
        return {container, path, name, type};
    }
};

using TCloudFiles = QMap<QString, TCloudFile>;
using TLocalFiles = QMap<QString, TLocalFile>;

using TCloudLoggerHook = std::function<void(const QString &msg, TCloudLoggerType type)>;
using TCloudMessageHook = std::function<void(const QString &msg)>;

// The logger outlives its dialog while transfers run: the dialog detaches it
// when it goes, and later lines are dropped.
class TCloudLogger
{
public:
    explicit TCloudLogger(TCloudLoggerHook hook, TCloudMessageHook messageHook = {});
    void log(const QString &msg, TCloudLoggerType type);
    void message(const QString &msg);
    void detach();

private:
    QMutex m_lock;
    TCloudLoggerHook m_hook;
    TCloudMessageHook m_messageHook;
};

class TCloudConnection
{
public:
    TCloudConnection(QString displayName, QString accountName, QString accountPass,
                     TCloudConnectionType cloudType);
    TCloudConnectionType CloudType() const { return m_cloudType; }
    QString DisplayName() const { return m_displayName; }
    QString AccountName() const { return m_accountName; }
    // The secret: handed only to the clients that sign with it.
    QString AccountKey() const { return m_accountKey; }

private:
    TCloudConnectionType m_cloudType;
    QString m_displayName;
    QString m_accountName;
    QString m_accountKey;
};

class TCloudPopulator : public std::enable_shared_from_this<TCloudPopulator>
{
    Q_DECLARE_TR_FUNCTIONS(TCloudPopulator)

public:
    virtual ~TCloudPopulator();

    virtual TCloudConnectionType GetCloudType() const = 0;
    virtual void LoadRootFiles(TCloudFiles &files) = 0;
    virtual QString GetPath() const = 0;
    virtual QString GetContainer() const = 0;
    virtual void SetPath(const QString &container, const QString &path, TCloudFiles &files) = 0;
    virtual void GetCurrentFiles(TCloudFiles &files) = 0;
    virtual bool UploadFile(const TLocalFile &localFile, const QString &basePath) = 0;
    virtual bool DeleteFile(const TCloudFile &cloudFile) = 0;
    virtual bool DownloadFile(const TCloudFile &cloudFile, const QString &directory) = 0;
    virtual bool CreateContainer(const QString &containerName) = 0;

    std::shared_ptr<TCloudLogger> Logger() const { return m_logger; }
    void SetLogger(std::shared_ptr<TCloudLogger> logger) { m_logger = std::move(logger); }
    QString ConnectionId() const { return m_connectionId; }
    void SetConnectionId(const QString &id) { m_connectionId = id; }

    void Log(const QString &msg, TCloudLoggerType type) const;
    void ShowMessage(const QString &msg) const;

    // The downloads that DownloadFile starts while a batch lives clean each
    // local folder they write into of the files of killed downloads once, a
    // scan of the whole folder, however many calls start them. Without one,
    // each DownloadFile is a batch of its own. Keeps the populator alive.
    class TDownloadBatch
    {
    public:
        explicit TDownloadBatch(std::shared_ptr<TCloudPopulator> populator);
        ~TDownloadBatch();
        TDownloadBatch(const TDownloadBatch &) = delete;
        TDownloadBatch &operator=(const TDownloadBatch &) = delete;

    private:
        std::shared_ptr<TCloudPopulator> m_populator;
        QSet<QString> m_cleaned;
        bool m_outermost = false;
    };

    // For tests: called on a transfer thread after each part or block of an
    // upload was sent (part counts from 1), before the next is read.
    using TPartSentHook = std::function<void(const QString &localPath, qint64 part)>;
    void SetPartSentHook(TPartSentHook hook) { m_partSent = std::move(hook); }
    void PartSent(const QString &localPath, qint64 part) const
    {
        if (m_partSent)
            m_partSent(localPath, part);
    }

protected:
    // A download target for key below root, or empty with an error line when
    // the key cannot name a file there (empty, "." or ".." segments, a leading
    // "/", a backslash or NUL). A folder marker (trailing "/") is skipped silently.
    QString checkedTarget(const QString &key, const QString &directory, const QString &name,
                          const QString &root) const;
    bool makeDirectories(const QString &dir) const;
    // Whether a local file to upload is there; when it is not (gone since it
    // was listed, or a link that leads nowhere) an error line says why.
    bool uploadableFile(const QString &path) const;
    // A place's key prefix: empty, or ending in "/" and not beginning with "/".
    static QString normalisedPath(QString path);
    // Downloads an item below directory: a bucket or container and a folder
    // with every object below them (the local tree repeats the cloud path from
    // the bucket down), a file as one transfer. root: the folder the user chose.
    // Each local folder written into is cleaned of the files of killed
    // downloads once in a batch, before the first transfer into it.
    void downloadTree(const TCloudFile &file, const QString &directory, const QString &root);
    // The objects below prefix of a container, listed recursively.
    virtual void listTree(const QString &container, const QString &prefix, TCloudFiles &files) = 0;
    // Logs and starts the transfer of one object to target.
    virtual void startDownload(const TCloudFile &file, const QString &key, const QString &target) = 0;

private:
    void downloadTree(const TCloudFile &file, const QString &directory, const QString &root,
                      QSet<QString> &cleaned);

    std::shared_ptr<TCloudLogger> m_logger;
    QString m_connectionId;
    TPartSentHook m_partSent;
    QSet<QString> *m_batchCleaned = nullptr; // the folders of the open batch
};

std::shared_ptr<TCloudPopulator> GetPopulator(const TCloudConnection *connection);

// Files of a drive or folder first, then its folders (expanded in place when
// recursive). Folders whose names begin with "." are left out; links are
// followed. What cannot be uploaded (a link that leads nowhere or back into a
// folder being walked, a pipe, socket or device, a folder that cannot be read)
// is left out, and skipped is told why, one line per entry.
using TSkippedHook = std::function<void(const QString &line)>;
void GetNestedLocalFiles(const TLocalFile &localFile, QList<TLocalFile> &list, bool recursive,
                         const TSkippedHook &skipped = {});
qint64 FileSize64(const QString &path);

// Ids of the Blob storage blocks: the number's digits in a Base64 alphabet.
QString DebugEncode64(const QString &s);

// A transfer job of a back-end: a download, or an upload of an existing local
// file read one part at a time; a failure is logged through the populator as
// one line. An upload fails when the file changes while it is read (its size,
// modification time or identity, or a read that ends early), so that the
// cloud never holds a mix of two versions.
class TCloudPopulatorJob : public TCloudTransferJob
{
    Q_DECLARE_TR_FUNCTIONS(TCloudPopulatorJob)

protected:
    TCloudPopulatorJob(TTransferJobType jobType, const QString &fileName, const QString &containerName,
                       const QString &localFilePath, std::shared_ptr<TCloudPopulator> populator);
    void Execute() final;
    virtual bool download(QString &message) = 0;
    // file is open; size is its length when it was opened.
    virtual bool upload(QFile &file, qint64 size, QString &message) = 0;
    // The next count bytes of file, read into buffer; data refers to them
    // until the next read. False with a message when the file gives fewer or
    // has changed since it was opened.
    bool readPart(QFile &file, qint64 count, orlix::cloud::PartBuffer &buffer, QByteArray &data,
                  QString &message) const;

    std::shared_ptr<TCloudPopulator> FPopulator;

private:
    // What identifies the file's content when the upload opened it.
    struct Snapshot
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 mtimeSec = 0;
        qint64 mtimeNsec = 0;
        bool operator==(const Snapshot &) const = default;
    };
    static bool snapshotOf(int fd, Snapshot &out);
    bool unchanged(QFile &file) const;
    QString changedMessage() const;

    Snapshot m_opened;
};

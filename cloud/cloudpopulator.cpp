/*
 * Implements the parts that all cloud back-ends share: the logger's hooks under a lock, the choice
 * of back-end for a connection, and the recursive download walk with its cleaning of abandoned
 * temporaries per batch. It also holds the local folder walk, which skips links back into its own
 * ancestors, and the upload job, which rejects a file that changes while it is read. A
 * TDownloadBatch publishes its folder set through m_batchCleaned, and downloadTree uses that set
 * until the outermost batch ends. An upload job records a snapshot of the opened file once, and
 * each readPart compares against it.
 */
#include "cloud/cloudpopulator.h"

#include "cloud/tamazonpopulator.h"
#include "cloud/tazurepopulator.h"
#include "common/userfile.h"
#include "platform/cloud/downloadtemp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

TCloudLogger::TCloudLogger(TCloudLoggerHook hook, TCloudMessageHook messageHook)
    : m_hook(std::move(hook)), m_messageHook(std::move(messageHook))
{
}

void TCloudLogger::log(const QString &msg, TCloudLoggerType type)
{
    // The lock keeps a log line and detach apart: once detach returns, no hook is running or will
    // run.
    QMutexLocker lock(&m_lock);
    if (m_hook)
        m_hook(msg, type);
}

void TCloudLogger::message(const QString &msg)
{
    QMutexLocker lock(&m_lock);
    if (m_messageHook)
        m_messageHook(msg);
}

void TCloudLogger::detach()
{
    QMutexLocker lock(&m_lock);
    // Empty hooks make every later log and message call do nothing.
    m_hook = {};
    m_messageHook = {};
}

TCloudConnection::TCloudConnection(QString displayName, QString accountName, QString accountPass,
                                   TCloudConnectionType cloudType)
    : m_cloudType(cloudType == cctAmazon ? cctAmazon : cctAzure),
      m_displayName(std::move(displayName)), m_accountName(std::move(accountName)),
      m_accountKey(std::move(accountPass))
{
}

TCloudPopulator::~TCloudPopulator() = default;

TCloudPopulator::TDownloadBatch::TDownloadBatch(std::shared_ptr<TCloudPopulator> populator)
    : m_populator(std::move(populator))
{
    // Only the first batch on a populator publishes its set. A nested batch leaves that set in
    // place and so shares the outer batch's cleaned folders.
    if (m_populator && !m_populator->m_batchCleaned) {
        m_populator->m_batchCleaned = &m_cleaned;
        m_outermost = true;
    }
}

TCloudPopulator::TDownloadBatch::~TDownloadBatch()
{
    // Only the batch that published the set withdraws it, so later downloads fall back to a set of
    // their own.
    if (m_outermost)
        m_populator->m_batchCleaned = nullptr;
}

void TCloudPopulator::Log(const QString &msg, TCloudLoggerType type) const
{
    // Without a logger, lines are dropped.
    if (m_logger)
        m_logger->log(msg, type);
}

void TCloudPopulator::ShowMessage(const QString &msg) const
{
    if (m_logger)
        m_logger->message(msg);
}

bool TCloudPopulator::makeDirectories(const QString &dir) const
{
    if (QDir().mkpath(dir))
        return true;
    Log(tr("Failed to make directories: %1 (%2)").arg(errno).arg(dir), cltError);
    return false;
}

QString TCloudPopulator::checkedTarget(const QString &key, const QString &directory,
                                       const QString &name, const QString &root) const
{
    // A key ending in "/" is a folder marker and is skipped with no log line.
    if (key.endsWith(QLatin1Char('/')))
        return {};
    bool bad = key.isEmpty() || key.startsWith(QLatin1Char('/'))
               || key.contains(QLatin1Char('\\')) || key.contains(QChar(0));
    // For example, "a/../b" splits into "a", "..", "b" and is refused, and "a//b" is refused by
    // its empty segment.
    for (const QString &segment : key.split(QLatin1Char('/')))
        bad = bad || segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..");
    const QString target = QDir::cleanPath(directory + QLatin1Char('/') + name);
    const QString base = QDir::cleanPath(root);
    // The target must stay strictly below the cleaned root. With root "/data", "/data/x" passes,
    // while "/data" itself and "/database/x" fail. A root of "/" accepts any path longer than "/".
    if (!bad && !(target.startsWith(base + QLatin1Char('/')) || (base == QLatin1String("/") && target.size() > 1)))
        bad = true;
    if (bad) {
        Log(tr("Skipped the object %1: its name cannot be a file below %2").arg(key, root),
            cltError);
        return {};
    }
    return target;
}

QString TCloudPopulator::normalisedPath(QString path)
{
    // For example, "/a/b" becomes "a/b/", "/" becomes empty, and an empty path stays empty.
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return path;
}

void TCloudPopulator::downloadTree(const TCloudFile &f, const QString &directory, const QString &root)
{
    // A scan of a whole folder for each transfer into it would grow with the
    // square of a folder's size: once for all the transfers of a batch.
    QSet<QString> own;
    // Outside a batch a fresh set is used, so the transfers of this one call still clean each
    // folder only once.
    downloadTree(f, directory, root, m_batchCleaned ? *m_batchCleaned : own);
}

void TCloudPopulator::downloadTree(const TCloudFile &f, const QString &directory,
                                   const QString &root, QSet<QString> &cleaned)
{
    QString dir = directory;
    // The trailing "/" lets the names below be appended directly.
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    TCloudFiles items;
    switch (f.FileType) {
    case cftBucket:
    case cftContainer:
        // A bucket or container is listed whole. Each item is placed under dir, then the
        // container's name, then the item's key prefix.
        listTree(f.Name, {}, items);
        for (const TCloudFile &item : std::as_const(items))
            downloadTree(item, dir + f.Name + QLatin1Char('/') + item.Path, root, cleaned);
        break;
    case cftFolder: {
        // The folder's own prefix with its "/": a sibling "ab" of "a" is not fetched.
        const QString prefix = f.Path + f.Name + QLatin1Char('/');
        listTree(f.Container, prefix, items);
        for (const TCloudFile &item : std::as_const(items))
            downloadTree(item, dir + prefix + item.Path.mid(prefix.size()), root, cleaned);
        break;
    }
    case cftFile: {
        const QString key = f.Path + f.Name;
        const QString target = checkedTarget(key, dir, f.Name, root);
        // A refused key, or a folder that cannot be made, skips only this object; the walk goes
        // on.
        if (target.isEmpty() || !makeDirectories(dir))
            break;
        // Cleaning is keyed by the folder that will actually hold the file, taken from the cleaned
        // target.
        const QString folder = QFileInfo(target).absolutePath();
        if (!cleaned.contains(folder)) {
            // The set is filled before cleaning, so each folder is scanned once per batch, before
            // the first transfer into it starts.
            cleaned.insert(folder);
            orlix::cloud::DownloadTemp::removeAbandoned(folder);
        }
        startDownload(f, key, target);
        break;
    }
    }
}

std::shared_ptr<TCloudPopulator> GetPopulator(const TCloudConnection *connection)
{
    // A null connection gives a null populator.
    if (!connection)
        return {};
    std::shared_ptr<TCloudPopulator> populator;
    if (connection->CloudType() == cctAmazon)
        populator = std::make_shared<TAmazonPopulator>(*connection);
    else
        populator = std::make_shared<TAzurePopulator>(*connection);
    populator->SetConnectionId(connection->DisplayName());
    return populator;
}

namespace {

// A folder by what it is, not by the path that reached it.
struct FolderId
{
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId &) const = default;
};

// The folders that hold dir, up to the root: a link to any of them is a loop.
QList<FolderId> foldersAbove(const QString &dir)
{
    QList<FolderId> out;
    // The canonical path resolves links, so the list holds the real folders that a link could lead
    // back into. A folder that stat cannot reach is left out.
    QString path = QFileInfo(dir).canonicalFilePath();
    while (!path.isEmpty()) {
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
            out.append({st.st_dev, st.st_ino});
        // The parent of "/" is "/" itself, so without this stop the loop would not end.
        if (path == QLatin1String("/"))
            break;
        path = QFileInfo(path).path();
    }
    return out;
}

// The log line of an entry that is not uploaded.
QString skippedLine(const QString &path, const QString &why)
{
    return QCoreApplication::translate("TCloudPopulator", "Skipped %1: %2").arg(path, why);
}

// Why stat could not reach an entry; err: the errno it left.
QString unreachableReason(const QFileInfo &info, int err)
{
    // A failed stat on a symbolic link is told as a link that leads nowhere; any other entry is
    // told by its errno text.
    return info.isSymLink()
               ? QCoreApplication::translate("TCloudPopulator", "the link leads nowhere")
               : QString::fromLocal8Bit(std::strerror(err));
}

void nestedLocalFiles(const QString &dir, QList<TLocalFile> &list, bool recursive,
                      QList<FolderId> &walked, const TSkippedHook &skipped)
{
    const auto skip = [&](const QString &name, const QString &why) {
        if (skipped)
            skipped(skippedLine(dir + name, why));
    };
    const QDir folder(dir);
    // Pipes, sockets, devices and links that lead nowhere are "system" entries.
    for (const QFileInfo &info :
         folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort)) {
        struct stat st;
        // stat follows links, so a link is judged by what it leads to: only a regular file at its
        // end is listed.
        if (::stat(QFile::encodeName(info.filePath()).constData(), &st) != 0)
            skip(info.fileName(), unreachableReason(info, errno));
        else if (!S_ISREG(st.st_mode))
            skip(info.fileName(),
                 QCoreApplication::translate("TCloudPopulator", "not a regular file"));
        else
            list.append(TLocalFile::Create(info.fileName(), dir, lftFile));
    }
    for (const QFileInfo &info :
         folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort)) {
        // Hidden folders are left out, even though the file pass includes hidden files.
        if (info.fileName().startsWith(QLatin1Char('.')))
            continue;
        const TLocalFile sub = TLocalFile::Create(info.fileName(), dir, lftDirectory);
        // Without recursion the folder is listed as it is, with no stat, no loop check and no
        // readability check.
        if (!recursive) {
            list.append(sub);
            continue;
        }
        struct stat st;
        if (::stat(QFile::encodeName(info.filePath()).constData(), &st) != 0) {
            skip(info.fileName(), QString::fromLocal8Bit(std::strerror(errno)));
            continue;
        }
        // Identity by device and inode catches a loop through any link, whatever name reached the
        // folder.
        const FolderId id{st.st_dev, st.st_ino};
        if (walked.contains(id)) {
            skip(info.fileName(),
                 QCoreApplication::translate("TCloudPopulator",
                                             "the link leads back into a folder that holds it"));
            continue;
        }
        // A folder needs read permission to be listed and execute permission to be entered;
        // without both it is skipped rather than walked.
        if (!info.isReadable() || !info.isExecutable()) {
            skip(info.fileName(),
                 QCoreApplication::translate("TCloudPopulator", "the folder cannot be read"));
            continue;
        }
        // walked holds only the folders on the current path, pushed before each descent and popped
        // after it. A folder reached twice by separate routes that form no loop is therefore
        // walked each time.
        walked.append(id);
        nestedLocalFiles(dir + info.fileName() + QLatin1Char('/'), list, true, walked, skipped);
        walked.removeLast();
    }
}

} // namespace

bool TCloudPopulator::uploadableFile(const QString &path) const
{
    struct stat st;
    // stat follows links, so a link that leads nowhere counts as missing.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return true;
    // errno is saved before QFileInfo or Log can change it.
    const int err = errno;
    Log(skippedLine(path, unreachableReason(QFileInfo(path), err)), cltError);
    return false;
}

void GetNestedLocalFiles(const TLocalFile &localFile, QList<TLocalFile> &list, bool recursive,
                         const TSkippedHook &skipped)
{
    // A file has nothing below it, so list is left unchanged.
    if (localFile.FileType == lftFile)
        return;
    QString dir = localFile.Path + localFile.Name;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    // Seeding walked with the folders above the start makes a link back to any of them count as a
    // loop too.
    QList<FolderId> walked = foldersAbove(dir);
    nestedLocalFiles(dir, list, recursive, walked, skipped);
}

qint64 FileSize64(const QString &path)
{
    const QFileInfo info(path);
    // A missing path gives -1, which keeps it apart from an empty file's 0.
    return info.exists() ? info.size() : -1;
}

QString DebugEncode64(const QString &s)
{
    static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/";
    // Each character adds its low 8 bits to acc, each full 6 bits emit one alphabet digit, and
    // leftover bits are padded with zeros on the right. For example, "A" (65) emits 65/4 = 16,
    // which is 'G', and keeps 1; the last 2 bits shift to 16, another 'G', giving "GG".
    QString out;
    quint32 acc = 0;
    int bits = 0;
    for (const QChar c : s) {
        bits += 8;
        acc = acc * 256 + (c.unicode() & 0xFF);
        while (bits > 5) {
            bits -= 6;
            // d is the weight of the bits still held, so acc / d is their top 6 bits and acc % d
            // keeps what lies below them.
            const quint32 d = 1u << bits;
            out += QLatin1Char(alphabet[acc / d]);
            acc %= d;
        }
    }
    if (bits > 0)
        out += QLatin1Char(alphabet[acc << (6 - bits)]);
    return out;
}

TCloudPopulatorJob::TCloudPopulatorJob(TTransferJobType jobType, const QString &fileName,
                                       const QString &containerName, const QString &localFilePath,
                                       std::shared_ptr<TCloudPopulator> populator)
    : TCloudTransferJob(jobType, fileName, containerName, localFilePath),
      FPopulator(std::move(populator))
{
}

void TCloudPopulatorJob::Execute()
{
    QString message;
    bool ok = true;
    if (JobType() == tjtDOWNLOAD) {
        ok = download(message);
    } else {
        // A local file gone since the upload was started is not an error.
        QFile file(LocalFilePath());
        // When the file is absent, ok stays true and nothing is logged.
        if (file.exists()) {
            QString reason;
            // The snapshot is taken from the open handle, so it describes the file that will be
            // read, not whatever the name points at later.
            ok = openUserFileForRead(file, &reason) && snapshotOf(file.handle(), m_opened);
            // A failed open that gives no reason, or a failed snapshot, falls back to QFile's
            // error text.
            if (!ok && reason.isEmpty())
                reason = file.errorString();
            if (!ok)
                message = tr("Cannot read %1: %2").arg(LocalFilePath(), reason);
            else
                ok = upload(file, m_opened.size, message);
        }
    }
    if (!ok)
        FPopulator->Log(message, cltError);
}

bool TCloudPopulatorJob::snapshotOf(int fd, Snapshot &out)
{
    struct stat st;
    // A handle below zero, meaning the file is not open, counts as a failure.
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return false;
    out = {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
           qint64(st.st_mtim.tv_nsec)};
    return true;
}

bool TCloudPopulatorJob::unchanged(QFile &file) const
{
    Snapshot now;
    // Device, inode, size and modification time, in seconds and nanoseconds, must all match the
    // values taken at open.
    if (!snapshotOf(file.handle(), now) || !(now == m_opened))
        return false;
    // The name may meanwhile stand for another file (saved by a rename).
    struct stat st;
    return ::stat(QFile::encodeName(LocalFilePath()).constData(), &st) == 0
           && quint64(st.st_dev) == m_opened.device && quint64(st.st_ino) == m_opened.inode;
}

QString TCloudPopulatorJob::changedMessage() const
{
    return tr("Upload of %1 failed: the file changed while it was being read, so "
              "nothing was stored")
        .arg(LocalFilePath());
}

bool TCloudPopulatorJob::readPart(QFile &file, qint64 count, orlix::cloud::PartBuffer &buffer,
                                  QByteArray &data, QString &message) const
{
    data.clear();
    // A zero count reserves nothing and yields an empty part; a failed reservation is reported as
    // lack of memory.
    char *const room = count > 0 ? buffer.reserve(count) : nullptr;
    if (count > 0 && !room) {
        message = tr("Not enough memory to read %1").arg(LocalFilePath());
        return false;
    }
    qint64 done = 0;
    while (done < count) {
        // QFile::read may return fewer bytes than asked, so the loop goes on until count is
        // reached or the file ends.
        const qint64 n = file.read(room + done, count - done);
        if (n < 0) {
            message = tr("Cannot read %1: %2").arg(LocalFilePath(), file.errorString());
            return false;
        }
        // An end of file before count stops the loop; the check below turns the shortfall into a
        // failure.
        if (n == 0)
            break;
        done += n;
    }
    // A read that ends early means the file was cut short under us.
    if (done != count || !unchanged(file)) {
        message = changedMessage();
        return false;
    }
    // data is set only after both checks pass, so a failed read leaves it empty from the clear
    // above.
    data = buffer.view(count);
    return true;
}

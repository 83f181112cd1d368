#include "platform/cloud/downloadtemp.h"

#include "platform/base/fdio.h"
#include "platform/base/replacebyrename.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace orlix::cloud {
namespace {

// Exactly the names create() gives its files.
constexpr orlix::TempNameForm kTempNames{".orlix-download-", ".part"};

std::function<void(const QString &)> &cleanUpHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// The process's file-creation mask, read without changing it (umask(2) can
// only be read by setting it, which would race with other threads).
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
        }
    }
    return 022;
}

} // namespace

DownloadTemp::DownloadTemp(QString target) : m_target(std::move(target)), m_temp(kTempNames) {}

DownloadTemp::~DownloadTemp()
{
    discard();
}

int DownloadTemp::removeAbandoned(const QString &folder)
{
    if (cleanUpHook())
        cleanUpHook()(folder);
    // Only our own: another user's download may lie in a shared folder.
    return orlix::LockedTempFile::removeAbandoned(QFile::encodeName(folder).toStdString(),
                                                  kTempNames);
}

bool DownloadTemp::lockTarget(QString &error)
{
    if (m_targetFd >= 0)
        return true;
    // A link of the target's name is replaced itself, so only a file of that
    // very name can be one that a document reads.
    const int fd = ::open(QFile::encodeName(m_target).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true; // nothing there, a link, or unreadable: the rename decides
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return true;
    }
    if (!orlix::lockExclusiveNow(fd)) {
        const int err = errno;
        ::close(fd);
        error = err == EWOULDBLOCK
                    ? QCoreApplication::translate("DownloadTemp",
                                                  "Cannot replace %1: Share violation error.")
                          .arg(m_target)
                    : QCoreApplication::translate("DownloadTemp", "Cannot replace %1: %2")
                          .arg(m_target, errnoText(err));
        return false;
    }
    m_targetFd = fd;
    return true;
}

bool DownloadTemp::create(QString &error)
{
    dropFile();
    if (!lockTarget(error))
        return false;
    const QString folder = QFileInfo(m_target).absolutePath();
    if (const int err = m_temp.create(QFile::encodeName(folder).toStdString(), 0600)) {
        error = err == EEXIST
                    ? QCoreApplication::translate("DownloadTemp",
                                                  "Cannot create a file in %1: no free name")
                          .arg(folder)
                    : QCoreApplication::translate("DownloadTemp", "Cannot create a file in %1: %2")
                          .arg(folder, errnoText(err));
        return false;
    }
    return true;
}

bool DownloadTemp::write(const char *data, size_t len, QString &error)
{
    if (!m_temp.isOpen() && !create(error))
        return false;
    if (const int err = orlix::writeFully(m_temp.fd(), data, len)) {
        error = QCoreApplication::translate("DownloadTemp", "Cannot write %1: %2")
                    .arg(m_target, errnoText(err));
        return false;
    }
    return true;
}

bool DownloadTemp::commit(QString &error)
{
    if (!m_temp.isOpen() && !create(error))
        return false;
    // The file stays open, and so locked, until it has its new name: no other
    // download's clean-up can take it for a killed one's. A folder that cannot
    // be synced leaves the rename standing all the same.
    bool ok = true;
    if (::fchmod(m_temp.fd(), 0666 & ~currentUmask()) != 0) {
        error = QCoreApplication::translate("DownloadTemp", "Cannot write %1: %2")
                    .arg(m_target, errnoText(errno));
        ok = false;
    }
    if (ok) {
        const orlix::LockedTempFile::Committed done =
            m_temp.commit(QFile::encodeName(m_target).toStdString(),
                          QFile::encodeName(QFileInfo(m_target).absolutePath()).toStdString());
        if (done.fileSync) {
            error = QCoreApplication::translate("DownloadTemp", "Cannot write %1: %2")
                        .arg(m_target, errnoText(done.fileSync));
            ok = false;
        } else if (const int err = done.rename) {
            error = QCoreApplication::translate("DownloadTemp", "Cannot replace %1: %2")
                        .arg(m_target, errnoText(err));
            ok = false;
        }
    }
    discard(); // and lets the target go, replaced or not
    return ok;
}

void DownloadTemp::dropFile()
{
    // Only the file this object made: its name was new when it was made.
    m_temp.discard();
}

void DownloadTemp::setCleanUpHook(std::function<void(const QString &folder)> hook)
{
    cleanUpHook() = std::move(hook);
}

void DownloadTemp::discard()
{
    dropFile();
    if (m_targetFd >= 0)
        ::close(m_targetFd);
    m_targetFd = -1;
}

} // namespace orlix::cloud

#include "platform/cloud/downloadtemp.h"

#include "platform/base/fdio.h"
#include "platform/base/replacebyrename.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlix::cloud {
namespace {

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

DownloadTemp::DownloadTemp(QString target) : m_target(std::move(target)) {}

DownloadTemp::~DownloadTemp()
{
    discard();
}

bool DownloadTemp::create(QString &error)
{
    discard();
    const QString folder = QFileInfo(m_target).absolutePath();
    for (int attempt = 0; attempt < 32; ++attempt) {
        const QString name = folder + QStringLiteral("/.orlix-download-%1.part")
                                          .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        const int fd = ::open(QFile::encodeName(name).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            m_fd = fd;
            m_path = name;
            return true;
        }
        if (errno != EEXIST) {
            error = QStringLiteral("Cannot create a file in %1: %2").arg(folder, errnoText(errno));
            return false;
        }
    }
    error = QStringLiteral("Cannot create a file in %1: no free name").arg(folder);
    return false;
}

bool DownloadTemp::write(const char *data, size_t len, QString &error)
{
    if (m_fd < 0 && !create(error))
        return false;
    if (const int err = orlix::writeFully(m_fd, data, len)) {
        error = QStringLiteral("Cannot write %1: %2").arg(m_target, errnoText(err));
        return false;
    }
    return true;
}

bool DownloadTemp::commit(QString &error)
{
    if (m_fd < 0 && !create(error))
        return false;
    bool ok = true;
    if (::fchmod(m_fd, 0666 & ~currentUmask()) != 0 || ::fsync(m_fd) != 0) {
        error = QStringLiteral("Cannot write %1: %2").arg(m_target, errnoText(errno));
        ok = false;
    }
    ::close(m_fd);
    m_fd = -1;
    // A folder that cannot be synced leaves the rename standing all the same.
    int syncError = 0;
    if (ok) {
        if (const int err = orlix::renameIntoPlace(QFile::encodeName(m_path).constData(),
                                                   QFile::encodeName(m_target).constData(),
                                                   QFile::encodeName(QFileInfo(m_target).absolutePath()).constData(),
                                                   &syncError)) {
            error = QStringLiteral("Cannot replace %1: %2").arg(m_target, errnoText(err));
            ok = false;
        }
    }
    if (!ok) {
        discard();
        return false;
    }
    m_path.clear();
    return true;
}

void DownloadTemp::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // Only the file this object made: its name was new when it was made.
    if (!m_path.isEmpty())
        ::unlink(QFile::encodeName(m_path).constData());
    m_path.clear();
}

} // namespace orlix::cloud

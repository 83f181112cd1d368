#include "platform/cloud/downloadtemp.h"

#include "platform/base/fdio.h"
#include "platform/base/replacebyrename.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlix::cloud {
namespace {

constexpr char kPrefix[] = ".orlix-download-";
constexpr char kSuffix[] = ".part";
constexpr std::size_t kHexDigits = 16;
// An unlocked empty file younger than this may be one that a download has just
// made and not yet locked.
constexpr std::time_t kLockGraceSeconds = 10;

// Exactly the names create() makes: the prefix, 16 lower-case hex digits, the suffix.
bool isOurDownloadFile(const char *name)
{
    const std::size_t p = sizeof kPrefix - 1, s = sizeof kSuffix - 1;
    if (std::strlen(name) != p + kHexDigits + s || std::strncmp(name, kPrefix, p) != 0 ||
        std::strcmp(name + p + kHexDigits, kSuffix) != 0)
        return false;
    for (std::size_t i = p; i < p + kHexDigits; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i])) && (name[i] < 'a' || name[i] > 'f'))
            return false;
    return true;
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

DownloadTemp::DownloadTemp(QString target) : m_target(std::move(target)) {}

DownloadTemp::~DownloadTemp()
{
    discard();
}

int DownloadTemp::removeAbandoned(const QString &folder)
{
    // Only our own: another user's download may lie in a shared folder.
    return orlix::removeAbandonedFiles(QFile::encodeName(folder).toStdString(), isOurDownloadFile,
                                       kLockGraceSeconds, ::geteuid());
}

bool DownloadTemp::lockTarget(QString &error)
{
    if (m_targetFd >= 0)
        return true;
    // A link of the target's name is replaced itself, so only a file of that
    // very name can be one that a document reads.
    const int fd = ::open(QFile::encodeName(m_target).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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
        error = err == EWOULDBLOCK ? QStringLiteral("Cannot replace %1: Share violation error.").arg(m_target)
                                   : QStringLiteral("Cannot replace %1: %2").arg(m_target, errnoText(err));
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
    removeAbandoned(folder);
    for (int attempt = 0; attempt < 32; ++attempt) {
        const QString name = folder + QLatin1Char('/') + QLatin1String(kPrefix)
                             + QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), int(kHexDigits), 16,
                                                        QLatin1Char('0'))
                             + QLatin1String(kSuffix);
        const int fd = ::open(QFile::encodeName(name).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // Locked at once; until then its emptiness and age keep it from
            // another download's clean-up.
            orlix::lockExclusiveNow(fd);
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
    // The file stays open, and so locked, until it has its new name: no other
    // download's clean-up can take it for a killed one's. A folder that cannot
    // be synced leaves the rename standing all the same.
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
    if (ok)
        m_path.clear();
    discard(); // and lets the target go, replaced or not
    return ok;
}

void DownloadTemp::dropFile()
{
    // Only the file this object made: its name was new when it was made. It is
    // unlinked before it is closed, so it never lies there unlocked.
    if (!m_path.isEmpty())
        ::unlink(QFile::encodeName(m_path).constData());
    m_path.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void DownloadTemp::discard()
{
    dropFile();
    if (m_targetFd >= 0)
        ::close(m_targetFd);
    m_targetFd = -1;
}

} // namespace orlix::cloud

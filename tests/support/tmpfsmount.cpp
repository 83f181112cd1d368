/*
 * Mounts a tmpfs of a given size at a folder when constructed and detaches it when destroyed,
 * recording why when mounting fails. freeBytes reads statvfs. leaveFree fills a filler file,
 * asking freeBytes again after every write, until no more than the wanted amount is free.
 */
#include "tmpfsmount.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace orlix::test {

TmpfsMount::TmpfsMount(const QString &where, std::uint64_t sizeBytes) : m_where(where)
{
    QDir().mkpath(where);
    // tmpfs takes size in bytes.
    const QByteArray options = "size=" + QByteArray::number(quint64(sizeBytes)) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", 0, options.constData()) ==
        0)
        m_mounted = true;
    else
        m_error = QStringLiteral("cannot mount a tmpfs at %1: %2")
                      .arg(where, QString::fromLocal8Bit(std::strerror(errno)));
}

TmpfsMount::~TmpfsMount()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_where).constData(), MNT_DETACH);
}

std::uint64_t TmpfsMount::freeBytes() const
{
    struct statvfs st
    {
    };
    if (::statvfs(QFile::encodeName(m_where).constData(), &st) != 0)
        return 0;
    // A failed statvfs reports 0, which also ends leaveFree's loop.
    return std::uint64_t(st.f_bavail) * st.f_frsize;
}

bool TmpfsMount::leaveFree(const QString &fillerPath, std::uint64_t leave) const
{
    const int fd = ::open(QFile::encodeName(fillerPath).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::vector<char> chunk(65536, 'f');
    bool ok = true;
    // Written, not reserved: every block really taken, the last ones a
    // block at a time.
    while (ok && freeBytes() > leave) {
        const std::uint64_t excess = freeBytes() - leave;
        const std::size_t n = excess >= chunk.size() ? chunk.size() : std::size_t(excess);
        const ssize_t written = ::write(fd, chunk.data(), n);
        // A failed write counts as success only when the goal is no free space and the disk is
        // full.
        if (written <= 0)
            ok = leave == 0 && errno == ENOSPC;
        if (written <= 0)
            break;
    }
    ::fsync(fd);
    ::close(fd);
    return ok;
}

} // namespace orlix::test

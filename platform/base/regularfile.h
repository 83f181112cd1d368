#pragma once
// Opens a file that the user or a script named, without ever waiting on it:
// the open does not block (a FIFO without a writer would hold it for ever),
// fstat looks at what was opened, and anything but a regular file (a FIFO, a
// device, a directory) is refused at once. Reads of a regular file do not
// wait, so the descriptor is handed back in blocking mode.

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlix {

// The descriptor of the regular file at path, opened with flags (O_RDONLY,
// O_RDWR, O_NOFOLLOW, ...; O_CLOEXEC is added), its status in *info when
// given; or -1 with errno: the open's own, or EISDIR for a directory and
// ENXIO for any other file that is not a regular one.
inline int openRegularFile(const char *path, int flags, struct stat *info = nullptr)
{
    const int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        ::close(fd);
        errno = err;
        return -1;
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0)
        ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    if (info)
        *info = st;
    return fd;
}

} // namespace orlix

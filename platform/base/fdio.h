#pragma once
// Whole writes on a file descriptor: retried after signals and short writes.
// Each returns 0 when every byte was written, else the errno of the failure
// (ENOSPC when the system wrote nothing without saying why).

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <sys/types.h>
#include <unistd.h>

namespace orlix {

inline int writeFully(int fd, const void *data, std::size_t len)
{
    const auto *p = static_cast<const std::uint8_t *>(data);
    while (len > 0) {
        const ssize_t n = ::write(fd, p, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        p += n;
        len -= std::size_t(n);
    }
    return 0;
}

inline int writeFullyAt(int fd, std::uint64_t offset, const void *data, std::size_t len)
{
    const auto *p = static_cast<const std::uint8_t *>(data);
    while (len > 0) {
        const ssize_t n = ::pwrite(fd, p, len, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        p += n;
        offset += std::uint64_t(n);
        len -= std::size_t(n);
    }
    return 0;
}

} // namespace orlix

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

namespace fdio_detail {

// Calls step(bytes, count, done) until all `len` bytes are out, where `done`
// is how many went before; a step is one write(2)-like call.
template <class Step> int writeAll(const void *data, std::size_t len, Step step)
{
    const auto *p = static_cast<const std::uint8_t *>(data);
    std::size_t done = 0;
    while (done < len) {
        const ssize_t n = step(p + done, len - done, done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        done += std::size_t(n);
    }
    return 0;
}

} // namespace fdio_detail

inline int writeFully(int fd, const void *data, std::size_t len)
{
    return fdio_detail::writeAll(
        data, len, [fd](const void *p, std::size_t n, std::size_t) { return ::write(fd, p, n); });
}

inline int writeFullyAt(int fd, std::uint64_t offset, const void *data, std::size_t len)
{
    return fdio_detail::writeAll(data, len,
                                 [fd, offset](const void *p, std::size_t n, std::size_t done) {
                                     return ::pwrite(fd, p, n, off_t(offset + done));
                                 });
}

} // namespace orlix

#pragma once
// Whole reads and writes on a file descriptor: retried after signals and short
// transfers. Each returns 0 on success, else the errno of the failure.
// A write succeeds when every byte was written (ENOSPC when the system wrote
// nothing without saying why); a read stops early only at the end of the
// file, and `got` says how many bytes arrived (also before a failure).

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <sys/types.h>
#include <unistd.h>

namespace orlix {

namespace fdio_detail {

// Calls step(done) until `len` bytes are through, where `done` is how many
// went before; a step is one read(2)- or write(2)-like call for the rest.
// A step that moves nothing ends the loop with `atEnd`.
template <class Step> int transferAll(std::size_t len, std::size_t &done, int atEnd, Step step)
{
    done = 0;
    while (done < len) {
        const ssize_t n = step(done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return atEnd;
        done += std::size_t(n);
    }
    return 0;
}

} // namespace fdio_detail

inline int writeFully(int fd, const void *data, std::size_t len)
{
    const auto *p = static_cast<const std::uint8_t *>(data);
    std::size_t done = 0;
    return fdio_detail::transferAll(len, done, ENOSPC, [&](std::size_t before) {
        return ::write(fd, p + before, len - before);
    });
}

inline int writeFullyAt(int fd, std::uint64_t offset, const void *data, std::size_t len)
{
    const auto *p = static_cast<const std::uint8_t *>(data);
    std::size_t done = 0;
    return fdio_detail::transferAll(len, done, ENOSPC, [&](std::size_t before) {
        return ::pwrite(fd, p + before, len - before, off_t(offset + before));
    });
}

inline int readFully(int fd, void *data, std::size_t len, std::size_t &got)
{
    auto *p = static_cast<std::uint8_t *>(data);
    return fdio_detail::transferAll(
        len, got, 0, [&](std::size_t before) { return ::read(fd, p + before, len - before); });
}

inline int readFullyAt(int fd, std::uint64_t offset, void *data, std::size_t len, std::size_t &got)
{
    auto *p = static_cast<std::uint8_t *>(data);
    return fdio_detail::transferAll(len, got, 0, [&](std::size_t before) {
        return ::pread(fd, p + before, len - before, off_t(offset + before));
    });
}

} // namespace orlix

#include "platform/base/fdio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

std::vector<std::uint8_t> pattern(std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = std::uint8_t(i * 131 + i / 251);
    return bytes;
}

// A temporary file with no name left on disk; -1 when none can be made.
int unnamedFile()
{
    char path[] = "/tmp/orlix-fdio-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd >= 0)
        ::unlink(path);
    return fd;
}

void onAlarm(int) {}

// A timer signal every 200 microseconds, installed without SA_RESTART, so
// that slow calls of the thread doing the I/O break off with EINTR or short.
class AlarmStorm
{
public:
    AlarmStorm()
    {
        struct sigaction action = {};
        action.sa_handler = onAlarm;
        sigemptyset(&action.sa_mask);
        m_installed = ::sigaction(SIGALRM, &action, &m_previous) == 0;
        itimerval every = {{0, 200}, {0, 200}};
        ::setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~AlarmStorm()
    {
        itimerval off = {};
        ::setitimer(ITIMER_REAL, &off, nullptr);
        ::sigaction(SIGALRM, &m_previous, nullptr);
    }
    bool installed() const { return m_installed; }

    // For the peer thread, so that the signals land on the thread under test.
    static void blockHere()
    {
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    }

private:
    struct sigaction m_previous = {};
    bool m_installed = false;
};

} // namespace

// A slow reader and a timer signal without SA_RESTART break the writer's
// calls into interrupted and short writes; every byte still arrives in order.
TEST(FdIo, WriteFullyResumesAfterSignalsAndShortWrites)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const auto data = pattern(4 << 20);

    std::vector<std::uint8_t> received;
    std::thread reader([&] {
        AlarmStorm::blockHere();
        std::uint8_t chunk[7000];
        for (;;) {
            const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
            if (n <= 0)
                break;
            received.insert(received.end(), chunk, chunk + n);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });

    int rc = -1;
    {
        AlarmStorm storm;
        EXPECT_TRUE(storm.installed()); // the thread is running: no early return
        rc = orlix::writeFully(fds[1], data.data(), data.size());
    }
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);

    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(received == data) << received.size() << " of " << data.size() << " bytes";
}

TEST(FdIo, WriteFullyAtPlacesBytesAndReportsFailures)
{
    const int fd = unnamedFile();
    ASSERT_GE(fd, 0);

    const auto data = pattern(300000);
    ASSERT_EQ(orlix::writeFullyAt(fd, 5, "head", 4), 0);
    ASSERT_EQ(orlix::writeFullyAt(fd, 1000, data.data(), data.size()), 0);
    EXPECT_EQ(orlix::writeFullyAt(fd, 0, nullptr, 0), 0);

    std::vector<std::uint8_t> back(1000 + data.size());
    ASSERT_EQ(::pread(fd, back.data(), back.size(), 0), ssize_t(back.size()));
    EXPECT_EQ(std::string(back.begin() + 5, back.begin() + 9), "head");
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin() + 1000));
    ::close(fd);

    // Failures come back as the errno of the call that failed.
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_EQ(orlix::writeFully(full, "x", 1), ENOSPC);
    ::close(full);
    const int readOnly = ::open("/dev/null", O_RDONLY);
    EXPECT_EQ(orlix::writeFullyAt(readOnly, 0, "x", 1), EBADF);
    ::close(readOnly);
}

// The mirror image for reads: a slow writer feeds a pipe in small pieces while
// the reader is interrupted; the read asks for more than is ever written, so it
// also ends at the end of the stream with the count that arrived.
TEST(FdIo, ReadFullyResumesAfterSignalsAndShortReadsUntilTheEnd)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const auto data = pattern(1 << 20);

    std::thread writer([&] {
        AlarmStorm::blockHere();
        for (std::size_t at = 0; at < data.size(); at += 7000) {
            const std::size_t n = std::min<std::size_t>(7000, data.size() - at);
            if (orlix::writeFully(fds[1], data.data() + at, n) != 0)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        ::close(fds[1]);
    });

    std::vector<std::uint8_t> received(data.size() + 4096, 0xEE);
    std::size_t got = 0;
    int rc = -1;
    {
        AlarmStorm storm;
        EXPECT_TRUE(storm.installed()); // the thread is running: no early return
        rc = orlix::readFully(fds[0], received.data(), received.size(), got);
    }
    writer.join();
    ::close(fds[0]);

    EXPECT_EQ(rc, 0);
    ASSERT_EQ(got, data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), received.begin()));
}

TEST(FdIo, ReadFullyAtStopsAtTheEndAndReportsFailures)
{
    const int fd = unnamedFile();
    ASSERT_GE(fd, 0);
    const auto data = pattern(300000);
    ASSERT_EQ(orlix::writeFullyAt(fd, 0, data.data(), data.size()), 0);
    const int writeOnly = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(writeOnly, 0);

    struct Case
    {
        const char *what;
        int fd;
        std::uint64_t offset;
        std::size_t len;
        int rc;
        std::size_t got;
    };
    const Case cases[] = {
        {"whole file", fd, 0, data.size(), 0, data.size()},
        {"inside", fd, 1000, 5000, 0, 5000},
        {"end in the middle of the read", fd, 299000, 5000, 0, 1000},
        {"at the end", fd, data.size(), 10, 0, 0},
        {"past the end", fd, data.size() + 100, 10, 0, 0},
        {"nothing asked", fd, 10, 0, 0, 0},
        {"descriptor not open for reading", writeOnly, 0, 10, EBADF, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> buf(c.len + 1, 0xEE);
        std::size_t got = 12345;
        EXPECT_EQ(orlix::readFullyAt(c.fd, c.offset, buf.data(), c.len, got), c.rc);
        ASSERT_EQ(got, c.got);
        if (got > 0) {
            EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + got, data.begin() + c.offset));
        }
        EXPECT_EQ(buf[got], 0xEE) << "a byte past what arrived was touched";
    }

    std::uint8_t byte = 0;
    std::size_t got = 12345;
    EXPECT_EQ(orlix::readFully(writeOnly, &byte, 1, got), EBADF);
    EXPECT_EQ(got, 0u);
    ::close(writeOnly);
    ::close(fd);
}

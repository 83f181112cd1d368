#include "platform/base/fdio.h"

#include <gtest/gtest.h>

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

void onAlarm(int) {}

} // namespace

// A slow reader and a timer signal without SA_RESTART break the writer's
// calls into interrupted and short writes; every byte still arrives in order.
TEST(FdIo, WriteFullyResumesAfterSignalsAndShortWrites)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const auto data = pattern(4 << 20);

    struct sigaction action = {}, previous = {};
    action.sa_handler = onAlarm;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);

    std::vector<std::uint8_t> received;
    std::thread reader([&] {
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
        std::uint8_t chunk[7000];
        for (;;) {
            const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
            if (n <= 0)
                break;
            received.insert(received.end(), chunk, chunk + n);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });

    itimerval every = {{0, 200}, {0, 200}};
    ::setitimer(ITIMER_REAL, &every, nullptr);
    const int rc = orlix::writeFully(fds[1], data.data(), data.size());
    itimerval off = {};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &previous, nullptr);
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);

    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(received == data) << received.size() << " of " << data.size() << " bytes";
}

TEST(FdIo, WriteFullyAtPlacesBytesAndReportsFailures)
{
    char path[] = "/tmp/orlix-fdio-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::unlink(path);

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

// The tests' window manager on a real X server (run by CTest through
// xvfb-run, the server resetting whenever its last client leaves): it comes
// up after one still ending on the display, beside a busy processor, and
// when it cannot come up it says why.

#include "testsupport.h"

#include <QProcess>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using orlix::test::runProgram;
using namespace std::chrono_literals;

bool haveX()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") && orlix::test::haveProgram("openbox") &&
           orlix::test::haveProgram("xprop");
}

// The pid openbox has announced on the root window; 0 when none.
qint64 announcedPid()
{
    const QByteArray out = runProgram("xprop", {"-root", "_OPENBOX_PID"}).out;
    const qsizetype at = out.indexOf(" = ");
    return at < 0 ? 0 : out.mid(at + 3).trimmed().toLongLong();
}

// Busy threads, as other tests beside this one on a two-core machine.
class CpuLoad
{
public:
    CpuLoad()
    {
        for (int i = 0; i < 2; ++i)
            m_threads.emplace_back([this] {
                while (!m_stop.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~CpuLoad()
    {
        m_stop = true;
        for (std::thread &t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// Whether the process has ended (noticed without an event loop).
bool ended(QProcess &process)
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(0);
}

// An openbox of its own, as a test case before this one started it (its
// configuration and log in dir, not in the home other tests share). This
// server resets whenever its last client leaves, and an openbox that connects
// meanwhile ends at once with "Failed to open the display" (the xprop asking
// for its pid is such a client): it is started again until it is up.
::testing::AssertionResult startBare(QProcess &openbox, const orlix::test::ScratchDir &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.file("config"));
    env.insert("XDG_CACHE_HOME", dir.file("cache"));
    env.insert("LC_ALL", "C.UTF-8");
    openbox.setProcessEnvironment(env);
    openbox.setProcessChannelMode(QProcess::MergedChannels);
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    QByteArray said;
    int starts = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        ++starts;
        openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!openbox.waitForStarted(60000))
            return ::testing::AssertionFailure() << "openbox did not start";
        const bool up = orlix::test::waitFor(
            [&] {
                return announcedPid() == openbox.processId() || ended(openbox);
            },
            std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()),
            100ms);
        if (up && !ended(openbox))
            return ::testing::AssertionSuccess();
        openbox.waitForFinished(5000);
        said = openbox.readAll();
        if (!said.contains("Failed to open the display"))
            break;
    }
    if (openbox.state() != QProcess::NotRunning) {
        openbox.kill();
        openbox.waitForFinished(5000);
    }
    return ::testing::AssertionFailure()
           << "openbox did not announce itself after " << starts << " start(s); it said: "
           << said.toStdString();
}

// The test case before stopped its window manager and went on at once; it is
// still ending (held here for a while) when the next one starts.
TEST(WindowManager, ComesUpAfterOneStillEndingBesideABusyProcessor)
{
    if (!haveX())
        GTEST_SKIP() << "needs an X server, openbox and xprop (run by the xvfb test)";
    CpuLoad load;
    orlix::test::ScratchDir dir;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QProcess before;
        ASSERT_TRUE(startBare(before, dir));
        const qint64 old = before.processId();
        ::kill(pid_t(old), SIGSTOP);
        ::kill(pid_t(old), SIGTERM);
        std::thread resume([old] {
            std::this_thread::sleep_for(2s);
            ::kill(pid_t(old), SIGCONT);
        });
        orlix::test::WindowManager next;
        const bool up = next.start();
        resume.join();
        ASSERT_TRUE(up) << next.error().toStdString();
        EXPECT_TRUE(before.waitForFinished(60000));
        const qint64 now = announcedPid();
        EXPECT_NE(now, 0);
        EXPECT_NE(now, old);
        next.stop();
        EXPECT_EQ(announcedPid(), 0) << "the window manager outlived its stop";
    }
    // Started and stopped over and over in quick succession: on a server that
    // resets when its last client leaves, openbox may connect during a reset.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        orlix::test::WindowManager wm;
        ASSERT_TRUE(wm.start()) << wm.error().toStdString();
        const qint64 pid = announcedPid();
        EXPECT_NE(pid, 0);
        wm.stop();
        EXPECT_NE(announcedPid(), pid);
    }
}

// A start that fails says why: openbox's own words and the root window's state.
TEST(WindowManager, SaysWhyOpenboxDidNotComeUp)
{
    if (!haveX())
        GTEST_SKIP() << "needs an X server, openbox and xprop (run by the xvfb test)";
    orlix::test::ScratchDir dir;
    QProcess keeper; // another window manager that does not end
    ASSERT_TRUE(startBare(keeper, dir));
    const QString keeperPid = QString::number(keeper.processId());
    struct Case
    {
        const char *what;
        QString display;
        QStringList said;
    };
    const Case cases[] = {
        {"no such display", QStringLiteral(":9731"),
         {QStringLiteral("on :9731: it ended with status"), QStringLiteral("openbox's output:"),
          QStringLiteral("Failed to open the display"), QStringLiteral("the root window:"),
          QStringLiteral("unable to open display")}},
        {"another window manager stays", qEnvironmentVariable("DISPLAY"),
         {QStringLiteral("another window manager kept the display for 5 s"),
          QStringLiteral("A window manager is already running"),
          QStringLiteral("_OPENBOX_PID(CARDINAL) = ") + keeperPid}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        orlix::test::ScopedEnv env;
        env.set("DISPLAY", c.display);
        orlix::test::WindowManager wm;
        EXPECT_FALSE(wm.start(5s));
        for (const QString &words : c.said)
            EXPECT_TRUE(wm.error().contains(words)) << wm.error().toStdString();
    }
    keeper.terminate();
    EXPECT_TRUE(keeper.waitForFinished(60000));
}

} // namespace

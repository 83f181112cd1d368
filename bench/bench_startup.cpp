// The program's start, timed from outside as a user meets it: from the fork
// to the first exposure of its first window (the login; with /Automation the
// main window), next to a bare Qt Widgets program showing one window
// (bareqtwindow) in the same run. Each repetition starts both, one after the
// other (the order alternating), so that both meet the same load on a shared
// machine; the figures to read are the medians of "bare_ms" and "ratio"
// (ours / bare). The windows report themselves through ORLIX_TRACE_WINDOWS
// (shell/windowtrace.h).
//
// BM_ViewerAfterLogin starts the program with a copy of the sample data file,
// answers the login with the Return key (xdotool) and times from the login's
// hiding to the exposure of the file's viewer, both as the program reports them.
//
// Run it on an X server (xvfb-run -a) inside a session bus (dbus-run-session),
// as the program runs on a desktop. Without an X server the starts are timed on
// the offscreen platform and the viewer is skipped.

#include "sidebyside.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kRepetitions = 7;
constexpr int kTimeoutMs = 60000;

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// One line of the window trace.
struct TraceLine
{
    long long ns = 0;
    std::string what;  // "exposed" or "hidden"
    std::string title;
};

// A started program whose stderr is read for its window trace.
class Started
{
public:
    Started(const std::vector<std::string> &argv, const std::string &home)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        startNs = monotonicNs();
        m_pid = fork();
        if (m_pid == 0) {
            dup2(fds[1], STDERR_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
                const std::string sub = std::string(name) == "HOME" ? "" : std::string("/") + name;
                setenv(name, (home + sub).c_str(), 1);
            }
            setenv("ORLIX_TRACE_WINDOWS", "1", 1);
            setenv("QT_QPA_PLATFORM", getenv("DISPLAY") ? "xcb" : "offscreen", 1);
            std::vector<char *> args;
            for (const std::string &a : argv)
                args.push_back(const_cast<char *>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        close(fds[1]);
        m_fd = fds[0];
    }
    ~Started()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_fd >= 0)
            close(m_fd);
    }
    Started(const Started &) = delete;
    Started &operator=(const Started &) = delete;

    // The next trace line that matches, or nothing by the time limit.
    std::optional<TraceLine> waitFor(const std::string &what, const std::string &titlePart)
    {
        const long long end = monotonicNs() + kTimeoutMs * 1000000LL;
        for (;;) {
            while (const std::optional<std::string> line = nextLine()) {
                TraceLine t;
                char whatBuf[16] = {};
                int titleAt = 0;
                if (std::sscanf(line->c_str(), "orlix-window %lld %15s %n", &t.ns, whatBuf, &titleAt) < 2)
                    continue;
                t.what = whatBuf;
                t.title = line->substr(size_t(titleAt));
                if (t.what == what && t.title.find(titlePart) != std::string::npos)
                    return t;
            }
            const long long left = (end - monotonicNs()) / 1000000LL;
            pollfd p{m_fd, POLLIN, 0};
            if (left <= 0 || m_fd < 0 || poll(&p, 1, int(left)) <= 0)
                return std::nullopt;
            char buf[4096];
            const ssize_t n = read(m_fd, buf, sizeof buf);
            if (n <= 0)
                return std::nullopt;
            m_buffer.append(buf, size_t(n));
        }
    }

    long long startNs = 0;

private:
    std::optional<std::string> nextLine()
    {
        const size_t eol = m_buffer.find('\n');
        if (eol == std::string::npos)
            return std::nullopt;
        std::string line = m_buffer.substr(0, eol);
        m_buffer.erase(0, eol + 1);
        return line;
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_buffer;
};

// The scratch home all starts share, so that every start but the first finds
// its settings as a user's second start does. It lies in the build folder, as
// a user's home lies in /home: the file manager watches every folder it
// expands on the way to the data folder, and a watch on a busy /tmp costs
// what the machine's /tmp holds.
const std::string &home()
{
    static QTemporaryDir dir(QStringLiteral(BENCH_SCRATCH_FOLDER "/startup-XXXXXX"));
    static const std::string path = dir.path().toStdString();
    return path;
}

// Milliseconds from the fork to the first exposure of a window whose title
// holds titlePart; negative when none came.
double timeToWindow(const std::vector<std::string> &argv, const std::string &titlePart)
{
    Started program(argv, home());
    const std::optional<TraceLine> shown = program.waitFor("exposed", titlePart);
    return shown ? double(shown->ns - program.startNs) / 1e6 : -1.0;
}

// Ours against the bare window, in alternating order; ours is the iteration's time.
void againstBareWindow(benchmark::State &state, const std::vector<std::string> &ours,
                       const std::string &ourTitle)
{
    const std::vector<std::string> bare{BARE_QT_WINDOW};
    static bool warm = false;
    if (!warm) {
        // The first start of each writes the settings and fills the caches.
        timeToWindow(ours, ourTitle);
        timeToWindow(bare, "");
        warm = true;
    }
    const std::vector<double> ms = orlix::bench::timeSideBySide(
        state, {{[&] { return timeToWindow(ours, ourTitle); }, "the program showed no window"},
                {[&] { return timeToWindow(bare, ""); }, "the bare window did not show"}});
    if (ms.empty())
        return;
    state.counters["bare_ms"] = ms[1];
    state.counters["ratio"] = ms[0] / ms[1];
}

void BM_StartToLogin(benchmark::State &state)
{
    againstBareWindow(state, {ORLIX_PROGRAM}, "Orlix Login");
}

void BM_AutomationStartToFirstWindow(benchmark::State &state)
{
    againstBareWindow(state, {ORLIX_PROGRAM, "/Automation"}, "");
}

// The key is typed as on a keyboard (the XTEST extension, to the window that has
// the focus), after the login has been given the focus. Sent to the login
// window itself (xdotool's default once a search has named a window), the
// key's release fails with BadWindow whenever the program has already closed
// the login on the key's press, and xdotool ends with an error.
bool pressReturnOnLogin()
{
    const std::string focus =
        "xdotool search --sync --name '^Orlix Login$' windowfocus --sync %1 >/dev/null 2>&1";
    return std::system(focus.c_str()) == 0 &&
           std::system("xdotool key Return >/dev/null 2>&1") == 0;
}

void BM_ViewerAfterLogin(benchmark::State &state)
{
    if (!getenv("DISPLAY")) {
        state.SkipWithError("needs an X server for the key press (run under xvfb-run -a)");
        return;
    }
    const std::string sample = home() + "/sample.qyf";
    QFile::remove(QString::fromStdString(sample));
    if (!QFile::copy(QStringLiteral(ORLIX_SAMPLE), QString::fromStdString(sample))) {
        state.SkipWithError("the sample data file cannot be copied");
        return;
    }
    double loginMs = 0;
    for (auto _ : state) {
        Started program({ORLIX_PROGRAM, sample}, home());
        const std::optional<TraceLine> login = program.waitFor("exposed", "Orlix Login");
        if (!login || !pressReturnOnLogin()) {
            state.SkipWithError("no login window to answer");
            return;
        }
        const std::optional<TraceLine> closed = program.waitFor("hidden", "Orlix Login");
        const std::optional<TraceLine> viewer = closed ? program.waitFor("exposed", "Viewer") : std::nullopt;
        if (!viewer) {
            state.SkipWithError("the file's viewer did not show after the login");
            return;
        }
        loginMs = double(login->ns - program.startNs) / 1e6;
        state.SetIterationTime(double(viewer->ns - closed->ns) / 1e9);
    }
    state.counters["login_ms"] = loginMs;
}

} // namespace

BENCHMARK(BM_StartToLogin)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)->UseManualTime();
BENCHMARK(BM_AutomationStartToFirstWindow)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->UseManualTime();
BENCHMARK(BM_ViewerAfterLogin)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)->UseManualTime();

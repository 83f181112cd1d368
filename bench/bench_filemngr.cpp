// An idle program whose file manager shows a data folder of 1000 files that
// change 10 times a second: the share of one core the program uses (all its
// threads, the writer of the changes left out), reported as core_percent. Beside
// it, as a peer, a plain QFileSystemModel list of the same folder, watching on
// its own (how the folder view read changes before). Each run watches for 10 s
// after the folder has been listed once.

#include "common/orlixu.h"
#include "shell/tfilemngr.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kFiles = 1000;
constexpr int kChangesPerSecond = 10;
constexpr int kWatchSeconds = 10;

QApplication &application()
{
    static int argc = 1;
    static char name[] = "bench_filemngr";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void runEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Saves every file of the folder anew, 10 times a second, until stopped: written
// beside it under another name and renamed over it, as programs save files.
class Changes
{
public:
    explicit Changes(const QString &folder) : m_folder(folder.toStdString())
    {
        m_thread = std::thread([this] { run(); });
    }
    // Stops the writer; its own processor time.
    double stop()
    {
        m_stop = true;
        m_thread.join();
        return m_cpu;
    }

private:
    void run()
    {
        const double start = threadCpuSeconds();
        auto next = std::chrono::steady_clock::now();
        while (!m_stop) {
            for (int i = 0; i < kFiles; ++i) {
                const std::string path = m_folder + "/f" + std::to_string(i) + ".QYF";
                const std::string saved = path + ".new";
                const int fd =
                    open(saved.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (fd >= 0) {
                    [[maybe_unused]] const ssize_t n = write(fd, "x", 1);
                    close(fd);
                    std::rename(saved.c_str(), path.c_str());
                }
            }
            next += std::chrono::milliseconds(1000 / kChangesPerSecond);
            std::this_thread::sleep_until(next);
        }
        m_cpu = threadCpuSeconds() - start;
    }

    std::string m_folder;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    double m_cpu = 0.0;
};

// Shows what make() builds for a folder of kFiles files, changes them for
// kWatchSeconds and reports the program's share of a core.
void measureIdle(benchmark::State &state, const std::function<std::unique_ptr<QWidget>()> &make)
{
    application();
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    const QString folder = home.path() + QStringLiteral("/Data");
    QDir().mkpath(folder);
    for (int i = 0; i < kFiles; ++i) {
        QFile f(folder + QStringLiteral("/f%1.QYF").arg(i));
        f.open(QIODevice::WriteOnly);
    }
    Orlixu::SetDataDirectory(folder);
    for (auto _ : state) {
        std::unique_ptr<QWidget> window = make();
        window->show();
        runEvents(1500); // the first listing
        Changes changes(folder);
        const double before = processCpuSeconds();
        runEvents(kWatchSeconds * 1000);
        const double used = processCpuSeconds() - before;
        const double writer = changes.stop();
        state.SetIterationTime(kWatchSeconds);
        state.counters["core_percent"] = 100.0 * (used - writer) / kWatchSeconds;
    }
}

void BM_FileManagerIdleWhileFolderChanges(benchmark::State &state)
{
    measureIdle(state, [] {
        auto mngr = std::make_unique<TFileMngr>();
        mngr->WindowFactory().SetShowWindows(false);
        return mngr;
    });
}
BENCHMARK(BM_FileManagerIdleWhileFolderChanges)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_PlainFileSystemModelWhileFolderChanges(benchmark::State &state)
{
    measureIdle(state, [] {
        auto view = std::make_unique<QTreeView>();
        auto *model = new QFileSystemModel(view.get());
        model->setNameFilters({QStringLiteral("*.QYF")});
        model->setNameFilterDisables(false);
        view->setModel(model);
        view->setRootIndex(model->setRootPath(Orlixu::DataDirectory()));
        return view;
    });
}
BENCHMARK(BM_PlainFileSystemModelWhileFolderChanges)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

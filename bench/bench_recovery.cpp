// File recovery speed: recovering a damaged 1 GiB data file (one image stream,
// no property set) copies the file beside itself, writes the new set into the
// copy, flushes and checks it and swaps the names; it must cost at most 1.3
// times a `cp` of the same file in the same run (counter "times_cp"). The file
// is made under /tmp by the benchmark and removed at its end; between
// iterations the backup is put back in place, outside the timing.

#include "bench/benchfiles.h"
#include "datafile/filerecovery.h"
#include "datafile/qyfcontainer.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>

#include <chrono>
#include <cstdio>

namespace {

constexpr std::uint64_t kSize = std::uint64_t(1) << 30;
double cpSeconds = 0.0;

orlix::bench::ScratchFiles &files()
{
    static orlix::bench::ScratchFiles f("recovery", [](const std::string &path, std::uint64_t size) {
        std::shared_ptr<IStorage> root;
        std::shared_ptr<IStream> s;
        if (FAILED(QYFCreateFile(QString::fromStdString(path), root)) ||
            FAILED(QYFCreateStream(*root, QYFImagingStreamName(0), s)))
            std::abort();
        orlix::bench::fillStream(*s, size);
        s.reset();
        if (FAILED(root->Commit(STGC_DEFAULT)))
            std::abort();
    });
    return f;
}

void BM_CpOfTheFile(benchmark::State &state)
{
    const QString path = QString::fromStdString(files().ofSize(kSize));
    const QString copy = path + ".cp";
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (QProcess::execute("cp", {path, copy}) != 0)
            state.SkipWithError("cp failed");
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        QFile::remove(copy);
        state.ResumeTiming();
    }
    cpSeconds = total / double(state.iterations());
    state.SetBytesProcessed(std::int64_t(state.iterations() * kSize));
}

void BM_RecoverTheFile(benchmark::State &state)
{
    const QString path = QString::fromStdString(files().ofSize(kSize));
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TFileRecovery rec;
        rec.userName = "bench";
        rec.Load(path, {});
        rec.r.fFrameWidth = rec.r.fFrameHeight = 512;
        QString error;
        if (!rec.Validate().isEmpty() || !rec.Write(error))
            state.SkipWithError(qPrintable(error));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        QFile::remove(path);
        QFile::rename(rec.BackupPath(), path);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * kSize));
    if (cpSeconds > 0.0)
        state.counters["times_cp"] = total / double(state.iterations()) / cpSeconds;
}

} // namespace

BENCHMARK(BM_CpOfTheFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RecoverTheFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

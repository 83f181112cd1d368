// The TIFF export of 200 frames of 512 x 512 from a data file, against
// python3-tifffile writing the same frames and description (timed in Python)
// and a plain copy that reads the frames and writes their bytes; every writer
// fsyncs. BM_TIFFSideBySide runs the three in turn and gives the ratios.

#include "benchdatafile.h"
#include "benchnoui.h"
#include "common/cp1252.h"
#include "datafile/qyfcontainer.h"
#include "datafile/qyfstreams.h"
#include "datafile/tjovfile.h"
#include "pythontime.h"
#include "sidebyside.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace {

constexpr int kSide = 512, kFrames = 200;
constexpr std::int64_t kBytes = std::int64_t(kFrames) * kSide * kSide * 2;

const QString &Folder()
{
    static const orlix::bench::ScratchFolder scratch(QStringLiteral("export"), false);
    return scratch.path();
}

QString DataFile()
{
    static const QString path = [] {
        const QString p = QDir(Folder()).filePath(QStringLiteral("movie.qyf"));
        orlix::bench::writeExportMovie(p, kSide, kFrames);
        return p;
    }();
    return path;
}

orlix::bench::NoUi &Ui()
{
    static orlix::bench::NoUi ui;
    return ui;
}

using orlix::bench::millisecondsOf;

// One export of all frames; milliseconds.
double MakeTIFFOnce(TJovFile &doc)
{
    const QString out = QDir(Folder()).filePath(QStringLiteral("movie.tif"));
    return millisecondsOf([&] {
        benchmark::DoNotOptimize(doc.MakeTIFF(out, false, {true, false, false, false}, 0, kFrames - 1));
    });
}

// Reads every frame from the data file and writes its bytes to a plain file, then fsync;
// milliseconds.
double CopyOnce(TJovFile &doc)
{
    const QString out = QDir(Folder()).filePath(QStringLiteral("copy.raw"));
    std::vector<std::int16_t> frame(std::size_t(kSide) * kSide);
    QFile f(out); // closed after the timing, as the file's last write is its fsync
    return millisecondsOf([&] {
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (int i = 0; i < kFrames; ++i) {
            std::uint64_t pos = 0;
            std::uint32_t got = 0;
            doc.ImagingStreamSeek(0, std::uint64_t(QYFFrameOffset(i, kSide * kSide)), &pos);
            doc.ImagingStreamRead(0, frame.data(), std::uint32_t(frame.size() * 2), &got);
            f.write(reinterpret_cast<const char *>(frame.data()), qint64(got));
        }
        f.flush();
        ::fsync(f.handle());
    });
}

// tifffile writing the same mapped frames and description: the command that prints the
// seconds of `runs` writes (the best of them), timed inside Python.
std::string TifffileCommand(TJovFile &doc, int runs)
{
    const QByteArray description =
        unicodeToCp1252(doc.MakeTIFFDescription({true, false, false, false}));
    const QString dir = Folder();
    std::vector<std::uint16_t> mapped(std::size_t(kFrames) * kSide * kSide);
    for (int i = 0; i < kFrames; ++i) {
        std::vector<std::int16_t> frame(std::size_t(kSide) * kSide);
        std::uint64_t pos = 0;
        std::uint32_t got = 0;
        doc.ImagingStreamSeek(0, std::uint64_t(QYFFrameOffset(i, kSide * kSide)), &pos);
        doc.ImagingStreamRead(0, frame.data(), std::uint32_t(frame.size() * 2), &got);
        for (std::size_t j = 0; j < frame.size(); ++j)
            mapped[std::size_t(i) * frame.size() + j] = std::uint16_t(
                std::min<std::int64_t>(65535, (std::int64_t(frame[j]) * 65535 + 1023) / 2047));
    }
    const std::string raw = (dir + "/frames.raw").toStdString();
    const std::string desc = (dir + "/description.txt").toStdString();
    const std::string script = (dir + "/write.py").toStdString();
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char *>(mapped.data()), std::streamsize(mapped.size() * 2));
    std::ofstream(desc, std::ios::binary).write(description.constData(), description.size());
    std::ofstream(script) << "import sys, os, timeit\nimport numpy as np, tifffile\n"
                          << "f = np.fromfile(sys.argv[1], dtype='<u2').reshape(" << kFrames << ", "
                          << kSide << ", " << kSide << ")\n"
                          << "d = open(sys.argv[2], 'rb').read()\n"
                          << "out = sys.argv[3]\n"
                          << "def write():\n"
                          << "    with tifffile.TiffWriter(out) as t:\n"
                          << "        for p in f:\n"
                          << "            t.write(p, description=d, resolution=(20000, 20000), "
                             "resolutionunit='CENTIMETER', metadata=None, contiguous=False)\n"
                          << "    fd = os.open(out, os.O_RDONLY); os.fsync(fd); os.close(fd)\n"
                          << "print(min(timeit.Timer(write).repeat(" << runs << ", 1)))\n";
    return "/usr/bin/python3 " + script + " " + raw + " " + desc + " " + dir.toStdString() +
           "/py.tif";
}

void BM_MakeTIFF(benchmark::State &state)
{
    auto doc = TJovFile::CreateSimple(DataFile(), Ui());
    for (auto _ : state)
        MakeTIFFOnce(*doc);
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_MakeTIFF)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadWriteCopy(benchmark::State &state)
{
    auto doc = TJovFile::CreateSimple(DataFile(), Ui());
    for (auto _ : state)
        CopyOnce(*doc);
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_ReadWriteCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TifffileWrite(benchmark::State &state)
{
    auto doc = TJovFile::CreateSimple(DataFile(), Ui());
    RunTimedCommand(state, TifffileCommand(*doc, 3), "python3 with tifffile did not run");
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_TifffileWrite)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The three side by side: every iteration runs each once, each order of turns as often,
// so that the load of the moment meets all alike. The iteration's time is MakeTIFF's; the
// counters give each side's mean milliseconds and the two ratios of the means (with
// repetitions, their medians).
void BM_TIFFSideBySide(benchmark::State &state)
{
    auto doc = TJovFile::CreateSimple(DataFile(), Ui());
    const std::string tifffile = TifffileCommand(*doc, 1);
    const std::vector<double> ms = orlix::bench::timeSideBySide(
        state, {{[&] { return MakeTIFFOnce(*doc); }},
                {[&] { return CopyOnce(*doc); }},
                {[&] { return SecondsFromCommand(tifffile) * 1e3; }, "python3 with tifffile did not run"}});
    if (ms.empty())
        return;
    const double ours = ms[0], copy = ms[1], peer = ms[2];
    state.counters["orlix_ms"] = ours;
    state.counters["copy_fsync_ms"] = copy;
    state.counters["tifffile_fsync_ms"] = peer;
    // Goals: tifffile / orlix at least 1, orlix / copy at most 1.3.
    state.counters["tifffile_over_orlix"] = peer / ours;
    state.counters["orlix_over_copy"] = ours / copy;
}
BENCHMARK(BM_TIFFSideBySide)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

// The analog text export of 4 channels (the 16-bit form, rows built by the
// program's number helpers) against a plain snprintf loop writing the same
// numbers to a file, and the peak memory of the export at 1M and 4M rows:
// the samples come from a stream computed on the fly, so only the export's
// own memory counts.

#include "datafile/tanalogframegroup.h"
#include "tests/datafile/fakeanalogdocument.h"

#include <QDir>
#include <QLocale>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kChannels = 4;
constexpr double kFrequency = 10000;

// "AI Channels" of kChannels channels (0, 2, 5, 7), the samples computed from
// their place in the stream.
class StreamDocument : public FakeAnalogDocument
{
public:
    explicit StreamDocument(std::int64_t rows)
    {
        frequency = kFrequency;
        timeBase = 10;
        frameDuration = 0.1;
        for (int ch = 0; ch < 8; ++ch) {
            enabled[ch] = ch == 0 || ch == 2 || ch == 5 || ch == 7;
            convFactor[ch] = 1 + 0.25 * ch;
            offset[ch] = 0.001 * ch;
        }
        // Every channel's polynomial: volts = raw x 10 / 32768.
        build({0, 10.0 / 32768, 0, 0}, {});
        computedBytes = std::uint64_t(rows) * kChannels * 2;
        computeBytes = [](std::uint64_t at, std::uint8_t *out, std::uint32_t count) {
            for (std::uint32_t n = 0; n < count; ++n, ++at) {
                const std::uint64_t word = at / 2;
                const auto v =
                    std::uint16_t(std::int16_t((word * 2654435761u >> 9) % 60000 - 30000));
                out[n] = at % 2 ? std::uint8_t(v >> 8) : std::uint8_t(v);
            }
        };
    }
};

QString Target(const char *name)
{
    return QDir::temp().filePath(
        QStringLiteral("orlix_bench_analog_%1_%2").arg(getpid()).arg(name));
}

double PeakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void BM_TextExport16(benchmark::State &state)
{
    const std::int64_t rows = state.range(0);
    QLocale::setDefault(QLocale::c());
    StreamDocument doc(rows);
    TAnalogFrameGroup group(&doc);
    const QString target = Target("export.txt");
    for (auto _ : state)
        group.SaveChannelsToTextFile16(target, 0, double(rows - 1) / kFrequency);
    QFile::remove(target);
    state.counters["rows"] = double(rows);
    state.counters["peak_MiB"] = PeakMiB();
}
// 1M rows first, then 4M: the peak of the whole process must not rise.
BENCHMARK(BM_TextExport16)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The same numbers through snprintf("%.6f", "%.15g") into a FILE, 8-bit.
void BM_PlainSnprintf(benchmark::State &state)
{
    const std::int64_t rows = state.range(0);
    StreamDocument doc(rows);
    TAnalogFrameGroup group(&doc);
    const QByteArray target = QFile::encodeName(Target("plain.txt"));
    for (auto _ : state) {
        std::FILE *f = std::fopen(target.constData(), "wb");
        char line[256];
        for (std::int64_t i = 0; i < rows; ++i) {
            const double t = double(i) / kFrequency;
            int n = std::snprintf(line, sizeof line, "%.6f\t", t);
            for (int ch : {0, 2, 5, 7}) {
                double v = 0;
                group.GetValues(ch, t, v);
                n += std::snprintf(line + n, sizeof line - std::size_t(n),
                                   ch == 7 ? "%.15g\r\n" : "%.15g\t", v);
            }
            std::fwrite(line, 1, std::size_t(n), f);
        }
        std::fclose(f);
    }
    std::remove(target.constData());
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_PlainSnprintf)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

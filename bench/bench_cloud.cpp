// 256 MiB up to and down from the local S3 emulator through our back-end, next
// to the curl program moving the same object the same way in the same run: up
// as a multipart upload of four 64 MiB parts, down as one GET.
//
// Each repetition times ours and curl's one after the other (the order
// alternating), so that both meet the same load on a shared machine; the
// figure to read is the median of "ratio" (ours / curl) over the repetitions.
// Beside the wall times each side's CPU time is counted: "cpu_ms" of the
// client (this process for ours, the curl processes for curl's) and
// "server_cpu_ms" of the emulator serving it, which shows that both sides made
// it do the same work. "rss_growth_MiB" is how much this process's peak
// resident size grew during our transfers: it must stay under one part
// (64 MiB) and a little.
//
// Both read from a warm page cache, and both write a download to disk
// durably: ours syncs the file before renaming it into place, curl's is synced
// by `sync` within its timing.

#include "cloud/cloudpopulator.h"
#include "cloud/tamazonpopulator.h"
#include "cloud/tcloudtransfermanager.h"
#include "cloudemulators.h"
#include "sidebyside.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <functional>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr qint64 kSize = 256LL * 1024 * 1024;
constexpr int kRepetitions = 7;

struct Setup
{
    CloudEmulators emulators;
    QTemporaryDir dir;
    QString error;
    QString file;
    QStringList parts; // the object cut as our upload cuts it, for curl
    std::unique_ptr<TCloudConnection> connection;
    std::shared_ptr<TCloudPopulator> populator;
    std::atomic<int> errors{0}; // error lines our back-end logged

    Setup()
    {
        error = emulators.startS3();
        if (!error.isEmpty())
            return;
        file = dir.filePath(QStringLiteral("big.bin"));
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, 0);
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i * 31 + 7);
        for (qint64 done = 0; done < kSize; done += block.size())
            out.write(block);
        out.close();
        // Cut a MiB at a time: this process's peak size is measured later.
        for (qint64 start = 0; start < kSize; start += kAmazonPartSize) {
            const QString name = dir.filePath(QStringLiteral("part%1").arg(parts.size() + 1));
            QFile part(name);
            part.open(QIODevice::WriteOnly);
            for (qint64 done = 0; done < std::min(kAmazonPartSize, kSize - start); done += block.size())
                part.write(block);
            parts << name;
        }
        // The files were just written: both sides read them from the page cache.
        connection = std::make_unique<TCloudConnection>(QStringLiteral("bench"), QStringLiteral("S3RVER"),
                                                        QStringLiteral("S3RVER"), cctAmazon);
        populator = GetPopulator(connection.get());
        populator->SetLogger(std::make_shared<TCloudLogger>([this](const QString &, TCloudLoggerType type) {
            if (type == cltError)
                ++errors;
        }));
        populator->CreateContainer(QStringLiteral("bench"));
        TCloudFiles files;
        populator->SetPath(QStringLiteral("bench"), {}, files);
    }
};

Setup &setup()
{
    static Setup s;
    return s;
}

long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double cpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// User and system time of another process, from /proc.
double processCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command name in parentheses; utime and stime are the 14th and 15th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

struct Cost
{
    double wallMs = 0;
    double cpuMs = 0;       // this process and the children it reaped meanwhile
    double serverCpuMs = 0;
    bool ok = true;
};

Cost measure(qint64 serverPid, const std::function<bool()> &body)
{
    const double cpu = cpuMs(RUSAGE_SELF) + cpuMs(RUSAGE_CHILDREN);
    const double server = processCpuMs(serverPid);
    QElapsedTimer timer;
    timer.start();
    Cost cost;
    cost.ok = body();
    cost.wallMs = double(timer.nsecsElapsed()) / 1e6;
    cost.cpuMs = cpuMs(RUSAGE_SELF) + cpuMs(RUSAGE_CHILDREN) - cpu;
    cost.serverCpuMs = processCpuMs(serverPid) - server;
    return cost;
}

bool run(const QString &program, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess process;
    process.start(program, args);
    const bool ok = process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit
                    && process.exitCode() == 0;
    if (out)
        *out = process.readAllStandardOutput();
    return ok;
}

// Plain curl with the request shape of our client: no "Expect: 100-continue".
bool runCurl(const QStringList &args, QByteArray *out = nullptr)
{
    return run(QStringLiteral("curl"),
               QStringList{QStringLiteral("-sS"), QStringLiteral("-f"), QStringLiteral("-H"), QStringLiteral("Expect:")}
                   + args,
               out);
}

// curl moving the object as our back-end does: initiate, the parts one after
// the other (in one curl process, as ours are sent by one process), complete.
// The emulator checks the signatures of ours only: it takes curl's unsigned
// requests as anonymous.
bool curlMultipartUpload(const Setup &s, const QString &url)
{
    QByteArray answer;
    if (!runCurl({QStringLiteral("-X"), QStringLiteral("POST"), url + QStringLiteral("?uploads")}, &answer))
        return false;
    const int from = answer.indexOf("<UploadId>") + 10;
    const QString id = QString::fromUtf8(answer.mid(from, answer.indexOf("</UploadId>") - from));
    QStringList args{QStringLiteral("-D"), QStringLiteral("-")};
    for (int p = 0; p < s.parts.size(); ++p)
        args << QStringLiteral("-o") << QStringLiteral("/dev/null") << QStringLiteral("-T") << s.parts[p]
             << url + QStringLiteral("?partNumber=%1&uploadId=%2").arg(p + 1).arg(id);
    QByteArray headers;
    if (!runCurl(args, &headers))
        return false;
    // The answers' headers in the order of the parts.
    QByteArray complete = "<CompleteMultipartUpload>";
    int part = 0;
    for (const QByteArray &line : headers.split('\n')) {
        if (!line.toLower().startsWith("etag:"))
            continue;
        complete += "<Part><PartNumber>" + QByteArray::number(++part) + "</PartNumber><ETag>"
                    + line.mid(5).trimmed() + "</ETag></Part>";
    }
    if (part != s.parts.size())
        return false;
    complete += "</CompleteMultipartUpload>";
    return runCurl({QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("--data-binary"),
                    QString::fromUtf8(complete), url + QStringLiteral("?uploadId=") + id});
}

// Ours ends without an error line.
bool waitForOurs(Setup &s)
{
    const int before = s.errors.load();
    CloudTransferManager().pool().waitForDone();
    return s.errors.load() == before;
}

// Ours and curl's in alternating order; the counters of one repetition.
void paired(benchmark::State &state, const std::function<bool()> &ours, const std::function<bool()> &curl)
{
    Setup &s = setup();
    if (!s.error.isEmpty()) {
        state.SkipWithError(s.error.toUtf8().constData());
        return;
    }
    const qint64 server = s.emulators.s3Pid();
    const long before = peakRssKiB();
    Cost mine, theirs;
    const auto side = [server](Cost &cost, const std::function<bool()> &body) {
        return [server, &cost, &body] {
            cost = measure(server, body);
            return cost.ok ? cost.wallMs : -1.0;
        };
    };
    if (orlix::bench::timeSideBySide(state, {{side(mine, ours), "our transfer failed"},
                                             {side(theirs, curl), "curl failed"}})
            .empty())
        return;
    state.counters["curl_ms"] = theirs.wallMs;
    state.counters["ratio"] = mine.wallMs / theirs.wallMs;
    state.counters["cpu_ms"] = mine.cpuMs;
    state.counters["curl_cpu_ms"] = theirs.cpuMs;
    state.counters["server_cpu_ms"] = mine.serverCpuMs;
    state.counters["curl_server_cpu_ms"] = theirs.serverCpuMs;
    state.counters["rss_growth_MiB"] = double(peakRssKiB() - before) / 1024.0;
    state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_Upload(benchmark::State &state)
{
    Setup &s = setup();
    paired(
        state,
        [&s] {
            s.populator->UploadFile(TLocalFile::Create(QStringLiteral("big.bin"), s.dir.path() + QLatin1Char('/'), lftFile),
                                    {});
            return waitForOurs(s);
        },
        [&s] { return curlMultipartUpload(s, s.emulators.s3Url() + QStringLiteral("/bench/curl.bin")); });
}

void BM_Download(benchmark::State &state)
{
    Setup &s = setup();
    const QString ours = s.dir.filePath(QStringLiteral("down"));
    const QString theirs = s.dir.filePath(QStringLiteral("curl.out"));
    paired(
        state,
        [&s, ours] {
            s.populator->DownloadFile(TCloudFile::Create(QStringLiteral("big.bin"), QStringLiteral("bench"), {}, cftFile),
                                      ours);
            return waitForOurs(s) && QFile(ours + QStringLiteral("/big.bin")).size() == kSize;
        },
        [&s, theirs] {
            return runCurl({QStringLiteral("-o"), theirs, s.emulators.s3Url() + QStringLiteral("/bench/big.bin")})
                   && run(QStringLiteral("sync"), {theirs});
        });
}

// One PUT of the whole object by curl: what the emulator's multipart path costs.
void BM_UploadCurlSinglePut(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.error.isEmpty()) {
        state.SkipWithError(s.error.toUtf8().constData());
        return;
    }
    for (auto _ : state)
        if (!runCurl({QStringLiteral("-T"), s.file, s.emulators.s3Url() + QStringLiteral("/bench/single.bin")}))
            state.SkipWithError("curl failed");
    state.SetBytesProcessed(state.iterations() * kSize);
}

} // namespace

BENCHMARK(BM_Upload)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)->UseManualTime();
BENCHMARK(BM_Download)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)->UseManualTime();
BENCHMARK(BM_UploadCurlSinglePut)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// 256 MiB up to and down from the local S3 emulator through our back-end, next
// to the curl program moving the same object the same way in the same run
// (four 64 MiB parts up, one GET down). The counter
// "rss_growth_MiB" is how much the process's peak resident size grew during
// our transfer: it must stay under one part (64 MiB) and a little.

#include "cloud/cloudpopulator.h"
#include "cloud/tcloudtransfermanager.h"
#include "cloudemulators.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {

constexpr qint64 kSize = 256LL * 1024 * 1024;

struct Setup
{
    CloudEmulators emulators;
    QTemporaryDir dir;
    QString error;
    QString file;
    std::unique_ptr<TCloudConnection> connection;
    std::shared_ptr<TCloudPopulator> populator;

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
        connection = std::make_unique<TCloudConnection>(QStringLiteral("bench"), QStringLiteral("S3RVER"),
                                                        QStringLiteral("S3RVER"), cctAmazon);
        populator = GetPopulator(connection.get());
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

bool runCurl(const QStringList &args, QByteArray *out = nullptr)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"), QStringList{QStringLiteral("-sS"), QStringLiteral("-f")} + args);
    const bool ok = curl.waitForFinished(600000) && curl.exitCode() == 0;
    if (out)
        *out = curl.readAllStandardOutput();
    return ok;
}

// The object in 64 MiB part files, made once outside the timing, so that curl
// can send the same parts as our multipart upload.
QStringList partFiles(Setup &s)
{
    static QStringList parts;
    if (!parts.isEmpty())
        return parts;
    QFile in(s.file);
    in.open(QIODevice::ReadOnly);
    for (int p = 1; !in.atEnd(); ++p) {
        const QString name = s.dir.filePath(QStringLiteral("part%1").arg(p));
        QFile out(name);
        out.open(QIODevice::WriteOnly);
        out.write(in.read(67108864));
        parts << name;
    }
    return parts;
}

void BM_UploadOurs(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.error.isEmpty()) {
        state.SkipWithError(s.error.toUtf8().constData());
        return;
    }
    const long before = peakRssKiB();
    for (auto _ : state) {
        s.populator->UploadFile(TLocalFile::Create(QStringLiteral("big.bin"), s.dir.path() + QLatin1Char('/'), lftFile), {});
        CloudTransferManager().pool().waitForDone();
    }
    state.counters["rss_growth_MiB"] = double(peakRssKiB() - before) / 1024.0;
    state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_UploadCurl(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.error.isEmpty()) {
        state.SkipWithError(s.error.toUtf8().constData());
        return;
    }
    for (auto _ : state)
        if (!runCurl({QStringLiteral("-T"), s.file, s.emulators.s3Url() + QStringLiteral("/bench/curl.bin")}))
            state.SkipWithError("curl failed");
    state.SetBytesProcessed(state.iterations() * kSize);
}

// curl moving the object as our back-end does: initiate, the parts one after
// the other, complete (the emulator does not check signatures).
void BM_UploadCurlMultipart(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.error.isEmpty()) {
        state.SkipWithError(s.error.toUtf8().constData());
        return;
    }
    const QStringList parts = partFiles(s);
    const QString url = s.emulators.s3Url() + QStringLiteral("/bench/curlmp.bin");
    for (auto _ : state) {
        QByteArray answer;
        if (!runCurl({QStringLiteral("-X"), QStringLiteral("POST"), url + QStringLiteral("?uploads")}, &answer)) {
            state.SkipWithError("curl failed");
            break;
        }
        const int from = answer.indexOf("<UploadId>") + 10;
        const QString id = QString::fromUtf8(answer.mid(from, answer.indexOf("</UploadId>") - from));
        QByteArray complete = "<CompleteMultipartUpload>";
        for (int p = 0; p < parts.size(); ++p) {
            QByteArray headers;
            runCurl({QStringLiteral("-D"), QStringLiteral("-"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                     QStringLiteral("-T"), parts[p],
                     url + QStringLiteral("?partNumber=%1&uploadId=%2").arg(p + 1).arg(id)},
                    &headers);
            const int at = headers.toLower().indexOf("etag:");
            const QByteArray etag = headers.mid(at + 5, headers.indexOf('\n', at) - at - 5).trimmed();
            complete += "<Part><PartNumber>" + QByteArray::number(p + 1) + "</PartNumber><ETag>" + etag + "</ETag></Part>";
        }
        complete += "</CompleteMultipartUpload>";
        if (!runCurl({QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("--data-binary"),
                      QString::fromUtf8(complete), url + QStringLiteral("?uploadId=") + id}))
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_DownloadOurs(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.error.isEmpty()) {
        state.SkipWithError(s.error.toUtf8().constData());
        return;
    }
    const QString target = s.dir.filePath(QStringLiteral("down"));
    const long before = peakRssKiB();
    for (auto _ : state) {
        s.populator->DownloadFile(TCloudFile::Create(QStringLiteral("big.bin"), QStringLiteral("bench"), {}, cftFile), target);
        CloudTransferManager().pool().waitForDone();
    }
    state.counters["rss_growth_MiB"] = double(peakRssKiB() - before) / 1024.0;
    state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_DownloadCurl(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.error.isEmpty()) {
        state.SkipWithError(s.error.toUtf8().constData());
        return;
    }
    for (auto _ : state)
        if (!runCurl({QStringLiteral("-o"), s.dir.filePath(QStringLiteral("curl.out")),
                      s.emulators.s3Url() + QStringLiteral("/bench/big.bin")}))
            state.SkipWithError("curl failed");
    state.SetBytesProcessed(state.iterations() * kSize);
}

} // namespace

BENCHMARK(BM_UploadOurs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_UploadCurlMultipart)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// One PUT of the whole object: what the emulator's multipart path costs.
BENCHMARK(BM_UploadCurl)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DownloadOurs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DownloadCurl)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

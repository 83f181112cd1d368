// The temporary files of downloads and saves sharing a folder: each is locked from before it
// can be found under its name, so the clean-ups that other writers run meanwhile take none of
// them, and none of another user's.
#include "platform/cloud/downloadtemp.h"
#include "platform/storage/replacefile.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace orlix::test;
using orlix::cloud::DownloadTemp;
using orlix::storage::ReplaceFileWriter;

namespace {

QStringList filesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

// A file that no clean-up may take: an hour old and not empty, given to uid.
bool writeForeign(const QString &path, uid_t uid)
{
    if (!writeFile(path, "someone else's work") ||
        ::chown(QFile::encodeName(path).constData(), uid, gid_t(uid)) != 0)
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                            QFileDevice::FileModificationTime);
}

struct Failures
{
    std::atomic<int> count{0};
    QMutex lock;
    QString first;

    void add(const QString &what)
    {
        if (count.fetch_add(1) == 0) {
            QMutexLocker l(&lock);
            first = what;
        }
    }
};

} // namespace

// Four downloads and two saves write file after file into one folder while another batch
// cleans it without a pause, on a file system with unnamed files and as on one without.
TEST(TemporaryFiles, DownloadsAndSavesRacingInOneFolderLoseNothing)
{
    constexpr int kDownloads = 4, kSaves = 2, kTargetsEach = 8;
    constexpr auto kRun = std::chrono::milliseconds(1500);
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed files" : "files made by name");
        orlix::LockedTempFile::unnamedFiles() = unnamed;
        ScratchDir dir;
        // Another user's files of our very name forms (where the superuser can give them
        // away), and a file of ours whose name only looks like one.
        const uid_t other = ::geteuid() == 0 ? 65534 : ::geteuid();
        QStringList expected;
        for (const auto &[name, uid] : {std::pair{".orlix-download-0123456789abcdef.part", other},
                                        std::pair{".orlix-save-0123456789abcdef.tmp", other},
                                        std::pair{".orlix-save-thesis.tmp", ::geteuid()}}) {
            if (uid == ::geteuid() && QLatin1String(name).contains(QLatin1String("0123")))
                continue;
            ASSERT_TRUE(writeForeign(dir.file(name), uid));
            expected << name;
        }

        std::atomic<bool> stop{false};
        std::atomic<int> transfers{0};
        Failures lost;
        // A writer's transfer: makes the file, writes content, commits; false with a message.
        using Transfer =
            std::function<bool(const QString &target, const QByteArray &content,
                               const std::function<void()> &meanwhile, QString &error)>;
        const Transfer download = [](const QString &target, const QByteArray &content,
                                     const std::function<void()> &meanwhile, QString &error) {
            DownloadTemp temp(target);
            const bool ok = temp.create(error) &&
                            temp.write(content.constData(), size_t(content.size()), error);
            meanwhile();
            return ok && temp.commit(error);
        };
        const Transfer save = [](const QString &target, const QByteArray &content,
                                 const std::function<void()> &meanwhile, QString &error) {
            ReplaceFileWriter out; // its begin() cleans the folder too
            HRESULT hr = out.begin(target.toStdU16String());
            if (SUCCEEDED(hr))
                hr = out.write(content.constData(), size_t(content.size()));
            meanwhile();
            if (SUCCEEDED(hr))
                hr = out.commit();
            error = QString::number(quint32(hr), 16);
            return SUCCEEDED(hr);
        };
        std::vector<std::thread> writers;
        for (int w = 0; w < kDownloads + kSaves; ++w) {
            writers.emplace_back([&, w] {
                const bool downloads = w < kDownloads;
                for (int n = 0; !stop.load(); ++n) {
                    const QString target = dir.file(QStringLiteral("%1%2-%3.bin")
                                                        .arg(downloads ? "download" : "save")
                                                        .arg(w)
                                                        .arg(n % kTargetsEach));
                    const QByteArray content = QByteArray::number(n).repeated(64);
                    QString error;
                    // Bytes wait in the file a while, as over a network.
                    const bool ok = (downloads ? download : save)(
                        target, content,
                        [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); }, error);
                    if (!ok || readFile(target) != content)
                        lost.add(target + QStringLiteral(": ") + error);
                    transfers.fetch_add(1);
                }
            });
        }
        writers.emplace_back([&] {
            while (!stop.load())
                DownloadTemp::removeAbandoned(dir.path());
        });
        std::this_thread::sleep_for(kRun);
        stop = true;
        for (std::thread &t : writers)
            t.join();

        EXPECT_EQ(lost.count.load(), 0)
            << "of " << transfers.load() << ", first: " << lost.first.toStdString();
        EXPECT_GT(transfers.load(), 100);
        for (int w = 0; w < kDownloads; ++w)
            for (int n = 0; n < kTargetsEach; ++n)
                expected << QStringLiteral("download%1-%2.bin").arg(w).arg(n);
        for (int w = kDownloads; w < kDownloads + kSaves; ++w)
            for (int n = 0; n < kTargetsEach; ++n)
                expected << QStringLiteral("save%1-%2.bin").arg(w).arg(n);
        expected.sort();
        EXPECT_EQ(filesIn(dir.path()), expected);
    }
    orlix::LockedTempFile::unnamedFiles() = true;
}

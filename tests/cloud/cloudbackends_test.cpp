// The S3 and Blob back-ends against the local emulators: listings, folders,
// transfers on both sides of the 64 MiB boundary, hostile keys, cancelling at
// exit, and the account key kept out of every log line.
#include "cloud/cloudpopulator.h"
#include "cloud/tamazonpopulator.h"
#include "cloud/tazurepopulator.h"
#include "cloud/tcloudtransfermanager.h"
#include "cloudemulators.h"
#include "testsupport.h"
#include "tests/support/testpump.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <sys/stat.h>

namespace {

// Collects what a populator logs so tests can check it. Both the callbacks and the readers take
// the mutex, so lines appended during transfer work and lines read by the test do not race.
struct LogSink
{
    QMutex lock;
    QStringList lines;
    QStringList messages;
    // The first callback tags each logged line "ERROR " or "INFO " by its type, which errors()
    // relies on. The second keeps the plain messages apart; they are only seen through all().
    std::shared_ptr<TCloudLogger> logger = std::make_shared<TCloudLogger>(
        [this](const QString &msg, TCloudLoggerType type) {
            QMutexLocker l(&lock);
            lines.append((type == cltError ? QStringLiteral("ERROR ") : QStringLiteral("INFO ")) + msg);
        },
        [this](const QString &msg) {
            QMutexLocker l(&lock);
            messages.append(msg);
        });
    QStringList errors()
    {
        QMutexLocker l(&lock);
        // Keeps only the lines whose tag marks an error. An empty result is what most tests assert
        // after a transfer.
        return lines.filter(QRegularExpression(QStringLiteral("^ERROR ")));
    }
    QString all()
    {
        QMutexLocker l(&lock);
        // Joins the log lines and then the messages into one text. It serves as the failure output
        // of assertions and as the haystack for the secret checks.
        return lines.join(QLatin1Char('\n')) + messages.join(QLatin1Char('\n'));
    }
};

// Whether Debian's Python has the outside client; a test skips only for that.
bool pythonHas(const char *module)
{
    // The interpreter's exit status is 0 only when the import succeeds, so a missing module reads
    // as false rather than as a failure.
    return QProcess::execute(QStringLiteral("/usr/bin/python3"),
                             {QStringLiteral("-c"), QStringLiteral("import ") + QLatin1String(module)}) == 0;
}

void waitForTransfers()
{
    // Blocks until the transfer manager's pool has run all queued work. Uploads and downloads are
    // only queued, so every listing or hash check after one depends on this wait.
    CloudTransferManager().pool().waitForDone();
}

void writeFile(const QString &path, qint64 size, char seed = 'a')
{
    // Parent folders are made first, so paths such as "run 1/sub/y.qyf" can be written directly.
    // An ASSERT inside this void helper returns from the helper only, not from the calling test.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A 1 MiB block of bytes from seed to seed+22. For seed 'a', byte 1 is 'a' + 7919 % 23 = 'a' +
    // 7 = 'h'.
    QByteArray block(1 << 20, 0);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(seed + (qint64(i) * 7919) % 23);
    // Writes whole MiBs until the last, shorter piece. For 3000 bytes there is one pass with n =
    // 3000. For 67108865 there are 64 full passes and then a 65th with n = 1 and mib = 64.
    for (qint64 done = 0; done < size;) {
        // Each MiB starts with its number, so no two parts or blocks are alike
        // (a last part of one byte included) and one sent in the place of
        // another changes the object.
        const qint64 mib = done >> 20;
        std::memcpy(block.data(), &mib, sizeof mib);
        const qint64 n = std::min<qint64>(block.size(), size - done);
        ASSERT_EQ(file.write(block.constData(), n), n);
        done += n;
    }
}

QByteArray fileHash(const QString &path)
{
    // When the file cannot be opened, the result is an empty array instead of a digest. A missing
    // download therefore does not match the source's hash.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the whole file through the device, so the 200 MiB and 64 MiB files are hashed without
    // being loaded into one array.
    hash.addData(&file);
    return hash.result().toHex();
}

QStringList keys(const TCloudFiles &files)
{
    // The expected lists in the tests are written in sorted order, matching what these keys
    // return.
    return files.keys();
}

// One parameter of the suite. The name becomes the test-name suffix, and the type picks the
// emulator, the credentials and the amazon() branches.
struct Backend
{
    const char *name;
    TCloudConnectionType type;
    TCloudFileType containerType;
};

class CloudBackendTest : public ::testing::TestWithParam<Backend>
{
protected:
    // Each test gets a running emulator for its backend, a connection with the emulator's
    // credentials, a populator logging into sink, and a container made for it.
    void SetUp() override
    {
        const QString error = GetParam().type == cctAmazon ? emulators.startS3() : emulators.startAzure();
        // A missing or failing emulator skips the test instead of failing it.
        if (!error.isEmpty())
            GTEST_SKIP() << "emulator cannot start: " << error.toStdString();
        connection = GetParam().type == cctAmazon
                         ? std::make_unique<TCloudConnection>(QStringLiteral("test"), QLatin1String(CloudEmulators::kS3Access),
                                                              QLatin1String(CloudEmulators::kS3Secret), cctAmazon)
                         : std::make_unique<TCloudConnection>(QStringLiteral("test"), QLatin1String(CloudEmulators::kAzureAccount),
                                                              QLatin1String(CloudEmulators::kAzureKey), cctAzure);
        populator = GetPopulator(connection.get());
        populator->SetLogger(sink.logger);
        // The tests below then address the container as "bucket1".
        ASSERT_TRUE(populator->CreateContainer(QStringLiteral("Bucket1")));
    }
    void TearDown() override
    {
        // Waits for any transfer still queued, so none outlives the temporary folder, the sink or
        // the populator it uses.
        waitForTransfers();
        // Also cleared here in case a test stopped at an assertion before its own unset.
        qunsetenv("ORLIX_CLOUD_PAGE_SIZE");
    }
    bool amazon() const { return GetParam().type == cctAmazon; }

    CloudEmulators emulators;
    LogSink sink;
    // Declared before populator, so it is destroyed after it; the populator is given only the raw
    // pointer from get().
    std::unique_ptr<TCloudConnection> connection;
    std::shared_ptr<TCloudPopulator> populator;
    QTemporaryDir local;
    // The listing every SetPath and GetCurrentFiles call fills, shared across each test's steps.
    TCloudFiles files;
};

// Upload a file and a folder, list with small pages, download a folder into
// another tree, delete a folder sparing its sibling.
TEST_P(CloudBackendTest, UploadListDownloadDelete)
{
    // "my data.qyf" and "run 1" test names with spaces. Names beginning "a" and "ab" test that a
    // folder operation on "a" leaves the "ab" prefix alone.
    const QString src = local.filePath(QStringLiteral("src/"));
    writeFile(src + QStringLiteral("my data.qyf"), 1000);
    for (const char *name : {"run 1/x.qyf", "run 1/sub/y.qyf", "a/one.qyf", "a/two.qyf", "ab/three.qyf"})
        writeFile(src + QLatin1String(name), 3000, name[0]);
    // The hidden folder is uploaded with "run 1", yet the listing of run_1 below shows only sub
    // and x.qyf.
    writeFile(src + QStringLiteral("run 1/.hidden/z.qyf"), 10);

    populator->SetPath(QStringLiteral("bucket1"), QStringLiteral("/exp"), files);
    // The leading slash is dropped and a trailing one added.
    EXPECT_EQ(populator->GetPath(), QStringLiteral("exp/"));
    populator->UploadFile(TLocalFile::Create(QStringLiteral("my data.qyf"), src, lftFile), {});
    for (const char *folder : {"run 1", "a", "ab"})
        populator->UploadFile(TLocalFile::Create(QLatin1String(folder), src, lftDirectory), {});
    waitForTransfers();
    ASSERT_TRUE(sink.errors().isEmpty()) << sink.all().toStdString();

    // With pages of two, the four top entries need two listing requests, so paging is exercised.
    qputenv("ORLIX_CLOUD_PAGE_SIZE", "2");
    populator->GetCurrentFiles(files);
    // On S3 the space in a name comes back as an underscore; Blob keeps it.
    const QString file = amazon() ? QStringLiteral("my_data.qyf") : QStringLiteral("my data.qyf");
    const QString run = amazon() ? QStringLiteral("run_1") : QStringLiteral("run 1");
    EXPECT_EQ(keys(files), (QStringList{QStringLiteral("a"), QStringLiteral("ab"), file, run}));
    EXPECT_EQ(files.value(QStringLiteral("a")).FileType, cftFolder);
    EXPECT_EQ(files.value(file).FileType, cftFile);
    EXPECT_EQ(files.value(file).Path, QStringLiteral("exp/"));
    populator->SetPath(QStringLiteral("bucket1"), QStringLiteral("exp/") + run, files);
    EXPECT_EQ(keys(files), (QStringList{QStringLiteral("sub"), QStringLiteral("x.qyf")}));
    qunsetenv("ORLIX_CLOUD_PAGE_SIZE");

    const QString dest = local.filePath(QStringLiteral("dest"));
    populator->SetPath(QStringLiteral("bucket1"), QStringLiteral("exp"), files);
    // Downloading the folder "a" recreates its path under dest, giving dest/exp/a.
    populator->DownloadFile(files.value(QStringLiteral("a")), dest);
    waitForTransfers();
    EXPECT_EQ(fileHash(dest + QStringLiteral("/exp/a/one.qyf")), fileHash(src + QStringLiteral("a/one.qyf")));
    EXPECT_EQ(fileHash(dest + QStringLiteral("/exp/a/two.qyf")), fileHash(src + QStringLiteral("a/two.qyf")));
    // A sibling whose name starts with "a" is not pulled in by the download of "a".
    EXPECT_FALSE(QFile::exists(dest + QStringLiteral("/exp/ab/three.qyf")));

    EXPECT_TRUE(populator->DeleteFile(files.value(QStringLiteral("a"))));
    populator->GetCurrentFiles(files);
    EXPECT_FALSE(files.contains(QStringLiteral("a")));
    ASSERT_TRUE(files.contains(QStringLiteral("ab")));
    EXPECT_TRUE(sink.errors().isEmpty()) << sink.all().toStdString();
}

// A download replaces a longer local file with exactly the object's bytes; a
// failed one leaves the old file and no partial file.
TEST_P(CloudBackendTest, DownloadReplacesOnlyWhenComplete)
{
    const QString src = local.filePath(QStringLiteral("obj.qyf"));
    // The object holds 5000 bytes, while the stale local copy below holds 90000, so a download
    // that only overwrote without truncating would leave a tail and a different hash.
    writeFile(src, 5000, 'q');
    populator->SetPath(QStringLiteral("bucket1"), {}, files);
    populator->UploadFile(TLocalFile::Create(QStringLiteral("obj.qyf"), local.path() + QLatin1Char('/'), lftFile), {});
    waitForTransfers();

    const QString dest = local.filePath(QStringLiteral("dest"));
    writeFile(dest + QStringLiteral("/obj.qyf"), 90000, 'z');
    populator->GetCurrentFiles(files);
    populator->DownloadFile(files.value(QStringLiteral("obj.qyf")), dest);
    waitForTransfers();
    EXPECT_EQ(fileHash(dest + QStringLiteral("/obj.qyf")), fileHash(src));

    writeFile(dest + QStringLiteral("/gone.qyf"), 700, 'k');
    const QByteArray before = fileHash(dest + QStringLiteral("/gone.qyf"));
    // No object of this name was ever uploaded, so this download fails.
    populator->DownloadFile(TCloudFile::Create(QStringLiteral("gone.qyf"), QStringLiteral("bucket1"), {}, cftFile), dest);
    waitForTransfers();
    EXPECT_EQ(fileHash(dest + QStringLiteral("/gone.qyf")), before);
    // No partial file of the download is left beside it.
    EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("gone.qyf"), QStringLiteral("obj.qyf")}));
    // The failed download is the one error logged; the earlier replace logged none.
    EXPECT_EQ(sink.errors().size(), 1) << sink.all().toStdString();
}

// Both sides of the boundary: exactly 64 MiB goes as one request, one byte
// more in parts (S3) or 4 MiB blocks (Blob); the copies come back intact and
// an outside client reads them.
TEST_P(CloudBackendTest, LargeUploadsAcrossTheBoundary)
{
    // On S3 the requests are routed through a recording proxy. A new populator is made after the
    // endpoint is set, so its requests go through the proxy.
    if (amazon()) {
        // Through a recording proxy, to count the requests each upload made.
        QString error;
        const QString proxy = emulators.startFake("[]", emulators.s3Url(), error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        qputenv("ORLIX_S3_ENDPOINT", proxy.toUtf8());
        populator = GetPopulator(connection.get());
        populator->SetLogger(sink.logger);
    }
    const QString dir = local.path() + QLatin1Char('/');
    // 67108864 bytes is exactly 64 MiB; the next file is one byte larger.
    writeFile(dir + QStringLiteral("exact.bin"), 67108864, 'e');
    writeFile(dir + QStringLiteral("over.bin"), 67108865, 'o');
    populator->SetPath(QStringLiteral("bucket1"), {}, files);
    populator->UploadFile(TLocalFile::Create(QStringLiteral("exact.bin"), dir, lftFile), {});
    // Both uploads are queued before the single wait, so they may run side by side.
    populator->UploadFile(TLocalFile::Create(QStringLiteral("over.bin"), dir, lftFile), {});
    waitForTransfers();
    ASSERT_TRUE(sink.errors().isEmpty()) << sink.all().toStdString();

    populator->GetCurrentFiles(files);
    const QString dest = local.filePath(QStringLiteral("back"));
    for (const char *name : {"exact.bin", "over.bin"})
        populator->DownloadFile(files.value(QLatin1String(name)), dest);
    waitForTransfers();
    for (const char *name : {"exact.bin", "over.bin"})
        EXPECT_EQ(fileHash(dest + QLatin1Char('/') + QLatin1String(name)), fileHash(dir + QLatin1String(name))) << name;

    // How each was stored: one request, or parts (S3, counted by the proxy) and
    // blocks (the committed block list, read by the outside client).
    if (amazon()) {
        const QStringList log = emulators.fakeLog();
        // Exactly one plain PUT, which means the 64 MiB file went in one request and not as parts.
        EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^PUT /bucket1/exact.bin( |$)"))).size(), 1);
        // The 67108865 bytes go as two parts, and one POST with uploadId completes them.
        EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^PUT /bucket1/over.bin\\?partNumber=\\d"))).size(), 2);
        EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^POST /bucket1/over.bin\\?uploadId="))).size(), 1);
        // An outside client reads what we wrote.
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import boto3,sys,hashlib\n"
                                     "s3=boto3.client('s3',endpoint_url=sys.argv[1],aws_access_key_id='S3RVER',"
                                     "aws_secret_access_key='S3RVER',region_name='us-east-1')\n"
                                     "print(hashlib.sha256(s3.get_object(Bucket='bucket1',Key='over.bin')['Body'].read()).hexdigest())\n"
                                     "s3.put_object(Bucket='bucket1',Key='outside/their file.qyf',Body=b'theirs')\n"),
                      emulators.s3Url()});
        // boto3 gets two minutes to read the full object back.
        ASSERT_TRUE(python.waitForFinished(120000));
        if (!pythonHas("boto3"))
            GTEST_SKIP() << "python3-boto3 is not installed";
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
        EXPECT_EQ(python.readAllStandardOutput().trimmed(), fileHash(dir + QStringLiteral("over.bin")));
        // And we list what it wrote.
        populator->SetPath(QStringLiteral("bucket1"), QStringLiteral("outside"), files);
        // The key written outside with a space and a folder lists under "outside" with its space
        // kept.
        EXPECT_EQ(keys(files), QStringList{QStringLiteral("their file.qyf")});
    } else {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys,base64\n"
                                     "from azure.storage.blob import BlobServiceClient\n"
                                     "c=BlobServiceClient(account_url=sys.argv[1],credential={'account_name':'devstoreaccount1','account_key':sys.argv[2]})\n"
                                     "committed,_=c.get_blob_client('bucket1','over.bin').get_block_list('committed')\n"
                                     "ids=[base64.b64encode(b.id.encode('latin-1')).decode() for b in committed]\n"
                                     "print(len(committed), ids[0], ids[1], committed[16].size)\n"),
                      emulators.azureUrl(), QLatin1String(CloudEmulators::kAzureKey)});
        ASSERT_TRUE(python.waitForFinished(60000));
        if (!pythonHas("azure.storage.blob"))
            GTEST_SKIP() << "python3-azure-storage is not installed";
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
        // 67108865 bytes is 16 blocks of 4 MiB plus one of 1 byte, hence 17 committed blocks and
        // size 1 for committed[16]. The first two ids are the values the CloudModel test expects
        // from DebugEncode64 for block numbers 0 and 1.
        EXPECT_EQ(python.readAllStandardOutput(), QByteArray("17 C30mC30m C30mC30n 1\n"));
    }
}

// A file that changes while it is uploaded (rewritten in place, cut short or
// grown after the first part or block went) fails with one log line; the
// object is not stored (an older one of that key stays as it was), the S3
// multipart upload is aborted and no Blob block list is committed. The
// requests pass a recording proxy.
TEST_P(CloudBackendTest, UploadOfAFileChangedUnderneathStoresNothing)
{
    QString error;
    // Both backends are recorded here, so the log shows what was sent for each of the three files.
    const QString proxy = emulators.startFake("[]", amazon() ? emulators.s3Url() : emulators.azureUrl(), error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    if (amazon())
        qputenv("ORLIX_S3_ENDPOINT", proxy.toUtf8());
    else
        qputenv("ORLIX_AZURE_BLOB_ENDPOINT", (proxy + QLatin1Char('/') + QLatin1String(CloudEmulators::kAzureAccount)).toUtf8());
    populator = GetPopulator(connection.get());
    populator->SetLogger(sink.logger);
    populator->SetPath(QStringLiteral("bucket1"), {}, files);

    const QString dir = local.path() + QLatin1Char('/');
    // Each case has a change made mid-upload. existed marks the one key that already holds an
    // object, to prove a failed upload leaves it as it was.
    const struct
    {
        const char *name;
        std::function<void(QFile &)> change;
        bool existed; // an object of that key was stored before
    } cases[] = {
        {"rewritten.bin", [](QFile &f) { f.seek(f.size() - 3); f.write("new"); }, true},
        {"truncated.bin", [](QFile &f) { f.resize(1000); }, false},
        {"grown.bin", [](QFile &f) { f.seek(f.size()); f.write(QByteArray(4096, 'g')); }, false},
    };
    for (const auto &c : cases) {
        const QString name = QLatin1String(c.name);
        // The old object is 100 bytes, which the download check near the end looks for.
        if (c.existed) {
            writeFile(dir + name, 100, 'x');
            populator->UploadFile(TLocalFile::Create(name, dir, lftFile), {});
            waitForTransfers();
        }
        // 67108865 bytes, one over the boundary, so each file goes in parts or blocks and a first
        // part can be sent before the change.
        writeFile(dir + name, 67108865, name.at(0).toLatin1());
    }
    // The hash before the hook runs, compared afterwards to show the change was made.
    const QByteArray before = fileHash(dir + QStringLiteral("rewritten.bin"));
    ASSERT_TRUE(sink.errors().isEmpty()) << sink.all().toStdString();
    // The change happens on the transfer thread, after the first part was sent.
    populator->SetPartSentHook([&](const QString &path, qint64 part) {
        for (const auto &c : cases) {
            if (part == 1 && path == dir + QLatin1String(c.name)) {
                QFile file(path);
                // An ASSERT here returns from the hook only.
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                c.change(file);
            }
        }
    });
    for (const auto &c : cases)
        populator->UploadFile(TLocalFile::Create(QLatin1String(c.name), dir, lftFile), {});
    waitForTransfers();
    // Cleared so the later download does not run the hook.
    populator->SetPartSentHook({});
    EXPECT_NE(fileHash(dir + QStringLiteral("rewritten.bin")), before); // the hook ran

    // The S3 emulator answers an abort with MethodNotAllowed; the proxy's
    // record below shows that it was asked.
    QStringList errors = sink.errors();
    // Abort failures from the emulator are dropped, so exactly the three change errors remain, in
    // sorted order.
    errors.removeIf([](const QString &line) { return line.startsWith(QLatin1String("ERROR Could not abort the upload of ")); });
    errors.sort();
    QStringList expected;
    for (const char *name : {"grown.bin", "rewritten.bin", "truncated.bin"})
        expected << QStringLiteral("ERROR Upload of %1 failed: the file changed while it was being read, "
                                   "so nothing was stored").arg(dir + QLatin1String(name));
    EXPECT_EQ(errors, expected) << sink.all().toStdString();

    populator->GetCurrentFiles(files);
    // Only the key that held an object before is listed; the two new keys were never stored.
    EXPECT_EQ(keys(files), QStringList{QStringLiteral("rewritten.bin")});
    populator->DownloadFile(files.value(QStringLiteral("rewritten.bin")), local.filePath(QStringLiteral("back")));
    waitForTransfers();
    // The object's size is still 100 bytes, not the 67108865 of the changed upload.
    EXPECT_EQ(QFileInfo(local.filePath(QStringLiteral("back/rewritten.bin"))).size(), 100);

    const QStringList log = emulators.fakeLog();
    for (const auto &c : cases) {
        const QString key = QStringLiteral("/bucket1/") + QLatin1String(c.name);
        if (amazon()) {
            // Each S3 upload was aborted once with DELETE and never completed with POST.
            EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^DELETE %1\\?uploadId=").arg(key))).size(), 1) << c.name;
            EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^POST %1\\?uploadId=").arg(key))).size(), 0) << c.name;
        } else {
            EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^PUT \\S*%1\\?comp=blocklist").arg(key))).size(), 0) << c.name;
            // Each Blob upload put exactly one block before the change stopped it, and no block
            // list was committed.
            EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^PUT \\S*%1\\?comp=block&").arg(key))).size(), 1) << c.name;
        }
    }
}

// A folder holding a link to another folder uploads that folder's files under
// the link's name; a link back into the folder, a link that leads nowhere
// and a pipe are skipped, each with an error line.
TEST_P(CloudBackendTest, FolderUploadFollowsLinksAndSkipsLoops)
{
    const QString root = local.path() + QLatin1Char('/');
    writeFile(root + QStringLiteral("data/a.qyf"), 10);
    writeFile(root + QStringLiteral("data/sub/b.qyf"), 10);
    writeFile(root + QStringLiteral("elsewhere/e.qyf"), 10);
    // The link points at a folder outside the one uploaded, so its file should be stored under
    // data/linked.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("elsewhere"), root + QStringLiteral("data/linked")));
    // This link points back at data, which holds it, so following it would never end.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("data"), root + QStringLiteral("data/sub/loop")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("gone"), root + QStringLiteral("data/dangling.qyf")));
    // A named pipe; it is skipped as not a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + QStringLiteral("data/pipe")).constData(), 0600), 0);

    populator->SetPath(QStringLiteral("bucket1"), {}, files);
    populator->UploadFile(TLocalFile::Create(QStringLiteral("data"), root, lftDirectory), {});
    waitForTransfers();
    QStringList errors = sink.errors();
    errors.sort();
    // All three skipped entries are each logged once as an error, sorted by name.
    EXPECT_EQ(errors, (QStringList{
                          QStringLiteral("ERROR Skipped %1data/dangling.qyf: the link leads nowhere").arg(root),
                          QStringLiteral("ERROR Skipped %1data/pipe: not a regular file").arg(root),
                          QStringLiteral("ERROR Skipped %1data/sub/loop: the link leads back into a folder that holds it").arg(root),
                      }))
        << sink.all().toStdString();
    QStringList stored;
    // Lists the three stored folders and gathers every file found under them.
    for (const char *folder : {"data", "data/sub", "data/linked"}) {
        populator->SetPath(QStringLiteral("bucket1"), QLatin1String(folder), files);
        for (const TCloudFile &f : std::as_const(files))
            if (f.FileType == cftFile)
                stored << f.Path + f.Name;
    }
    stored.sort();
    EXPECT_EQ(stored, (QStringList{QStringLiteral("data/a.qyf"), QStringLiteral("data/linked/e.qyf"),
                                   QStringLiteral("data/sub/b.qyf")}));
}

// Cancelling at exit ends a running upload within the limit, aborts it, and
// leaves no partial download behind.
TEST_P(CloudBackendTest, CancelAtExitLeavesNothingHalfDone)
{
    const QString dir = local.path() + QLatin1Char('/');
    // 200 MiB is large enough that the upload is still running when the cancel comes.
    writeFile(dir + QStringLiteral("big.bin"), 200 * 1024 * 1024, 'b');
    populator->SetPath(QStringLiteral("bucket1"), {}, files);
    populator->UploadFile(TLocalFile::Create(QStringLiteral("big.bin"), dir, lftFile), {});
    // Cancelled once the upload runs, not while it waits for its turn.
    const auto uploading = [] {
        bool running = false;
        CloudTransferManager().ForEachJob(
            [&](TCloudTransferJob *job) { running = running || job->JobStatus() == tjsRUNNING; });
        return running;
    };
    // Polls up to two minutes until a job reports running.
    ASSERT_TRUE(orlix::test::waitFor(uploading, std::chrono::seconds(120)));
    QElapsedTimer timer;
    timer.start();
    // CancelAll gets a 5000 ms limit and serves the queue while it waits; it must return true and
    // do so well under that limit.
    EXPECT_TRUE(CloudTransferManager().CancelAll(5000, orlix::test::ServeQueue));
    EXPECT_LT(timer.elapsed(), 5000);
    populator->GetCurrentFiles(files);
    // The aborted upload leaves no object.
    EXPECT_FALSE(files.contains(QStringLiteral("big.bin")));
}

// A wrong secret fails every request; neither it nor the real one appears in
// any log line or message.
TEST_P(CloudBackendTest, SecretNeverLogged)
{
    // The S3 emulator does not check signatures: there an unknown key id fails.
    const QString secret = amazon() ? QStringLiteral("WrongSecretValue123") : QStringLiteral("V3AvqzoCOGVbUJUIASl7AEDxVp==");
    // On S3 the key id is one the emulator does not know. On Blob the real account name is kept,
    // so only the key is wrong.
    TCloudConnection wrong(QStringLiteral("test"), amazon() ? QStringLiteral("UNKNOWNKEYID") : connection->AccountName(),
                           secret, GetParam().type);
    auto bad = GetPopulator(&wrong);
    bad->SetLogger(sink.logger);
    // A failed listing leaves files empty.
    bad->LoadRootFiles(files);
    EXPECT_TRUE(files.isEmpty());
    bad->SetPath(QStringLiteral("bucket1"), {}, files);
    bad->CreateContainer(QStringLiteral("other"));
    // The listing, the path change and the container creation all fail. At least two error lines
    // must appear, each one free of both keys.
    EXPECT_GE(sink.errors().size(), 2);
    EXPECT_FALSE(sink.all().contains(secret));
    EXPECT_FALSE(sink.all().contains(connection->AccountKey()));
}

// Runs every TEST_P once per backend, with names ending in /S3 and /Azure.
INSTANTIATE_TEST_SUITE_P(Cloud, CloudBackendTest,
                         ::testing::Values(Backend{"S3", cctAmazon, cftBucket},
                                           Backend{"Azure", cctAzure, cftContainer}),
                         [](const auto &info) { return std::string(info.param.name); });

// Blobs at the account's top ("$root"): uploaded there, listed beside the
// containers, read back and seen by an outside client; and blobs an outside
// client wrote, with spaces and folders, listed by us.
TEST(AzureEmulator, RootContainerAndAnOutsideClientsBlobs)
{
    CloudEmulators emulators;
    // The emulator and the Python client are both needed here, so either one missing skips the
    // whole test.
    if (const QString error = emulators.startAzure(); !error.isEmpty())
        GTEST_SKIP() << "emulator cannot start: " << error.toStdString();
    if (!pythonHas("azure.storage.blob"))
        GTEST_SKIP() << "python3-azure-storage is not installed";
    TCloudConnection connection(QStringLiteral("test"), QLatin1String(CloudEmulators::kAzureAccount),
                                QLatin1String(CloudEmulators::kAzureKey), cctAzure);
    auto populator = GetPopulator(&connection);
    LogSink sink;
    populator->SetLogger(sink.logger);
    // "$root" holds blobs at the account's top.
    ASSERT_TRUE(populator->CreateContainer(QStringLiteral("$root")));
    ASSERT_TRUE(populator->CreateContainer(QStringLiteral("bucket1")));

    QTemporaryDir local;
    const QString dir = local.path() + QLatin1Char('/');
    writeFile(dir + QStringLiteral("top.qyf"), 3000, 't');
    writeFile(dir + QStringLiteral("folder/inner.qyf"), 10, 'i');
    TCloudFiles files;
    // The uploads below follow this listing of the top, as other tests' uploads follow SetPath.
    populator->LoadRootFiles(files);
    populator->UploadFile(TLocalFile::Create(QStringLiteral("top.qyf"), dir, lftFile), {});
    // The top takes files only.
    populator->UploadFile(TLocalFile::Create(QStringLiteral("folder"), dir, lftDirectory), {});
    waitForTransfers();
    populator->LoadRootFiles(files);
    // The container and the blob in $root are listed together. The folder upload added nothing at
    // the top.
    EXPECT_EQ(keys(files), (QStringList{QStringLiteral("bucket1"), QStringLiteral("top.qyf")}));
    EXPECT_EQ(files.value(QStringLiteral("top.qyf")).FileType, cftFile);
    EXPECT_EQ(files.value(QStringLiteral("bucket1")).FileType, cftContainer);
    populator->DownloadFile(files.value(QStringLiteral("top.qyf")), local.filePath(QStringLiteral("back")));
    waitForTransfers();
    EXPECT_EQ(fileHash(local.filePath(QStringLiteral("back/top.qyf"))), fileHash(dir + QStringLiteral("top.qyf")));

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys,hashlib\n"
                                 "from azure.storage.blob import BlobServiceClient\n"
                                 "c=BlobServiceClient(account_url=sys.argv[1],credential={'account_name':'devstoreaccount1','account_key':sys.argv[2]})\n"
                                 "print(hashlib.sha256(c.get_blob_client('$root','top.qyf').download_blob().readall()).hexdigest())\n"
                                 "b=c.get_container_client('bucket1')\n"
                                 "for name in ('outside/their file.qyf','outside/deep/x.qyf','outside2.qyf'):\n"
                                 "    b.upload_blob(name, b'theirs')\n"),
                  emulators.azureUrl(), QLatin1String(CloudEmulators::kAzureKey)});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), fileHash(dir + QStringLiteral("top.qyf")));

    populator->SetPath(QStringLiteral("bucket1"), {}, files);
    // Listing bucket1 folds the "outside/..." blobs into one folder entry.
    EXPECT_EQ(keys(files), (QStringList{QStringLiteral("outside"), QStringLiteral("outside2.qyf")}));
    populator->SetPath(QStringLiteral("bucket1"), QStringLiteral("outside"), files);
    EXPECT_EQ(keys(files), (QStringList{QStringLiteral("deep"), QStringLiteral("their file.qyf")}));
    // "deep" exists only as the prefix of outside/deep/x.qyf, yet it lists as a folder.
    EXPECT_EQ(files.value(QStringLiteral("deep")).FileType, cftFolder);
    EXPECT_TRUE(sink.errors().isEmpty()) << sink.all().toStdString();
}

// A service that cannot be reached: an error line, no file.
TEST(CloudBackend, RefusedConnection)
{
    // freePort gives a port no emulator is listening on, so every request is refused.
    qputenv("ORLIX_S3_ENDPOINT", QStringLiteral("http://127.0.0.1:%1").arg(CloudEmulators::freePort()).toUtf8());
    TCloudConnection connection(QStringLiteral("t"), QStringLiteral("a"), QStringLiteral("b"), cctAmazon);
    auto populator = GetPopulator(&connection);
    LogSink sink;
    populator->SetLogger(sink.logger);
    QTemporaryDir dir;
    TCloudFiles files;
    populator->LoadRootFiles(files);
    populator->DownloadFile(TCloudFile::Create(QStringLiteral("x.qyf"), QStringLiteral("b"), {}, cftFile), dir.path());
    waitForTransfers();
    // One error for the listing of the top and one for the download.
    EXPECT_EQ(sink.errors().size(), 2);
    // The refused download leaves nothing in the target folder.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    qunsetenv("ORLIX_S3_ENDPOINT");
}

TEST(CloudModel, BlockIdsAndNestedFiles)
{
    // Block numbers as strings, encoded into the ids the Blob test reads back from the committed
    // list.
    EXPECT_EQ(DebugEncode64(QStringLiteral("000000")), QStringLiteral("C30mC30m"));
    EXPECT_EQ(DebugEncode64(QStringLiteral("000001")), QStringLiteral("C30mC30n"));
    EXPECT_EQ(DebugEncode64(QStringLiteral("000016")).size(), 8);

    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    writeFile(root + QStringLiteral("data/a.qyf"), 1);
    // A hidden file, kept by the walk, unlike the hidden folder .hid whose file is left out.
    writeFile(root + QStringLiteral("data/.b.txt"), 1);
    writeFile(root + QStringLiteral("data/sub/c.qyf"), 1);
    writeFile(root + QStringLiteral("data/.hid/d.qyf"), 1);
    QDir().mkpath(root + QStringLiteral("elsewhere"));
    writeFile(root + QStringLiteral("elsewhere/e.qyf"), 1);
    QFile::link(root + QStringLiteral("elsewhere"), root + QStringLiteral("data/link"));
    // Links to folders that hold the one walked: itself, its parent, the root.
    QFile::link(QStringLiteral("."), root + QStringLiteral("data/sub/self"));
    QFile::link(root, root + QStringLiteral("data/sub/up"));
    QFile::link(QStringLiteral("/"), root + QStringLiteral("data/sub/top"));
    QList<TLocalFile> list;
    QStringList skipped;
    // Recursive walk. The callback strips everything up to and including root from each skipped
    // line, so the lines compare as relative paths.
    GetNestedLocalFiles(TLocalFile::Create(QStringLiteral("data"), root, lftDirectory), list, true,
                        [&](const QString &line) { skipped << line.mid(line.indexOf(root) + root.size()); });
    QStringList names;
    for (const TLocalFile &f : list)
        names << f.Path.mid(root.size()) + f.Name;
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("data/.b.txt"), QStringLiteral("data/a.qyf"),
                                  QStringLiteral("data/link/e.qyf"), QStringLiteral("data/sub/c.qyf")}));
    skipped.sort();
    const QString loop = QStringLiteral(": the link leads back into a folder that holds it");
    // All three loop links are skipped, including the one to "/", whose target holds the root too.
    EXPECT_EQ(skipped, (QStringList{QStringLiteral("data/sub/self") + loop, QStringLiteral("data/sub/top") + loop,
                                    QStringLiteral("data/sub/up") + loop}));
    // Not recursive: the folders themselves, the linked one included.
    list.clear();
    // Non-recursive walk, with no callback passed for skipped entries.
    GetNestedLocalFiles(TLocalFile::Create(QStringLiteral("data"), root, lftDirectory), list, false);
    names.clear();
    for (const TLocalFile &f : list)
        if (f.FileType == lftDirectory)
            names << f.Name;
    names.sort();
    // Only the direct subfolders appear; the hidden .hid is not among them.
    EXPECT_EQ(names, (QStringList{QStringLiteral("link"), QStringLiteral("sub")}));
    // -1 marks a path that does not exist.
    EXPECT_EQ(FileSize64(root + QStringLiteral("missing")), -1);
}

// The manager's lists: a job is listed and announced once, a listener is
// called once however often it is added, and one that throws does not keep
// the next from hearing.
TEST(CloudTransferManager, ListsAndListeners)
{
    // A job whose Execute does nothing, so the manager's lists can be tested without any transfer.
    class IdleJob : public TCloudTransferJob
    {
    public:
        IdleJob() : TCloudTransferJob(tjtUPLOAD, QStringLiteral("k"), QStringLiteral("b"), QStringLiteral("/l")) {}
        void Execute() override {}
    };
    TCloudTransferManager manager;
    int heard = 0;
    // The thrower is added first. The counter must still be called after it throws.
    auto thrower = std::make_shared<std::function<void(TCloudTransferJob *)>>([](TCloudTransferJob *) { throw 1; });
    auto counter = std::make_shared<std::function<void(TCloudTransferJob *)>>([&heard](TCloudTransferJob *) { ++heard; });
    manager.AddListener(thrower);
    manager.AddListener(counter);
    // Adding the same listener twice leaves it registered once, so each event raises heard by 1.
    manager.AddListener(counter);
    IdleJob job, other;
    EXPECT_TRUE(manager.AddJob(&job));
    // A second add of the same job still returns true but neither lists nor announces it again.
    EXPECT_TRUE(manager.AddJob(&job));
    EXPECT_EQ(manager.Size(), 1);
    EXPECT_EQ(heard, 1);
    // Removing a job that was never added announces nothing.
    manager.RemoveJob(&other);
    EXPECT_EQ(heard, 1);
    manager.RemoveJob(&job);
    // The real removal is announced once, bringing heard to 2.
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(manager.Size(), 0);
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The application object must exist before any test runs its event-driven transfers.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

// The back-ends against a scripted service: broken answers, hostile keys,
// repeated tokens, bodies cut short, and the abort of a failed multipart
// upload seen by a recording proxy in front of the S3 emulator.
#include "cloud/cloudpopulator.h"
#include "cloud/tcloudtransfermanager.h"
#include "cloudemulators.h"
#include "platform/cloud/downloadtemp.h"
#include "platform/storage/storage.h"
#include "tests/support/testpump.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;
using orlix::test::waitFor;

// How often a running download's files are looked at.
constexpr std::chrono::milliseconds kPoll = 20ms;

// Gathers what a populator logs into three lists. Each append takes the mutex, so callbacks
// arriving from more than one thread cannot corrupt a list. The QMutex also makes a Collector
// impossible to copy, which keeps the lambdas' captured this pointing at the only instance.
struct Collector
{
    QMutex lock;
    QStringList errors, infos, messages;
    // The logger is built in the member initializer, so both lambdas capture this Collector before
    // any test code runs. A Collector must therefore outlive every populator that was given its
    // logger.
    std::shared_ptr<TCloudLogger> logger = std::make_shared<TCloudLogger>(
        [this](const QString &msg, TCloudLoggerType type) {
            // Every line that is not cltError goes to infos, whatever its type, so errors holds
            // exactly the lines the tests count as failures.
            QMutexLocker l(&lock);
            (type == cltError ? errors : infos).append(msg);
        },
        [this](const QString &msg) {
            // Plain messages are kept apart from the typed log lines; the upload tests compare
            // them with the short text of the failed step.
            QMutexLocker l(&lock);
            messages.append(msg);
        });
};

// Lists every file below root, hidden ones included, so that leftover dot-files of downloads show
// up. mid(root.size()) cuts exactly the root prefix: root "/tmp/x" and file "/tmp/x/a/b.qyf" give
// "/a/b.qyf". Sorting makes the result independent of the order the iterator walks the folders.
QStringList filesBelow(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(root.size());
    out.sort();
    return out;
}

// True only if the file opened and every byte was written. Empty content writes 0 of 0 bytes and
// still counts as success, which the empty Young and Old files rely on.
bool writeText(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Builds a bare ListBucketResult holding only Key elements. Keys are HTML-escaped so that
// characters such as & or < keep the XML well-formed. With keys {"x"} and token "again" the result
// is
// <ListBucketResult><Contents><Key>x</Key></Contents><IsTruncated>true</IsTruncated><NextContinuationToken>again</NextContinuationToken></ListBucketResult>.
QByteArray listing(const QStringList &keys, const QString &nextToken = {})
{
    QByteArray xml = "<ListBucketResult>";
    for (const QString &key : keys)
        xml += "<Contents><Key>" + key.toHtmlEscaped().toUtf8() + "</Key></Contents>";
    if (!nextToken.isEmpty())
        xml += "<IsTruncated>true</IsTruncated><NextContinuationToken>" + nextToken.toUtf8()
               + "</NextContinuationToken>";
    return xml + "</ListBucketResult>";
}

// Quotes text as a JSON string, escaping only double quotes and backslashes, so that XML built by
// listing can sit inside a rule's body. The key exp/back\slash.qyf comes out as
// exp/back\\slash.qyf.
QByteArray jsonString(const QByteArray &text)
{
    QByteArray out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// Each test starts the scripted service through start() and then drives the populator against it.
// wait() blocks until the queued transfers have finished, so files and log lines can be checked
// afterwards.
class FaultyService : public ::testing::Test
{
protected:
    // The endpoint variable is set before the connection and populator are made;
    // DownloadTouchesNoOtherFile likewise makes a new populator after changing the endpoint.
    bool start(const QByteArray &rules, const QString &upstream = {})
    {
        QString error;
        const QString url = services.startFake(rules, upstream, error);
        if (url.isEmpty()) {
            // gtest's ASSERT macros cannot be used in a function that returns a value. The failure
            // is therefore recorded here and false returned, and callers wrap start() in
            // ASSERT_TRUE.
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        qputenv("ORLIX_S3_ENDPOINT", url.toUtf8());
        connection = std::make_unique<TCloudConnection>(QStringLiteral("t"), QStringLiteral("S3RVER"),
                                                        QStringLiteral("S3RVER"), cctAmazon);
        populator = GetPopulator(connection.get());
        populator->SetLogger(sink.logger);
        return true;
    }
    // Blocks until the transfer manager's pool has no running job, so every DownloadFile or
    // UploadFile queued before the call has ended.
    void wait() { CloudTransferManager().pool().waitForDone(); }

    CloudEmulators services;
    Collector sink;
    std::unique_ptr<TCloudConnection> connection;
    std::shared_ptr<TCloudPopulator> populator;
    // A scratch folder for downloads. It is removed with everything written into it when the
    // fixture ends, so one test's leftovers cannot reach another.
    QTemporaryDir local;
    TCloudFiles files;
};

// Each broken answer to a listing gives one error line and lists nothing.
TEST_F(FaultyService, BrokenListingAnswers)
{
    // Each rule answers every GET of /b. In the repeated-token case this means the follow-up
    // request, sent with token "again", gets the same token back; the listing is expected to
    // report this as an error.
    const struct
    {
        const char *name;
        QByteArray rule;
        const char *expected;
    } cases[] = {
        {"service error", R"({"method":"GET","path":"/b","status":500,"body":"<Error><Code>InternalError</Code><Message>We broke</Message></Error>"})",
         "InternalError: We broke"},
        {"bad xml", R"({"method":"GET","path":"/b","body":"<ListBucketResult><Contents><Key>a</Ke"})", "unreadable answer"},
        {"not a listing", R"({"method":"GET","path":"/b","body":"<html>hello</html>"})", "unexpected answer"},
        {"cut short", R"({"method":"GET","path":"/b","body":"<ListBucketResult></ListBucketResult>","cut":10})", ""},
        {"repeated token", "{\"method\":\"GET\",\"path\":\"/b\",\"body\":" + jsonString(listing({QStringLiteral("x")}, QStringLiteral("again"))) + "}",
         "repeats a continuation token"},
    };
    // Each case gets its own CloudEmulators, so the service holds only that case's rule. The
    // service stops when fresh goes out of scope at the end of the iteration.
    for (const auto &c : cases) {
        CloudEmulators fresh;
        QString error;
        const QString url = fresh.startFake("[" + c.rule + "]", {}, error);
        ASSERT_FALSE(url.isEmpty()) << error.toStdString();
        qputenv("ORLIX_S3_ENDPOINT", url.toUtf8());
        TCloudConnection conn(QStringLiteral("t"), QStringLiteral("k"), QStringLiteral("s"), cctAmazon);
        auto pop = GetPopulator(&conn);
        Collector collected;
        pop->SetLogger(collected.logger);
        // files is checked straight after SetPath without wait(), so the listing is expected to
        // complete inside the call.
        pop->SetPath(QStringLiteral("b"), {}, files);
        EXPECT_TRUE(files.isEmpty()) << c.name;
        ASSERT_EQ(collected.errors.size(), 1) << c.name;
        // For "cut short" the expected text is empty, and QString::contains of an empty string is
        // always true. That case therefore checks only that exactly one error line appeared and
        // that nothing was listed.
        EXPECT_TRUE(collected.errors.first().contains(QLatin1String(c.expected))) << c.name << ": "
                                                                                 << collected.errors.first().toStdString();
    }
}

// Keys that cannot name a file below the chosen folder are skipped with an
// error line, folder markers silently; nothing is written outside.
TEST_F(FaultyService, HostileKeysStayInside)
{
    // Five keys are expected to be refused with an error: the climbing, doubled-slash, dot,
    // backslash and leading-slash ones. The folder marker is skipped silently, which gives the
    // count of 5 checked below.
    const QStringList keys = {QStringLiteral("exp/../../evil.qyf"), QStringLiteral("exp//twice.qyf"),
                              QStringLiteral("exp/./dot.qyf"),    QStringLiteral("exp/back\\slash.qyf"),
                              QStringLiteral("/lead.qyf"),        QStringLiteral("exp/marker/"),
                              QStringLiteral("exp/good.qyf")};
    ASSERT_TRUE(start("[{\"method\":\"GET\",\"path\":\"/b\",\"body\":" + jsonString(listing(keys)) + "},"
                      R"({"method":"GET","path":"/b/exp/good.qyf","body":"good"}])"));
    // dest is two levels deep and filesBelow scans all of local. A key that escaped its folder
    // would therefore be caught even while it stays inside the scratch folder: dest/b plus
    // exp/../../evil.qyf resolves to in/deep/evil.qyf.
    const QString dest = local.filePath(QStringLiteral("in/deep"));
    QDir().mkpath(dest);
    populator->DownloadFile(TCloudFile::Create(QStringLiteral("b"), {}, {}, cftBucket), dest);
    wait();
    // The bucket name becomes a folder under dest, so the one good key arrives at
    // /in/deep/b/exp/good.qyf.
    EXPECT_EQ(filesBelow(local.path()), QStringList{QStringLiteral("/in/deep/b/exp/good.qyf")});
    EXPECT_EQ(sink.errors.size(), 5) << sink.errors.join(QLatin1Char('\n')).toStdString();
}

// A body cut short, or an error answer, leaves the old file as it was and no
// partial file.
TEST_F(FaultyService, FailedDownloadsKeepTheOldFile)
{
    // cut.qyf's body ends after 5 of its 16 bytes; err.qyf answers 403 with an S3 error document.
    ASSERT_TRUE(start(R"([{"method":"GET","path":"/b/cut.qyf","body":"0123456789abcdef","cut":5},
                          {"method":"GET","path":"/b/err.qyf","status":403,"body":"<Error><Code>AccessDenied</Code><Message>no</Message></Error>"}])"));
    const QString dest = local.path();
    // Both targets are written first with known content, so the test can tell whether a failed
    // download touched them.
    for (const char *name : {"cut.qyf", "err.qyf"}) {
        QFile old(dest + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content");
        old.close();
        populator->DownloadFile(TCloudFile::Create(QLatin1String(name), QStringLiteral("b"), {}, cftFile), dest);
    }
    wait();
    for (const char *name : {"cut.qyf", "err.qyf"}) {
        QFile old(dest + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("old content")) << name;
    }
    // Only the two original files may remain: no partial file and no hidden download file.
    EXPECT_EQ(filesBelow(dest), (QStringList{QStringLiteral("/cut.qyf"), QStringLiteral("/err.qyf")}));
    // One error line for each of the two failed downloads.
    EXPECT_EQ(sink.errors.size(), 2);
}

// The "<missing>" marker differs from every content the tests expect, an empty one included, and
// it shows up in a failure message.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A download writes only a file of its own beside the target: a file or a
// symbolic link named like "<target>.part" stays as it was, whether the
// download succeeds or never connects; the new file has the mode of any new file.
TEST_F(FaultyService, DownloadTouchesNoOtherFile)
{
    ASSERT_TRUE(start(R"([{"method":"GET","path":"/b/obj.qyf","body":"the object"}])"));
    // The port comes from freePort and no service is started on it, so a download pointed there is
    // expected to fail with a refused connection.
    const QString refused = QStringLiteral("http://127.0.0.1:%1").arg(CloudEmulators::freePort());
    // With umask 027 a new file gets 0666 & ~027 = 0640: read and write for the owner, read for
    // the group, nothing for others. This is the permission set checked for the downloaded file.
    const mode_t oldMask = ::umask(027);
    const struct
    {
        const char *name;
        bool link;       // "obj.qyf.part" is a link to victim.txt, else a file
        bool connects;   // the service answers
    } cases[] = {
        {"existing part file", false, true},
        {"part name is a link", true, true},
        {"refused connection", false, false},
        {"refused connection, link", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir scratch;
        const QString dir = scratch.path();
        ASSERT_TRUE(writeText(dir + QStringLiteral("/obj.qyf"), "the user's old file"));
        ASSERT_TRUE(writeText(dir + QStringLiteral("/victim.txt"), "the user's other file"));
        if (c.link)
            ASSERT_TRUE(QFile::link(dir + QStringLiteral("/victim.txt"), dir + QStringLiteral("/obj.qyf.part")));
        else
            ASSERT_TRUE(writeText(dir + QStringLiteral("/obj.qyf.part"), "the user's own .part file"));
        // The endpoint is switched to the refused port and never switched back. The cases are
        // therefore ordered so that both connecting cases run before the refused ones.
        if (!c.connects) {
            qputenv("ORLIX_S3_ENDPOINT", refused.toUtf8());
            populator = GetPopulator(connection.get());
            populator->SetLogger(sink.logger);
        }
        // Cleared per case, so each case counts only its own error lines.
        sink.errors.clear();
        populator->DownloadFile(TCloudFile::Create(QStringLiteral("obj.qyf"), QStringLiteral("b"), {}, cftFile), dir);
        wait();
        EXPECT_EQ(contentOf(dir + QStringLiteral("/obj.qyf")),
                  c.connects ? QByteArray("the object") : QByteArray("the user's old file"));
        EXPECT_EQ(sink.errors.size(), c.connects ? 0 : 1) << sink.errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(contentOf(dir + QStringLiteral("/victim.txt")), QByteArray("the user's other file"));
        // isSymLink looks at the link itself. The link's content is not read through it, because
        // that would read victim.txt, which is checked separately.
        const QFileInfo part(dir + QStringLiteral("/obj.qyf.part"));
        EXPECT_EQ(part.isSymLink(), c.link);
        if (!c.link) {
            EXPECT_EQ(contentOf(part.filePath()), QByteArray("the user's own .part file"));
        }
        // The name obj.qyf.part appears whether it is a file or a link, and nothing else may have
        // been left beside the target.
        EXPECT_EQ(filesBelow(dir), (QStringList{QStringLiteral("/obj.qyf"), QStringLiteral("/obj.qyf.part"),
                                                QStringLiteral("/victim.txt")}));
        if (c.connects) {
            EXPECT_EQ(QFileInfo(dir + QStringLiteral("/obj.qyf")).permissions(),
                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
        }
    }
    ::umask(oldMask);
}

// The hidden files of downloads killed outright (their lock is free) go at the
// next download into that folder; anything else stays: a download in progress
// elsewhere, names not exactly ours, links, another user's file, and an empty
// one so young that its download may not have locked it yet.
TEST_F(FaultyService, KilledDownloadsLeaveNothingForLong)
{
    ASSERT_TRUE(start(R"([{"method":"GET","path":"/b/obj.qyf","body":"the object"}])"));
    QTemporaryDir scratch;
    const QString dir = scratch.path();
    // Builds the full path of a name inside the scratch folder.
    const auto at = [&](const char *name) { return dir + QLatin1Char('/') + QLatin1String(name); };
    ASSERT_TRUE(writeText(at("victim.txt"), "the user's other file"));
    enum Kind { Killed, Live, Link, Young, Old, OtherUser };
    // Names with 15 hex digits, upper case or a trailing ~ are expected to stay because they do
    // not match the exact hidden-file pattern. Of the matching names, only the unlocked file with
    // content (Killed) and the empty hour-old one (Old) are expected to go.
    const struct
    {
        const char *name;
        Kind kind;
        bool stays;
    } cases[] = {
        {".orlix-download-0123456789abcdef.part", Killed, false},
        {".orlix-download-2222222222222222.part", Old, false},
        {".orlix-download-1111111111111111.part", Live, true},
        {".orlix-download-0123456789abcde.part", Killed, true},
        {".orlix-download-0123456789ABCDEF.part", Killed, true},
        {".orlix-download-0123456789abcdef.part~", Killed, true},
        {".orlix-download-fedcba9876543210.part", Link, true},
        {".orlix-download-3333333333333333.part", Young, true},
        {".orlix-download-4444444444444444.part", OtherUser, true},
    };
    // Descriptors holding flock locks. They stay open until the end of the test, so the Live file
    // remains locked during the download.
    std::vector<int> held;
    QStringList expected{QStringLiteral("/obj.qyf"), QStringLiteral("/victim.txt")};
    for (const auto &c : cases) {
        const QString path = at(c.name);
        if (c.kind == Link) {
            ASSERT_TRUE(QFile::link(at("victim.txt"), path));
        } else {
            // Young and Old are written empty; an empty file is the case where age decides whether
            // it is removed.
            ASSERT_TRUE(writeText(path, c.kind == Young || c.kind == Old ? QByteArray() : "half an object"));
        }
        if (c.kind == Old) {
            // Qt sets file times only on an open file, so the file is opened again to move its
            // modification time one hour back.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        if (c.kind == Live) {
            // flock locks the open file regardless of the mode it was opened in, so a read-only
            // descriptor is enough. LOCK_NB makes the assert fail instead of hanging if the lock
            // is already held.
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
            held.push_back(fd);
        }
        // Unless running as root and the chown succeeds, the file is unlinked. It then neither
        // counts as expected nor stands in as another user's file.
        if (c.kind == OtherUser) {
            // Only the superuser can give a file away; another user's file then stays.
            if (::geteuid() != 0 || ::chown(QFile::encodeName(path).constData(), 65534, 65534) != 0)
                ::unlink(QFile::encodeName(path).constData());
        }
        // The existence check drops an OtherUser file that was unlinked above; isSymLink keeps
        // link entries counted as well.
        if (c.stays && (QFileInfo::exists(path) || QFileInfo(path).isSymLink()))
            expected << QLatin1Char('/') + QLatin1String(c.name);
    }
    expected.sort();
    populator->DownloadFile(TCloudFile::Create(QStringLiteral("obj.qyf"), QStringLiteral("b"), {}, cftFile), dir);
    wait();
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(contentOf(at("obj.qyf")), QByteArray("the object"));
    EXPECT_EQ(contentOf(at("victim.txt")), QByteArray("the user's other file"));
    // Both lists are joined into strings so that a mismatch prints them side by side.
    EXPECT_EQ(filesBelow(dir).join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString());
    for (const int fd : held)
        ::close(fd);
}

// A bucket's download cleans each local folder it writes into once, however
// many objects go there: a scan of a large folder for each object would grow
// with the square of its size.
TEST_F(FaultyService, BatchCleansEachFolderOnce)
{
    // Three objects sit in exp and two in exp/sub, so two local folders receive several files
    // each.
    const QStringList keys = {QStringLiteral("exp/a.qyf"), QStringLiteral("exp/b.qyf"),
                              QStringLiteral("exp/c.qyf"), QStringLiteral("exp/sub/d.qyf"),
                              QStringLiteral("exp/sub/e.qyf")};
    // One listing rule plus one rule per key whose body is the key itself. Each local file's
    // content therefore shows which object it came from.
    QByteArray rules =
        "[{\"method\":\"GET\",\"path\":\"/b\",\"body\":" + jsonString(listing(keys)) + "}";
    for (const QString &key : keys)
        rules += R"(,{"method":"GET","path":"/b/)" + key.toUtf8() + R"(","body":")" + key.toUtf8() +
                 "\"}";
    ASSERT_TRUE(start(rules + "]"));
    QMutex lock;
    QMap<QString, int> scans;
    // Counts the cleaning scans per folder, keyed by the folder's path relative to local. The map
    // is locked in case the hook runs on transfer threads.
    orlix::cloud::DownloadTemp::setCleanUpHook([&](const QString &folder) {
        QMutexLocker l(&lock);
        ++scans[QDir(folder).absolutePath().mid(local.path().size())];
    });
    populator->DownloadFile(TCloudFile::Create(QStringLiteral("b"), {}, {}, cftBucket),
                            local.path());
    wait();
    // The hook captures lock and scans by reference, so it is cleared before they go out of scope
    // and before any later test could run it.
    orlix::cloud::DownloadTemp::setCleanUpHook({});
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join(QLatin1Char('\n')).toStdString();
    QStringList expected;
    for (const QString &key : keys) {
        expected << QStringLiteral("/b/") + key;
        EXPECT_EQ(contentOf(local.path() + QStringLiteral("/b/") + key), key.toUtf8());
    }
    EXPECT_EQ(filesBelow(local.path()), expected);
    // Each folder that receives files is scanned once; /b itself gets no object directly and so is
    // not expected in the map.
    const QMap<QString, int> once{{QStringLiteral("/b/exp"), 1}, {QStringLiteral("/b/exp/sub"), 1}};
    EXPECT_EQ(scans, once);
}

// A download in progress keeps its hidden file locked: a second download into
// the same folder leaves it alone.
TEST_F(FaultyService, RunningDownloadKeepsItsFileFromAnother)
{
    // A 100000-byte body with a stall at 50000, so the first download stays half-done while the
    // second one runs.
    const QByteArray body(100000, 'n');
    ASSERT_TRUE(start(R"([{"method":"GET","path":"/b/big.qyf","stall":50000,"body":")" + body + R"("},
                          {"method":"GET","path":"/b/obj.qyf","body":"the object"}])"));
    const QString dest = local.path();
    populator->DownloadFile(TCloudFile::Create(QStringLiteral("big.qyf"), QStringLiteral("b"), {}, cftFile), dest);
    // Returns the hidden download file only when exactly one exists. Otherwise it returns an empty
    // QFileInfo, whose size of 0 keeps waitFor polling.
    const auto partial = [&] {
        const QFileInfoList found = QDir(dest).entryInfoList({QStringLiteral(".orlix-download-*")}, QDir::Files | QDir::Hidden);
        return found.size() == 1 ? found.first() : QFileInfo();
    };
    // The result of waitFor is not checked; on a timeout the ASSERT_EQ below fails instead.
    waitFor([&] { return partial().size() >= 50000; }, 20s, kPoll);
    const QFileInfo first = partial();
    ASSERT_EQ(first.size(), 50000);
    const QString second = dest + QStringLiteral("/obj.qyf");
    populator->DownloadFile(TCloudFile::Create(QStringLiteral("obj.qyf"), QStringLiteral("b"), {}, cftFile), dest);
    waitFor([&] { return QFileInfo::exists(second); }, 20s, kPoll);
    EXPECT_EQ(contentOf(second), QByteArray("the object"));
    // The second download's folder clean-up must not remove the first download's locked hidden
    // file, so the same path is still there.
    EXPECT_EQ(partial().filePath(), first.filePath());
    // Cancelling the stalled download must succeed within the given time; afterwards its hidden
    // file is expected to be gone.
    EXPECT_TRUE(CloudTransferManager().CancelAll(5000, orlix::test::ServeQueue));
    wait();
    EXPECT_EQ(filesBelow(dest), QStringList{QStringLiteral("/obj.qyf")});
}

// A target that an open document reads, whatever its share mode, is refused
// with the share violation and stays as it was; once the document has closed,
// the same download replaces it.
TEST_F(FaultyService, DownloadOntoAnOpenDocumentIsRefused)
{
    // A compound document is made at the target and closed again. before then holds its exact
    // bytes, so any later change to the file is detected.
    ASSERT_TRUE(start(R"([{"method":"GET","path":"/b/doc.qyf","body":"the object"}])"));
    const QString target = local.filePath(QStringLiteral("doc.qyf"));
    const std::u16string name = target.toStdU16String();
    std::shared_ptr<IStorage> made;
    ASSERT_EQ(StgCreateDocfile(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, made), S_OK);
    made.reset();
    const QByteArray before = contentOf(target);
    const struct
    {
        const char *name;
        std::uint32_t mode;
    } cases[] = {
        {"read-write, exclusive", STGM_READWRITE | STGM_SHARE_EXCLUSIVE},
        {"read-only, exclusive", STGM_READ | STGM_SHARE_EXCLUSIVE},
        {"read-only, deny none", STGM_READ | STGM_SHARE_DENY_NONE},
    };
    // document goes out of scope at the end of each iteration, closing the storage. Each case
    // opens it anew, and after the loop no document is open.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<IStorage> document;
        ASSERT_EQ(StgOpenStorage(name, nullptr, c.mode, nullptr, 0, document), S_OK);
        sink.errors.clear();
        populator->DownloadFile(TCloudFile::Create(QStringLiteral("doc.qyf"), QStringLiteral("b"), {}, cftFile),
                                local.path());
        wait();
        // The download is expected to report one error, ending in the share-violation text, and to
        // leave the document and the folder as they were.
        ASSERT_EQ(sink.errors.size(), 1);
        EXPECT_TRUE(sink.errors.first().endsWith(QLatin1String("Share violation error.")))
            << sink.errors.first().toStdString();
        EXPECT_EQ(contentOf(target), before);
        EXPECT_EQ(filesBelow(local.path()), QStringList{QStringLiteral("/doc.qyf")});
    }
    // With the document closed, the same download must now replace the file.
    sink.errors.clear();
    populator->DownloadFile(TCloudFile::Create(QStringLiteral("doc.qyf"), QStringLiteral("b"), {}, cftFile),
                            local.path());
    wait();
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(contentOf(target), QByteArray("the object"));
}

// A download cancelled half-way (the program closing) leaves the old file as
// it was and no partial file.
TEST_F(FaultyService, CancelledDownloadKeepsTheOldFile)
{
    // The stall holds the transfer after 50000 bytes, giving the test a fixed moment to cancel it.
    const QByteArray body(100000, 'n');
    ASSERT_TRUE(start(R"([{"method":"GET","path":"/b/big.qyf","stall":50000,"body":")" + body + "\"}]"));
    const QString dest = local.path();
    QFile old(dest + QStringLiteral("/big.qyf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old content");
    old.close();
    populator->DownloadFile(TCloudFile::Create(QStringLiteral("big.qyf"), QStringLiteral("b"), {}, cftFile), dest);
    // Half of the object has arrived in the download's own hidden file.
    const auto partialSize = [&] {
        for (const QFileInfo &info : QDir(dest).entryInfoList(QDir::Files | QDir::Hidden))
            if (info.fileName() != QLatin1String("big.qyf"))
                return info.size();
        return qint64(-1);
    };
    waitFor([&] { return partialSize() >= 50000; }, 20s, kPoll);
    ASSERT_EQ(partialSize(), 50000);
    // CancelAll is expected to succeed within 5000 while the body is stalled; the old file and no
    // partial file must remain.
    EXPECT_TRUE(CloudTransferManager().CancelAll(5000, orlix::test::ServeQueue));
    wait();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old content"));
    EXPECT_EQ(filesBelow(dest), QStringList{QStringLiteral("/big.qyf")});
}

// A part that fails ends the multipart upload with an abort, which the
// recording proxy in front of the emulator sees; the user hears of the part.
TEST_F(FaultyService, FailedPartAbortsTheUpload)
{
    // A real S3 emulator sits behind the scripted service. Every request that matches no rule is
    // forwarded to it, so only the upload of part 2 fails.
    CloudEmulators upstream;
    const QString error = upstream.startS3();
    if (!error.isEmpty())
        GTEST_SKIP() << "emulator cannot start: " << error.toStdString();
    ASSERT_TRUE(start(R"([{"method":"PUT","query":"partNumber=2","status":500,"body":"<Error><Code>SlowDown</Code><Message>later</Message></Error>"}])",
                      upstream.s3Url()));
    ASSERT_TRUE(populator->CreateContainer(QStringLiteral("bkt"))) << sink.errors.join(QLatin1Char('\n')).toStdString();
    const QString dir = local.path() + QLatin1Char('/');
    {
        QFile big(dir + QStringLiteral("over.bin"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // Sizing the file with resize alone is enough; the upload is expected to go in parts, as
        // the message naming part 2 shows.
        ASSERT_TRUE(big.resize(67108865));
    }
    populator->SetPath(QStringLiteral("bkt"), {}, files);
    populator->UploadFile(TLocalFile::Create(QStringLiteral("over.bin"), dir, lftFile), {});
    wait();
    // fakeLog lines begin with the method and the path with its query, which the patterns below
    // match: exactly one abort (DELETE with uploadId) and no completion (POST).
    const QStringList log = services.fakeLog();
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^DELETE /bkt/over.bin\\?uploadId="))).size(), 1)
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^POST /bkt/over.bin\\?uploadId="))).size(), 0);
    EXPECT_EQ(sink.messages, QStringList{QStringLiteral("Failed UploadPart at i = 2")});
    // The log gets one line with the service's code and message, no headers
    // (and one for the abort, which the S3 emulator does not know).
    sink.errors.removeIf([](const QString &line) { return line.startsWith(QLatin1String("Could not abort the upload of ")); });
    EXPECT_EQ(sink.errors, QStringList{QStringLiteral("Failed UploadPart at i = 2 of over.bin: SlowDown: later")})
        << sink.errors.join(QLatin1Char('\n')).toStdString();
    // Listing the bucket again must show nothing: no object was left behind by the failed upload.
    populator->GetCurrentFiles(files);
    EXPECT_TRUE(files.isEmpty());
}

// A block the Blob service refuses ends the upload without a block list,
// with one log line naming the service's code and message.
TEST_F(FaultyService, FailedBlockCommitsNoList)
{
    // Same scheme as the S3 test: the scripted service fails one Put Block and forwards every
    // other request to the Blob emulator.
    CloudEmulators upstream;
    const QString error = upstream.startAzure();
    if (!error.isEmpty())
        GTEST_SKIP() << "emulator cannot start: " << error.toStdString();
    QString failure;
    const QString proxy = services.startFake(
        R"([{"method":"PUT","query":"blockid=C30mC30n","status":503,"body":"<Error><Code>ServerBusy</Code><Message>later</Message></Error>"}])",
        upstream.azureUrl(), failure);
    ASSERT_FALSE(proxy.isEmpty()) << failure.toStdString();
    // The account name is appended to the proxy's URL, as the Blob endpoint is given with the
    // account in its path.
    qputenv("ORLIX_AZURE_BLOB_ENDPOINT", (proxy + QStringLiteral("/") + QLatin1String(CloudEmulators::kAzureAccount)).toUtf8());
    TCloudConnection conn(QStringLiteral("t"), QLatin1String(CloudEmulators::kAzureAccount),
                          QLatin1String(CloudEmulators::kAzureKey), cctAzure);
    auto azure = GetPopulator(&conn);
    azure->SetLogger(sink.logger);
    ASSERT_TRUE(azure->CreateContainer(QStringLiteral("ctr"))) << sink.errors.join(QLatin1Char('\n')).toStdString();
    const QString dir = local.path() + QLatin1Char('/');
    {
        QFile big(dir + QStringLiteral("over.bin"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(67108865));
    }
    azure->SetPath(QStringLiteral("ctr"), {}, files);
    azure->UploadFile(TLocalFile::Create(QStringLiteral("over.bin"), dir, lftFile), {});
    wait();
    const QStringList log = services.fakeLog();
    // No request carrying comp=blocklist may reach the service once a block has failed.
    EXPECT_EQ(log.filter(QStringLiteral("comp=blocklist")).size(), 0) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(sink.messages, QStringList{QStringLiteral("Put Block failed at i = 2")});
    EXPECT_EQ(sink.errors, QStringList{QStringLiteral("Put Block failed at i = 2 of over.bin: ServerBusy: later")})
        << sink.errors.join(QLatin1Char('\n')).toStdString();
    azure->GetCurrentFiles(files);
    EXPECT_TRUE(files.isEmpty());
    // Cleared so that later tests made in this process do not point at this proxy.
    qunsetenv("ORLIX_AZURE_BLOB_ENDPOINT");
}

// Requests are signed for us-east-1 until an answer names the bucket's region;
// then the request is made again, signed for that region.
TEST_F(FaultyService, SignsForTheRegionTheAnswerNames)
{
    // The first rule answers only once, with a 301 naming eu-west-1; the retry then gets the
    // listing from the second rule.
    ASSERT_TRUE(start(R"([{"method":"GET","path":"/eu","once":true,"status":301,"headers":{"x-amz-bucket-region":"eu-west-1"},
                           "body":"<Error><Code>PermanentRedirect</Code><Message>elsewhere</Message></Error>"},
                          {"method":"GET","path":"/eu","body":"<ListBucketResult><Contents><Key>x.qyf</Key></Contents></ListBucketResult>"}])"));
    populator->SetPath(QStringLiteral("eu"), {}, files);
    EXPECT_EQ(files.keys(), QStringList{QStringLiteral("x.qyf")});
    EXPECT_TRUE(sink.errors.isEmpty());
    const QStringList log = services.fakeLog();
    // Exactly two requests: the first signed for us-east-1, the retry for the region named in the
    // answer.
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].endsWith(QStringLiteral(" region=us-east-1"))) << log[0].toStdString();
    EXPECT_TRUE(log[1].endsWith(QStringLiteral(" region=eu-west-1"))) << log[1].toStdString();
}

// The key fails Base64 decoding, so listing the roots is expected to give exactly this one error
// line.
TEST(AzureAccount, KeyThatIsNotBase64)
{
    qputenv("ORLIX_AZURE_BLOB_ENDPOINT", "http://127.0.0.1:9/acct");
    TCloudConnection conn(QStringLiteral("t"), QStringLiteral("acct"), QStringLiteral("not*base64"), cctAzure);
    auto pop = GetPopulator(&conn);
    Collector collected;
    pop->SetLogger(collected.logger);
    TCloudFiles files;
    pop->LoadRootFiles(files);
    EXPECT_EQ(collected.errors, QStringList{QStringLiteral("The account key is not valid Base64.")});
    qunsetenv("ORLIX_AZURE_BLOB_ENDPOINT");
}

} // namespace

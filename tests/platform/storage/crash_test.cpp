// A writer that dies at any moment leaves the file as it was at its last completed commit
// or as the commit it was making: cut at every write of a commit by the test hook, and
// killed with SIGKILL at random moments. python3-olefile checks every result.

#include "storagetestutil.h"
#include "testsupport.h"

#include "platform/storage/compoundfile.h"
#include "platform/storage/storage_p.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace orlix::test;

namespace {

// Every stream of each file as olefile reads it, one JSON line per file ("null" when olefile
// refuses the file).
const char *kOleDumpMany = R"(
import hashlib, json, sys, olefile
for name in sys.argv[1:]:
    try:
        o = olefile.OleFileIO(name, raise_defects=olefile.DEFECT_INCORRECT)
        out = {}
        for path in o.listdir(streams=True, storages=False):
            out['/'.join(path)] = hashlib.sha1(o.openstream(path).read()).hexdigest()
        o.close()
        print(json.dumps(out))
    except Exception as e:
        print('null')
)";

using Model = std::map<QString, std::vector<std::uint8_t>>;

QString sha1(const std::vector<std::uint8_t> &bytes)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                 QCryptographicHash::Sha1)
            .toHex());
}

QJsonObject digest(const Model &model)
{
    QJsonObject o;
    for (const auto &[path, bytes] : model)
        o.insert(path, sha1(bytes));
    return o;
}

constexpr int kEpisodes = 3;
constexpr int kStreamsPerEpisode = 200;

QString episodeName(int e)
{
    return QStringLiteral("Episode %1").arg(e + 1);
}

// About 600 streams on both sides of the mini-stream cutoff, and a growing log.
void writeInitial(IStorage &root, Model &model)
{
    for (int e = 0; e < kEpisodes; ++e) {
        std::shared_ptr<IStorage> episode;
        ASSERT_EQ(root.CreateStorage(u16(episodeName(e)), kCreate, episode), S_OK);
        for (int i = 0; i < kStreamsPerEpisode; ++i) {
            const QString name = QStringLiteral("s%1").arg(i);
            const auto bytes =
                pattern(std::size_t(50 + (i * 397) % 9000), std::uint32_t(e * 1000 + i));
            ASSERT_EQ(writeWhole(*episode, u16(name), bytes), S_OK);
            model[episodeName(e) + "/" + name] = bytes;
        }
    }
    const auto log = pattern(100000, 77);
    ASSERT_EQ(writeWhole(root, u"log", log), S_OK);
    model["log"] = log;
    ASSERT_EQ(root.Commit(STGC_DEFAULT), S_OK);
}

// Commit number k: a stream replaced (crossing the cutoff now and then), one added, an
// older one removed, the log appended to; then the commit.
HRESULT applyStep(IStorage &root, Model &model, int k)
{
    std::shared_ptr<IStorage> episode;
    const QString ep = episodeName(k % kEpisodes);
    HRESULT hr = root.OpenStorage(u16(ep), kReadWrite, episode);
    if (FAILED(hr))
        return hr;
    const QString replaced = QStringLiteral("s%1").arg((k * 7) % kStreamsPerEpisode);
    const auto bytes = pattern(std::size_t(100 + (k * 997) % 9000), std::uint32_t(50000 + k));
    std::shared_ptr<IStream> s;
    if (FAILED(hr = episode->CreateStream(u16(replaced), kCreate, s)))
        return hr;
    std::size_t done = 0;
    if (FAILED(hr = s->WriteAt(0, bytes.data(), bytes.size(), &done)))
        return hr;
    // Released, not committed: the step commits once, at its end.
    s.reset();
    model[ep + "/" + replaced] = bytes;

    const QString added = QStringLiteral("n%1").arg(k);
    const auto addedBytes = pattern(5000, std::uint32_t(90000 + k));
    if (FAILED(hr = writeWhole(*episode, u16(added), addedBytes)))
        return hr;
    model[ep + "/" + added] = addedBytes;
    if (k > 3) {
        const QString gone = episodeName((k - 3) % kEpisodes) + "/n" + QString::number(k - 3);
        std::shared_ptr<IStorage> other;
        if (FAILED(
                hr = root.OpenStorage(u16(episodeName((k - 3) % kEpisodes)), kReadWrite, other)) ||
            (FAILED(hr = other->DestroyElement(u16(QStringLiteral("n%1").arg(k - 3)))) &&
             hr != STG_E_FILENOTFOUND))
            return hr;
        model.erase(gone);
    }
    std::shared_ptr<IStream> log;
    if (FAILED(hr = root.OpenStream(u"log", kReadWrite, log)))
        return hr;
    auto &logBytes = model["log"];
    const auto more = pattern(20000, std::uint32_t(k));
    if (FAILED(hr = log->WriteAt(logBytes.size(), more.data(), more.size(), &done)))
        return hr;
    log.reset();
    logBytes.insert(logBytes.end(), more.begin(), more.end());
    return root.Commit(STGC_DEFAULT);
}

std::shared_ptr<IStorage> create(const QString &path)
{
    std::shared_ptr<IStorage> root;
    EXPECT_EQ(StgCreateDocfile(u16(path), kCreate, 0, root), S_OK);
    return root;
}

std::shared_ptr<IStorage> openForWriting(const QString &path)
{
    std::shared_ptr<IStorage> root;
    StgOpenStorage(u16(path), nullptr, kReadWrite, nullptr, 0, root);
    return root;
}

std::vector<QJsonObject> dumpAll(const QStringList &paths)
{
    const ProcessResult r = runPython(kOleDumpMany, paths);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    std::vector<QJsonObject> out;
    for (const QByteArray &line : r.out.split('\n'))
        if (!line.isEmpty())
            out.push_back(QJsonDocument::fromJson(line).object());
    EXPECT_EQ(out.size(), std::size_t(paths.size()));
    out.resize(std::size_t(paths.size()));
    return out;
}

bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

// The hook stops the writer right after its n-th write, for every n of a commit, in a child
// process; each cut file must be the state before the commit or after it.
TEST(CrashConsistency, CutAtEveryWriteOfACommit)
{
    ScratchDir dir;
    const QString base = dir.file("base.cfb");
    std::vector<Model> states(1);
    {
        auto root = create(base);
        writeInitial(*root, states[0]);
    }
    constexpr int kCommits = 3;
    {
        // The expected states, made by a writer that is not cut.
        const QString full = dir.file("full.cfb");
        ASSERT_TRUE(copyFile(base, full));
        auto root = openForWriting(full);
        ASSERT_TRUE(root);
        for (int k = 1; k <= kCommits; ++k) {
            states.push_back(states.back());
            ASSERT_EQ(applyStep(*root, states.back(), k), S_OK);
        }
    }

    int runs = 0, losses = 0, oldStates = 0, newStates = 0;
    for (int k = 1; k <= kCommits; ++k) {
        // The file as it stands before commit k.
        const QString before = dir.file(QStringLiteral("before%1.cfb").arg(k));
        ASSERT_TRUE(copyFile(base, before));
        {
            auto root = openForWriting(before);
            ASSERT_TRUE(root);
            Model scratch = states[0];
            for (int j = 1; j < k; ++j)
                ASSERT_EQ(applyStep(*root, scratch, j), S_OK);
        }
        QStringList cuts;
        for (std::uint64_t n = 1;; ++n) {
            const QString cut = dir.file(QStringLiteral("cut%1_%2.cfb").arg(k).arg(n));
            ASSERT_TRUE(copyFile(before, cut));
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                auto root = openForWriting(cut);
                Model scratch = states[std::size_t(k - 1)];
                orlix::storage::killAtWriteForTesting(n);
                const HRESULT hr = root ? applyStep(*root, scratch, k) : E_FAIL;
                root.reset();
                orlix::storage::killAtWriteForTesting(0);
                _exit(SUCCEEDED(hr) ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            if (WIFEXITED(status)) {
                // The commit got past its last write: every cut is behind us.
                ASSERT_EQ(WEXITSTATUS(status), 0);
                QFile::remove(cut);
                break;
            }
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            cuts << cut;
            ASSERT_LT(n, 10000u);
        }
        const QJsonObject oldDigest = digest(states[std::size_t(k - 1)]);
        const QJsonObject newDigest = digest(states[std::size_t(k)]);
        const auto dumps = dumpAll(cuts);
        for (qsizetype i = 0; i < cuts.size(); ++i) {
            ++runs;
            const bool isOld = dumps[std::size_t(i)] == oldDigest;
            const bool isNew = dumps[std::size_t(i)] == newDigest;
            oldStates += isOld;
            newStates += isNew;
            if (!isOld && !isNew) {
                ++losses;
                ADD_FAILURE() << "commit " << k << " cut after write " << (i + 1)
                              << " left neither state";
            }
            // Our reader sees the same, and the file takes the next commit.
            auto root = openForWriting(cuts[i]);
            ASSERT_TRUE(root) << cuts[i].toStdString();
            Model scratch = isNew ? states[std::size_t(k)] : states[std::size_t(k - 1)];
            for (const auto &[path, bytes] : scratch) {
                std::shared_ptr<IStorage> parent = root;
                QString name = path;
                if (path.contains('/')) {
                    ASSERT_EQ(root->OpenStorage(u16(path.section('/', 0, 0)), kReadOnly, parent),
                              S_OK);
                    name = path.section('/', 1);
                }
                ASSERT_EQ(readWhole(*parent, u16(name)), bytes) << path.toStdString();
            }
            EXPECT_EQ(applyStep(*root, scratch, k + 10), S_OK);
            QFile::remove(cuts[i]);
        }
    }
    std::printf("cut at every write: %d runs over %d commits, %d old state, %d new state, "
                "losses: %d\n",
                runs, kCommits, oldStates, newStates, losses);
    EXPECT_GT(runs, 3 * 10);
    EXPECT_GT(newStates, 0);
    EXPECT_EQ(losses, 0);
}

// A writer commits again and again and is killed with SIGKILL at a random moment; the file
// holds the last commit it reported, or the one it was making.
TEST(CrashConsistency, KilledWriterLosesNoCommit)
{
    ScratchDir dir;
    const QString base = dir.file("base.cfb");
    std::vector<Model> states(1);
    {
        auto root = create(base);
        writeInitial(*root, states[0]);
    }
    constexpr int kRuns = 40;
    std::mt19937 random(17);
    QStringList results;
    std::vector<int> reported;
    for (int run = 0; run < kRuns; ++run) {
        const QString path = dir.file(QStringLiteral("run%1.cfb").arg(run));
        ASSERT_TRUE(copyFile(base, path));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            auto root = openForWriting(path);
            Model scratch = states[0];
            for (int k = 1; root; ++k) {
                if (FAILED(applyStep(*root, scratch, k)))
                    _exit(1);
                // Reported only once the commit has returned.
                if (::write(fds[1], &k, sizeof k) != sizeof k)
                    _exit(1);
            }
            _exit(1);
        }
        ::close(fds[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 400));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";
        int last = 0, k = 0;
        while (::read(fds[0], &k, sizeof k) == sizeof k)
            last = k;
        ::close(fds[0]);
        results << path;
        reported.push_back(last);
    }

    // The states the writers went through.
    {
        const QString full = dir.file("full.cfb");
        ASSERT_TRUE(copyFile(base, full));
        auto root = openForWriting(full);
        ASSERT_TRUE(root);
        const int most = *std::max_element(reported.begin(), reported.end()) + 1;
        for (int k = 1; k <= most; ++k) {
            states.push_back(states.back());
            ASSERT_EQ(applyStep(*root, states.back(), k), S_OK);
        }
    }
    const auto dumps = dumpAll(results);
    int losses = 0, commits = 0, inFlight = 0;
    for (int run = 0; run < kRuns; ++run) {
        const int last = reported[std::size_t(run)];
        commits += last;
        const bool atLast = dumps[std::size_t(run)] == digest(states[std::size_t(last)]);
        const bool atNext = dumps[std::size_t(run)] == digest(states[std::size_t(last + 1)]);
        inFlight += atNext;
        if (!atLast && !atNext) {
            ++losses;
            ADD_FAILURE()
                << "run " << run << " after commit " << last << " lost data: "
                << QJsonDocument(dumps[std::size_t(run)]).toJson().left(300).toStdString();
        }
    }
    std::printf("kill -9: %d runs, %d commits completed, %d files at the commit in flight, "
                "losses: %d\n",
                kRuns, commits, inFlight, losses);
    EXPECT_EQ(losses, 0);
}

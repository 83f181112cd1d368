// The replace-when-complete writer: the target changes only at commit, a locked target is
// refused, and no temporary file outlives its writer.

#include "storagetestutil.h"
#include "testsupport.h"

#include "platform/base/wholefile.h"
#include "platform/storage/replacefile.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orlix::test;
using orlix::storage::ReplaceFileWriter;

namespace {

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Runs fn in a child process as the user uid (with the group of that number);
// its exit code, 128 + the signal that killed it, or 126 when it could not
// become that user.
int runAs(uid_t uid, const std::function<int()> &fn)
{
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (uid != ::geteuid() &&
            (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(uid)) != 0 || ::setuid(uid) != 0))
            _exit(126);
        _exit(fn());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

TEST(ReplaceFileWriter, TargetChangesOnlyAtCommit)
{
    ScratchDir dir;
    const QString target = dir.file("out.bin");
    ASSERT_TRUE(writeFile(target, "old"));
    {
        ReplaceFileWriter out;
        ASSERT_EQ(out.begin(u16(target)), S_OK);
        ASSERT_EQ(out.write("new bytes", 9), S_OK);
        EXPECT_EQ(readFile(target), "old");
        EXPECT_EQ(filesIn(dir.path()).size(), 2);
        ASSERT_EQ(out.commit(), S_OK);
    }
    EXPECT_EQ(readFile(target), "new bytes");
    EXPECT_EQ(filesIn(dir.path()), QStringList{"out.bin"});

    // Abandoned (or destroyed unfinished): the target stays, the temporary file goes.
    {
        ReplaceFileWriter out;
        ASSERT_EQ(out.begin(u16(target)), S_OK);
        ASSERT_EQ(out.write("x", 1), S_OK);
    }
    EXPECT_EQ(readFile(target), "new bytes");
    EXPECT_EQ(filesIn(dir.path()), QStringList{"out.bin"});

    // A compound file written through the writer is whole at the target.
    {
        ReplaceFileWriter out;
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(out.begin(u16(target)), S_OK);
        ASSERT_EQ(out.createStorage(root), S_OK);
        ASSERT_EQ(writeWhole(*root, u"s", pattern(10000, 1)), S_OK);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        ASSERT_EQ(out.commit(), S_OK);
        // The storage goes on working on the file now at the target.
        ASSERT_EQ(writeWhole(*root, u"t", pattern(100, 2)), S_OK);
    }
    std::shared_ptr<IStorage> reopened;
    ASSERT_EQ(StgOpenStorage(u16(target), nullptr, kReadOnly, nullptr, 0, reopened), S_OK);
    EXPECT_EQ(readWhole(*reopened, u"s"), pattern(10000, 1));
    EXPECT_EQ(readWhole(*reopened, u"t"), pattern(100, 2));
}

TEST(ReplaceFileWriter, RefusesWhatItCannotReplace)
{
    ScratchDir dir;
    const QString target = dir.file("held.bin");
    ASSERT_TRUE(writeFile(target, "held"));
    // An open document holds a lock on the file it reads.
    const int reader = ::open(target.toLocal8Bit().constData(), O_RDONLY);
    ASSERT_EQ(::flock(reader, LOCK_SH), 0);
    const struct
    {
        QString path;
        HRESULT hr;
    } cases[] = {
        {target, STG_E_SHAREVIOLATION},
        {dir.file("missing/x.bin"), STG_E_PATHNOTFOUND},
        {dir.path(), STG_E_ACCESSDENIED},
        {"", STG_E_INVALIDNAME},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ReplaceFileWriter out;
        EXPECT_EQ(out.begin(u16(c.path)), c.hr);
    }
    ::close(reader);
    EXPECT_EQ(readFile(target), "held");
    EXPECT_EQ(filesIn(dir.path()), QStringList{"held.bin"});
}

TEST(ReplaceFileWriter, RemovesOnlyTheTemporariesOfDeadWriters)
{
    ScratchDir dir;
    ReplaceFileWriter live;
    ASSERT_EQ(live.begin(u16(dir.file("a.bin"))), S_OK);
    ASSERT_EQ(live.write("abc", 3), S_OK);
    // A writer killed outright leaves an unlocked temporary file behind.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ReplaceFileWriter out;
        if (FAILED(out.begin(u16(dir.file("b.bin")))) || FAILED(out.write("partial", 7)))
            _exit(1);
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(filesIn(dir.path()).size(), 2);
    // Files that are not ours stay, whatever their name looks like.
    ASSERT_TRUE(writeFile(dir.file(".orlix-save-notours"), "x"));
    EXPECT_EQ(ReplaceFileWriter::removeAbandoned(dir.path().toStdString()), 1);
    ASSERT_EQ(live.commit(), S_OK);
    EXPECT_EQ(filesIn(dir.path()), (QStringList{".orlix-save-notours", "a.bin"}));
}

// In a folder that every user may write into, a writer removes only its own user's temporary
// files of dead writers, of exactly the names it gives them: never another user's, however
// old, nor a file whose name merely looks like one.
TEST(ReplaceFileWriter, LeavesOtherUsersFilesInASharedFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can write as a second user";
    constexpr uid_t kRoot = 0, kOther = 65534;
    ScratchDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    ASSERT_EQ(::chmod(folder.constData(), 0777), 0);
    if (runAs(kOther, [&] { return ::access(folder.constData(), W_OK | X_OK) == 0 ? 0 : 1; }) != 0)
        GTEST_SKIP() << "a second user cannot reach " << folder.constData();

    // A writer killed outright: its temporary file stays, unlocked and not empty.
    const auto deadWriter = [&](uid_t uid) {
        const QStringList before = filesIn(dir.path());
        EXPECT_EQ(runAs(uid,
                        [&] {
                            ReplaceFileWriter out;
                            if (FAILED(out.begin(u16(dir.file("killed.bin")))) ||
                                FAILED(out.write("partial", 7)))
                                return 1;
                            ::kill(::getpid(), SIGKILL);
                            return 1;
                        }),
                  128 + SIGKILL);
        QStringList added = filesIn(dir.path());
        for (const QString &name : before)
            added.removeOne(name);
        EXPECT_EQ(added.size(), 1);
        return added.value(0);
    };
    const auto oldFile = [&](const char *name, uid_t uid) {
        const QString path = dir.file(name);
        ASSERT_TRUE(writeFile(path, "an hour's work"));
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid, gid_t(uid)), 0);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
    };
    const auto saveAs = [&](uid_t uid, const char *name) {
        return runAs(uid, [&] {
            ReplaceFileWriter out;
            return SUCCEEDED(out.begin(u16(dir.file(name)))) && SUCCEEDED(out.write("saved", 5)) &&
                           SUCCEEDED(out.commit())
                       ? 0
                       : 1;
        });
    };

    const QString theirsKilled = deadWriter(kOther);
    const QString oursKilled = deadWriter(kRoot);
    oldFile(".orlix-save-thesis.tmp", kOther);
    oldFile(".orlix-save-draft.tmp", kRoot);
    oldFile(".orlix-save-0123456789abcdef.tmp", kOther);
    oldFile(".orlix-save-0123456789ABCDEF.tmp", kRoot);

    // Each user's Save As takes only that user's dead writer's file.
    ASSERT_EQ(saveAs(kRoot, "ours.bin"), 0);
    const QString oursKilledLater = deadWriter(kRoot);
    ASSERT_EQ(saveAs(kOther, "theirs.bin"), 0);
    QStringList expected{".orlix-save-0123456789ABCDEF.tmp",
                         ".orlix-save-draft.tmp",
                         ".orlix-save-thesis.tmp",
                         oursKilledLater,
                         "ours.bin",
                         "theirs.bin"};
    expected.sort();
    EXPECT_EQ(filesIn(dir.path()), expected);
    EXPECT_FALSE(expected.contains(theirsKilled));
    EXPECT_FALSE(expected.contains(oursKilled));
    EXPECT_EQ(readFile(dir.file(".orlix-save-thesis.tmp")), "an hour's work");
}

// The one-call writer of a whole file on a small disk: the old bytes or all the new ones.
TEST(ReplaceWholeFile, SmallDiskKeepsTheOldFileOrWritesAllTheNewOne)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.error().toStdString() << ")";
    const auto save = [](const QString &path, QString *message) {
        const QByteArray bytes = QByteArray(100000, 'n');
        const int err = orlix::writeWholeFile(QFile::encodeName(path).toStdString(),
                                              bytes.constData(), bytes.size());
        *message = QString::fromLocal8Bit(std::strerror(err));
        return err == 0;
    };
    runSaveTable(disk, "whole.bin", QByteArray(3452, 'o'), QByteArray(100000, 'n'), save,
                 [](const SaveOutcome &out) {
                     if (!out.reported) {
                         EXPECT_EQ(out.message, QString::fromLocal8Bit(std::strerror(ENOSPC)));
                     }
                 });
}

TEST(ReplaceWholeFile, KeepsLinksAndPermissions)
{
    ScratchDir dir;
    const std::string target = QFile::encodeName(dir.file("real.list")).toStdString();
    ASSERT_TRUE(writeFile(dir.file("real.list"), "old"));
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(QFile::link(dir.file("real.list"), dir.file("link.list")));
    const std::string link = QFile::encodeName(dir.file("link.list")).toStdString();

    ASSERT_EQ(orlix::writeWholeFile(link, "new", 3), 0);
    EXPECT_TRUE(QFileInfo(dir.file("link.list")).isSymLink());
    EXPECT_EQ(readFile(dir.file("real.list")), "new");
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A new file takes the mode asked for; a link leading nowhere is refused.
    const std::string fresh = QFile::encodeName(dir.file("fresh")).toStdString();
    ASSERT_EQ(orlix::writeWholeFile(fresh, "x", 1, 0600), 0);
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_TRUE(QFile::link(dir.file("gone"), dir.file("dangling")));
    EXPECT_EQ(orlix::writeWholeFile(QFile::encodeName(dir.file("dangling")).toStdString(), "x", 1),
              ENOENT);
    // A folder at the name is no file to replace.
    ASSERT_TRUE(QDir().mkpath(dir.file("folder")));
    EXPECT_EQ(orlix::writeWholeFile(QFile::encodeName(dir.file("folder")).toStdString(), "x", 1),
              EISDIR);
    QStringList expected{"dangling", "folder", "fresh", "link.list", "real.list"};
    EXPECT_EQ(QDir(dir.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDir::Name),
              expected);
}

// The replace-when-complete writer: the target changes only at commit, a locked target is
// refused, and no temporary file outlives its writer.

#include "storagetestutil.h"
#include "testsupport.h"

#include "platform/storage/replacefile.h"

#include <gtest/gtest.h>

#include <QDir>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orlix::test;
using orlix::storage::ReplaceFileWriter;

namespace {

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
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

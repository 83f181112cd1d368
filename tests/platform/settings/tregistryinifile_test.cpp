#include "platform/settings/tregistryinifile.h"

#include "tests/platform/base/nowait.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using orlix::test::readFile;
using orlix::test::writeFile;

TEST(TRegistryIniFile, LivesInTheUserConfigFolder)
{
    orlix::test::ScratchDir dir;
    orlix::test::ScopedEnv env;
    env.set("XDG_CONFIG_HOME", dir.path());
    {
        TRegistryIniFile ini("Orlix");
        EXPECT_EQ(ini.fileName(), dir.file("Orlix.ini"));
        ini.WriteString("Users", "Last User", "alice");
        EXPECT_TRUE(ini.UpdateFile());
    }
    EXPECT_TRUE(QFile::exists(dir.file("Orlix.ini")));
    EXPECT_EQ(TRegistryIniFile("Orlix").ReadString("Users", "Last User", ""), "alice");
}

TEST(TRegistryIniFile, ValuesRoundTripThroughTheFile)
{
    orlix::test::ScratchDir dir;
    const QString path = dir.file("Orlix.ini");
    {
        TRegistryIniFile ini = TRegistryIniFile::atPath(path);
        ini.WriteString("alice", "Data Directory", "/home/alice/QEL");
        ini.WriteString("alice", "Placement", "44,0,1,-1,-1,-1,-1,1,2,3,4");
        ini.WriteString("alice", "Quote", "say \"hi\"; #not a comment");
        ini.WriteString("alice", "Empty", "");
        ini.WriteInteger("alice", "Window Brightness", -5);
        ini.WriteBool("alice", "Local Server", true);
        ini.WriteBool("alice", "Verbose TIFF conversion", false);
        ini.WriteFloat("alice", "Gamma", 0.1 + 0.2);
        // Names QSettings would read as groups or escape.
        ini.WriteString("a/b", "x\\y z%2F", "odd");
        ini.WriteString("", "Top", "in the key itself");
        ini.WriteString("General", "g", "a section named General");
        ASSERT_TRUE(ini.UpdateFile());
    }
    const QByteArray text = readFile(path);
    EXPECT_TRUE(text.contains("Local%20Server=1")) << text.constData();
    EXPECT_TRUE(text.contains("Verbose%20TIFF%20conversion=0")) << text.constData();

    TRegistryIniFile ini = TRegistryIniFile::atPath(path);
    EXPECT_EQ(ini.ReadString("alice", "Data Directory", ""), "/home/alice/QEL");
    EXPECT_EQ(ini.ReadString("alice", "Placement", ""), "44,0,1,-1,-1,-1,-1,1,2,3,4");
    EXPECT_EQ(ini.ReadString("alice", "Quote", ""), "say \"hi\"; #not a comment");
    EXPECT_EQ(ini.ReadString("alice", "Empty", "default"), "");
    EXPECT_EQ(ini.ReadInteger("alice", "Window Brightness", 50), -5);
    EXPECT_TRUE(ini.ReadBool("alice", "Local Server", false));
    EXPECT_FALSE(ini.ReadBool("alice", "Verbose TIFF conversion", true));
    EXPECT_EQ(ini.ReadFloat("alice", "Gamma", 0), 0.1 + 0.2);
    EXPECT_EQ(ini.ReadString("a/b", "x\\y z%2F", ""), "odd");
    EXPECT_EQ(ini.ReadString("", "Top", ""), "in the key itself");
    EXPECT_EQ(ini.ReadString("General", "g", ""), "a section named General");
    EXPECT_FALSE(ini.ValueExists("", "g"));
    EXPECT_EQ(ini.ReadSection(""), QStringList{"Top"});
    EXPECT_TRUE(ini.ReadSections().contains("a/b"));
}

TEST(TRegistryIniFile, ReadsAcceptEveryStoredForm)
{
    orlix::test::ScratchDir dir;
    const QString path = dir.file("Orlix.ini");
    ASSERT_TRUE(writeFile(path, "[s]\n"
                                "b0=0\nb1=1\nbt=true\nbf=False\nb7=7\nbx=maybe\n"
                                "i1=42\ni2=\" 17\"\nix=abc\n"
                                "list=a,b,c\n"));
    const TRegistryIniFile ini = TRegistryIniFile::atPath(path);
    struct
    {
        const char *ident;
        bool expected;
    } bools[] = {{"b0", false}, {"b1", true}, {"bt", true},     {"bf", false},
                 {"b7", true},  {"bx", true}, {"missing", true}};
    for (const auto &b : bools)
        EXPECT_EQ(ini.ReadBool("s", b.ident, true), b.expected) << b.ident;
    EXPECT_FALSE(ini.ReadBool("s", "bx", false));

    EXPECT_EQ(ini.ReadInteger("s", "i1", 0), 42);
    EXPECT_EQ(ini.ReadInteger("s", "i2", 0), 17);
    EXPECT_EQ(ini.ReadInteger("s", "ix", 9), 9);
    EXPECT_EQ(ini.ReadInteger("s", "missing", 9), 9);
    EXPECT_EQ(ini.ReadString("s", "list", ""), "a,b,c");
}

TEST(TRegistryIniFile, SectionsAndKeysAreErased)
{
    orlix::test::ScratchDir dir;
    TRegistryIniFile ini = TRegistryIniFile::atPath(dir.file("Orlix.ini"));
    ini.WriteString("Users", "1", "alice");
    ini.WriteString("Users", "2", "bob");
    ini.WriteString("alice", "Scripts1", "/x.qscrpt");
    ini.WriteString("", "Top", "t");

    EXPECT_TRUE(ini.SectionExists("Users"));
    EXPECT_FALSE(ini.SectionExists("carol"));
    EXPECT_EQ(ini.ReadSection("Users"), (QStringList{"1", "2"}));
    EXPECT_TRUE(ini.ValueExists("Users", "2"));

    ini.DeleteKey("Users", "2");
    EXPECT_FALSE(ini.ValueExists("Users", "2"));
    EXPECT_EQ(ini.ReadSection("Users"), QStringList{"1"});

    ini.EraseSection("alice");
    EXPECT_FALSE(ini.SectionExists("alice"));

    // Erasing the key's own values keeps the sections.
    ini.EraseSection("");
    EXPECT_FALSE(ini.ValueExists("", "Top"));
    EXPECT_TRUE(ini.SectionExists("Users"));
}

// A FIFO without a writer would hold the open for ever; a directory is no
// settings file either. Each reads as empty at once, a write fails, and what
// lies there stays as it was, with no lock file beside it.
TEST(TRegistryIniFile, ASettingsPathThatIsNoRegularFileReadsEmptyAndIsNotWritten)
{
    orlix::test::ScratchDir dir;
    const QString fifo = dir.file("fifo.ini"), folder = dir.file("folder.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
    // No device here: a store that wrongly wrote would replace it (the
    // special-files table reads /dev/zero).
    for (const QString &path : {fifo, folder}) {
        SCOPED_TRACE(path.toStdString());
        const std::optional<bool> ok = orlix::test::withoutWaiting<bool>(
            [path] {
                TRegistryIniFile ini = TRegistryIniFile::atPath(path);
                const bool empty = ini.ReadSections().isEmpty() &&
                                   ini.ReadString("Users", "Last User", "none") == "none";
                ini.WriteString("Users", "Last User", "alice");
                const bool written = ini.UpdateFile();
                // What was written meanwhile still reads back from the store.
                return empty && !written && ini.ReadString("Users", "Last User", "") == "alice" &&
                       ini.fileName() == path;
            },
            fifo);
        ASSERT_TRUE(ok.has_value()) << "the store waits on the file";
        EXPECT_TRUE(*ok);
        EXPECT_FALSE(QFile::exists(path + ".lock"));
    }
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_TRUE(QDir(folder).isEmpty());
}

// The store reads the file again when it writes. A FIFO put at the name after
// the store read a regular file there is not waited on: the write fails and
// the FIFO stays. Two stores of one file keep each other's values.
TEST(TRegistryIniFile, TheFileIsReadThroughTheDescriptorThatWasChecked)
{
    orlix::test::ScratchDir dir;
    const QString path = dir.file("Orlix.ini");
    TRegistryIniFile first = TRegistryIniFile::atPath(path);
    TRegistryIniFile second = TRegistryIniFile::atPath(path);
    first.WriteString("Users", "1", "alice");
    ASSERT_TRUE(first.UpdateFile());
    second.WriteString("Users", "2", "bob");
    ASSERT_TRUE(second.UpdateFile());
    EXPECT_EQ(second.ReadString("Users", "1", ""), "alice");
    const TRegistryIniFile both = TRegistryIniFile::atPath(path);
    EXPECT_EQ(both.ReadSection("Users"), (QStringList{"1", "2"}));

    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const std::optional<bool> written = orlix::test::withoutWaiting<bool>(
        [&first] {
            first.WriteString("Users", "3", "carol");
            return first.UpdateFile();
        },
        path);
    ASSERT_TRUE(written.has_value()) << "the store waits on the file";
    EXPECT_FALSE(*written);
    EXPECT_EQ(first.ReadString("Users", "3", ""), "carol");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

namespace {

// Everything in a folder, hidden entries too.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// The file a store writes with count values of the given text.
QByteArray settingsWith(const QString &path, int count, const QString &text)
{
    QFile::remove(path);
    TRegistryIniFile ini = TRegistryIniFile::atPath(path);
    for (int i = 0; i < count; ++i)
        ini.WriteString(QStringLiteral("user%1").arg(i % 7), QStringLiteral("Value %1").arg(i),
                        text + QString::number(i));
    EXPECT_TRUE(ini.UpdateFile()) << ini.lastError().toStdString();
    return readFile(path);
}

} // namespace

// Each save on a small tmpfs with little room: the file is exactly as it was
// and the store says why, or it is exactly the new one and the store says it
// is saved. Nothing else is left in the folder.
TEST(TRegistryIniFile, ASaveOutOfSpaceLeavesTheFileWholeAndSaysWhy)
{
    orlix::test::SmallDisk disk(qint64(2) << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.error().toStdString() << ")";
    const QString folder = disk.file(QStringLiteral("config"));
    const QString path = folder + QStringLiteral("/Orlix.ini");
    ASSERT_TRUE(QDir().mkpath(folder));
    int refused = 0, written = 0;
    // Files of less than a block, of several and of many; each save rewrites
    // every value a little longer. With half or three quarters of the new
    // file's room free the disk fills in the middle of its write.
    for (const int count : {10, 200, 1500}) {
        const QByteArray newBytes = settingsWith(path, count, QStringLiteral("new text "));
        const qint64 newSize = newBytes.size();
        const qint64 frees[] = {0, 4096, 65536, newSize / 2, newSize * 3 / 4, newSize + 8192};
        for (const qint64 free : frees) {
            SCOPED_TRACE(
                QStringLiteral("%1 values, %2 bytes free").arg(count).arg(free).toStdString());
            const QByteArray oldBytes = settingsWith(path, count, QStringLiteral("old "));
            TRegistryIniFile ini = TRegistryIniFile::atPath(path);
            for (int i = 0; i < count; ++i)
                ini.WriteString(QStringLiteral("user%1").arg(i % 7),
                                QStringLiteral("Value %1").arg(i),
                                QStringLiteral("new text %1").arg(i));
            ASSERT_TRUE(disk.leaveFree(free));
            const qint64 room = disk.freeBytes();
            const bool saved = ini.UpdateFile();
            ASSERT_TRUE(disk.release());
            const QByteArray now = readFile(path);
            EXPECT_TRUE(now == oldBytes || now == newBytes) << now.size() << " bytes";
            EXPECT_EQ(saved, now == newBytes);
            // The new file is saved exactly when its pages fit.
            EXPECT_EQ(saved, room >= (newSize + 4095) / 4096 * 4096) << room << " bytes free";
            (saved ? written : refused)++;
            if (!saved) {
                EXPECT_EQ(ini.lastError(), QString::fromLocal8Bit(std::strerror(ENOSPC)));
            }
            EXPECT_EQ(entries(folder), QStringList{"Orlix.ini"});
            // The changes are kept for the next save, which succeeds with room.
            if (!saved) {
                EXPECT_TRUE(ini.UpdateFile()) << ini.lastError().toStdString();
                EXPECT_EQ(readFile(path), newBytes);
            }
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(written, 0);
}

// What the store must leave as it is: a link stays a link to the file it
// names, which is replaced; a file or folder that may not be written is not
// written, and the store says why.
TEST(TRegistryIniFile, LinksAndReadOnlyFilesAndFoldersAreKept)
{
    orlix::test::ScratchDir dir;
    const QString real = dir.file("real/Orlix.ini"), link = dir.file("config/Orlix.ini");
    ASSERT_TRUE(writeFile(real, "[Users]\n1=alice\n"));
    ASSERT_TRUE(QDir().mkpath(dir.file("config")));
    ASSERT_TRUE(QFile::link(real, link));
    {
        TRegistryIniFile ini = TRegistryIniFile::atPath(link);
        EXPECT_EQ(ini.ReadString("Users", "1", ""), "alice");
        ini.WriteString("Users", "2", "bob");
        ASSERT_TRUE(ini.UpdateFile()) << ini.lastError().toStdString();
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(real), "[Users]\n1=alice\n2=bob\n");
    EXPECT_EQ(entries(dir.file("config")), QStringList{"Orlix.ini"});
    EXPECT_EQ(entries(dir.file("real")), QStringList{"Orlix.ini"});
    // A link that leads nowhere yet: the file is made where it leads.
    const QString dangling = dir.file("config/dangling.ini");
    ASSERT_TRUE(QFile::link(dir.file("real/later.ini"), dangling));
    {
        TRegistryIniFile ini = TRegistryIniFile::atPath(dangling);
        ini.WriteString("Users", "1", "carol");
        ASSERT_TRUE(ini.UpdateFile()) << ini.lastError().toStdString();
    }
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(readFile(dir.file("real/later.ini")), "[Users]\n1=carol\n");

    // Root may write any file of a writable file system: there a read-only
    // mount stands for both, elsewhere the file's and the folder's modes.
    const QByteArray before = "[Users]\n1=alice\n";
    const auto expectRefused = [&](const QString &path, const QString &why) {
        TRegistryIniFile ini = TRegistryIniFile::atPath(path);
        EXPECT_EQ(ini.ReadString("Users", "1", ""), "alice");
        ini.WriteString("Users", "2", "bob");
        EXPECT_FALSE(ini.UpdateFile());
        EXPECT_EQ(ini.lastError(), why);
        EXPECT_EQ(ini.ReadString("Users", "2", ""), "bob");
        EXPECT_EQ(readFile(path), before);
        EXPECT_EQ(entries(QFileInfo(path).absolutePath()), QStringList{"Orlix.ini"});
    };
    if (::geteuid() == 0) {
        orlix::test::SmallDisk disk;
        if (!disk.mounted())
            GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.error().toStdString() << ")";
        ASSERT_TRUE(writeFile(disk.file("Orlix.ini"), before));
        ASSERT_TRUE(disk.makeReadOnly()) << disk.error().toStdString();
        expectRefused(disk.file("Orlix.ini"), QString::fromLocal8Bit(std::strerror(EROFS)));
    } else {
        const QString file = dir.file("rofile/Orlix.ini"), folder = dir.file("rofolder/Orlix.ini");
        ASSERT_TRUE(writeFile(file, before));
        ASSERT_TRUE(writeFile(folder, before));
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(dir.file("rofolder")).constData(), 0555), 0);
        const QString denied = QString::fromLocal8Bit(std::strerror(EACCES));
        expectRefused(file, denied);
        expectRefused(folder, denied);
        ::chmod(QFile::encodeName(dir.file("rofolder")).constData(), 0755);
    }
}

// Two programs saving into one file at once, value by value: each save reads
// what the other wrote, so none is lost.
TEST(TRegistryIniFile, TwoWritersOfOneFileKeepEachOthersValues)
{
    orlix::test::ScratchDir dir;
    // Every save syncs the file and its folder: on a tmpfs where one can be had.
    orlix::test::SmallDisk disk(qint64(4) << 20);
    const QString folder = disk.mounted() ? disk.path() : dir.file("plain");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/Orlix.ini");
    QProcess first, second;
    first.start(ORLIX_SETTINGS_HOLDER, {path, "write", "first", "300"});
    second.start(ORLIX_SETTINGS_HOLDER, {path, "write", "second", "300"});
    ASSERT_TRUE(first.waitForFinished(60000));
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(TRegistryIniFile::atPath(path).ReadSection("Values").size(), 600);
    EXPECT_EQ(entries(folder), QStringList{"Orlix.ini"});
}

// Two stores of one file appending to one list, each numbering by what it read
// at its start: every item is kept, once, numbered on from the file's list as
// it is at each save.
TEST(TRegistryIniFile, ItemsAppendedAtOnceByTwoStoresAreAllKept)
{
    orlix::test::ScratchDir dir;
    const QString path = dir.file("Orlix.ini");
    {
        TRegistryIniFile first = TRegistryIniFile::atPath(path);
        TRegistryIniFile second = TRegistryIniFile::atPath(path);
        first.AppendToList("Users", "User");
        ASSERT_TRUE(first.UpdateFile());
        second.AppendToList("Users", "alice"); // second still reads an empty list
        EXPECT_EQ(second.ReadList("Users"), QStringList{"alice"});
        first.AppendToList("Users", "bob");
        ASSERT_TRUE(second.UpdateFile());
        ASSERT_TRUE(first.UpdateFile());
        EXPECT_EQ(first.ReadList("Users"), (QStringList{"User", "alice", "bob"}));
        // A name the file's list holds by then is not added again; names
        // differing in case are different names.
        second.AppendToList("Users", "carol");
        first.AppendToList("Users", "carol");
        first.AppendToList("Users", "Carol");
        first.AppendToList("Users", "alice");
        ASSERT_TRUE(second.UpdateFile());
        ASSERT_TRUE(first.UpdateFile());
    }
    const TRegistryIniFile ini = TRegistryIniFile::atPath(path);
    EXPECT_EQ(ini.ReadList("Users"), (QStringList{"User", "alice", "bob", "carol", "Carol"}));
    EXPECT_EQ(ini.ReadSection("Users"), (QStringList{"1", "2", "3", "4", "5"}));

    // Two programs, each saving after every item.
    QProcess one, two;
    one.start(ORLIX_SETTINGS_HOLDER, {path, "append", "one-", "150"});
    two.start(ORLIX_SETTINGS_HOLDER, {path, "append", "two-", "150"});
    ASSERT_TRUE(one.waitForFinished(60000));
    ASSERT_TRUE(two.waitForFinished(60000));
    EXPECT_EQ(one.exitCode(), 0);
    EXPECT_EQ(two.exitCode(), 0);
    const QStringList users = TRegistryIniFile::atPath(path).ReadList("Users");
    EXPECT_EQ(users.size(), 305);
    EXPECT_EQ(QSet<QString>(users.begin(), users.end()).size(), 305);
}

// Starts the settings holder in dir over config/Orlix.ini with temp folders
// of the test's own, never the system's that the tests beside it share: its
// TMPDIR is dir/tmp, and where a mount namespace can be had (as root, or in a
// user namespace) /tmp and /dev/shm are dir/tmp and dir/shm for it too
// (ownSystemFolders tells which). Returns once it has saved a few times.
bool startHolder(QProcess &holder, const orlix::test::ScratchDir &dir, const QByteArray &marker,
                 bool &ownSystemFolders)
{
    QDir().mkpath(dir.file("tmp"));
    QDir().mkpath(dir.file("shm"));
    const QString path = dir.file("config/Orlix.ini");
    const auto saves = [&] {
        return TRegistryIniFile::atPath(path).ReadInteger("alice", "Round", 0) >= 2;
    };
    // With /tmp covered, a scratch folder under it is reached at /mnt.
    const QString inNamespace = QStringLiteral(
        "mount --bind . /mnt && mount --bind shm /dev/shm && mount --bind tmp /tmp && "
        "exec \"$0\" /mnt/config/Orlix.ini hold \"$1\"");
    QStringList unshare{"--mount"};
    if (::geteuid() != 0)
        unshare = QStringList{"--user", "--map-root-user", "--mount"};
    holder.setWorkingDirectory(dir.path());
    holder.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", "/tmp");
    holder.setProcessEnvironment(env);
    holder.start("unshare", unshare + QStringList{"/bin/sh", "-c", inNamespace,
                                                  ORLIX_SETTINGS_HOLDER, QString::fromLatin1(marker)});
    if (holder.waitForReadyRead(120000) && holder.readAll().trimmed() == "ready") {
        ownSystemFolders = true;
        return orlix::test::waitFor(saves, std::chrono::seconds(120));
    }
    holder.kill();
    holder.waitForFinished(120000);
    ownSystemFolders = false;
    env.insert("TMPDIR", dir.file("tmp"));
    holder.setProcessEnvironment(env);
    holder.start(ORLIX_SETTINGS_HOLDER, {path, "hold", QString::fromLatin1(marker)});
    return holder.waitForReadyRead(120000) && holder.readAll().trimmed() == "ready" &&
           orlix::test::waitFor(saves, std::chrono::seconds(120));
}

// A program killed while it holds the settings, in the middle of saving them
// over and over, leaves no copy of them anywhere but the settings file: not
// in its temp folder, nor in the system's. A new file it was writing may lie
// beside the settings file, and the next save removes it.
TEST(TRegistryIniFile, AKilledProgramLeavesNoCopyOfTheSettings)
{
    orlix::test::ScratchDir dir;
    const QString config = dir.file("config");
    const QString path = config + QStringLiteral("/Orlix.ini");
    ASSERT_TRUE(QDir().mkpath(config));
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal);
        const QByteArray marker = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        QProcess holder;
        bool ownSystemFolders = false;
        ASSERT_TRUE(startHolder(holder, dir, marker, ownSystemFolders));
        if (!ownSystemFolders)
            std::printf("no mount namespace here: /tmp and /dev/shm were not the holder's own\n");
        ASSERT_EQ(::kill(pid_t(holder.processId()), signal), 0);
        ASSERT_TRUE(holder.waitForFinished(120000));
        EXPECT_EQ(holder.exitStatus(), QProcess::CrashExit);

        // Its temp folders, all the test's own: nothing is left there.
        EXPECT_EQ(entries(dir.file("tmp")), QStringList{});
        EXPECT_EQ(entries(dir.file("shm")), QStringList{});
        // The settings file is whole: one of the saves.
        EXPECT_EQ(TRegistryIniFile::atPath(path).ReadString("alice", "Cloud Account Name", ""),
                  QString::fromLatin1(marker));
        for (const QString &name : entries(config))
            EXPECT_TRUE(name == "Orlix.ini" || name.startsWith(".orlix-settings-"))
                << name.toStdString();
        TRegistryIniFile next = TRegistryIniFile::atPath(path);
        next.WriteString("alice", "Round", "next");
        ASSERT_TRUE(next.UpdateFile());
        EXPECT_EQ(entries(config), QStringList{"Orlix.ini"});
    }
}

// The store needs no temp folder: with none that works it reads and saves as usual.
TEST(TRegistryIniFile, AnUnusableTempFolderChangesNothing)
{
    orlix::test::ScratchDir dir;
    const QString path = dir.file("Orlix.ini");
    ASSERT_TRUE(writeFile(path, "[alice]\nData%20Directory=/home/alice/QEL\n"));
    orlix::test::SmallDisk full;
    QStringList temps = {QStringLiteral("/proc"), dir.file("missing")};
    if (full.mounted() && full.leaveFree(0))
        temps << full.path();
    for (const QString &temp : temps) {
        SCOPED_TRACE(temp.toStdString());
        orlix::test::ScopedEnv env;
        env.set("TMPDIR", temp);
        TRegistryIniFile ini = TRegistryIniFile::atPath(path);
        EXPECT_EQ(ini.ReadString("alice", "Data Directory", "default"), "/home/alice/QEL");
        ini.WriteString("alice", "Temp", temp);
        ASSERT_TRUE(ini.UpdateFile()) << ini.lastError().toStdString();
        EXPECT_EQ(TRegistryIniFile::atPath(path).ReadString("alice", "Temp", ""), temp);
    }
    EXPECT_EQ(entries(dir.path()).filter("Orlix"), QStringList{"Orlix.ini"});
}

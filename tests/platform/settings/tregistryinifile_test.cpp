#include "platform/settings/tregistryinifile.h"

#include "testsupport.h"
#include "tests/platform/base/nowait.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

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
    struct stat st{};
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

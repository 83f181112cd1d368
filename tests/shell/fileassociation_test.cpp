#include "shell/fileassociation.h"

#include "testsupport.h"
#include "tests/platform/base/nowait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using orlix::test::haveProgram;
using orlix::test::readFile;
using orlix::test::runProgram;
using orlix::test::waitFor;
using orlix::test::writeFile;

namespace {

// Points the user's data and config folders at a scratch folder and leaves
// the desktop unnamed, so that the desktop tools use their generic back ends.
class FileAssociationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_env.set("XDG_DATA_HOME", dataHome());
        m_env.set("XDG_CONFIG_HOME", configHome());
        m_env.unset("XDG_CURRENT_DESKTOP");
    }

    QString dataHome() const { return m_dir.file("data"); }
    QString configHome() const { return m_dir.file("config"); }
    QString desktopFile() const { return dataHome() + "/applications/orlix.desktop"; }
    QString mimeFile() const { return dataHome() + "/mime/packages/orlix-qyf.xml"; }
    QString mimeApps() const { return configHome() + "/mimeapps.list"; }

    orlix::test::ScratchDir m_dir;
    orlix::test::ScopedEnv m_env;
};

} // namespace

TEST(FileAssociationText, ExecArgumentsAreQuotedAndEscaped)
{
    struct
    {
        QString argument;
        QString expected;
    } cases[] = {
        {"/usr/bin/orlix", "/usr/bin/orlix"},
        {"/opt/my apps/orlix", "\"/opt/my apps/orlix\""},
        // Inside quotes \" and then the file's own escaping of the backslash.
        {"/opt/say \"hi\"/orlix", "\"/opt/say \\\\\"hi\\\\\"/orlix\""},
        {"/opt/it's/orlix", "\"/opt/it's/orlix\""},
        {"/opt/a\\b/orlix", "\"/opt/a\\\\\\\\b/orlix\""},
        {"/opt/$HOME/orlix", "\"/opt/\\\\$HOME/orlix\""},
        {"/opt/`x`/orlix", "\"/opt/\\\\`x\\\\`/orlix\""},
        {"/opt/100%/orlix", "/opt/100%%/orlix"},
        {"/opt/50% off/orlix", "\"/opt/50%% off/orlix\""},
        {"/opt/tab\there", "\"/opt/tab\\there\""},
        {"/opt/(x)", "\"/opt/(x)\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileAssociation::execArgument(c.argument), c.expected)
            << c.argument.toStdString();
}

TEST(FileAssociationText, DefaultApplicationIsSetAndOtherLinesKept)
{
    struct
    {
        const char *what;
        QByteArray existing;
        QByteArray expected;
    } cases[] = {
        {"no file", "", "[Default Applications]\napplication/x-qyf=orlix.desktop\n"},
        {"other group only", "[Added Associations]\ntext/plain=ed.desktop;",
         "[Added Associations]\ntext/plain=ed.desktop;\n\n"
         "[Default Applications]\napplication/x-qyf=orlix.desktop\n"},
        {"group with other types",
         "[Default Applications]\ntext/plain=ed.desktop\n\n[Removed Associations]\nx/y=z.desktop\n",
         "[Default Applications]\ntext/plain=ed.desktop\napplication/x-qyf=orlix.desktop\n\n"
         "[Removed Associations]\nx/y=z.desktop\n"},
        {"another program was the default",
         "# mine\n[Default Applications]\napplication/x-qyf=other.desktop\ntext/plain=ed.desktop\n",
         "# mine\n[Default Applications]\napplication/x-qyf=orlix.desktop\n"
         "text/plain=ed.desktop\n"},
        {"already set", "[Default Applications]\napplication/x-qyf=orlix.desktop\n",
         "[Default Applications]\napplication/x-qyf=orlix.desktop\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileAssociation::mimeAppsText(c.existing), c.expected) << c.what;
}

TEST_F(FileAssociationTest, FilesAreWrittenOnceAndKeptWhileUnchanged)
{
    ASSERT_TRUE(writeFile(mimeApps(), "[Default Applications]\ntext/plain=ed.desktop\n"));

    const FileAssociation::Changes first = FileAssociation::write("/usr/bin/orlix");
    EXPECT_TRUE(first.mimePackage && first.desktopEntry && first.mimeApps);
    EXPECT_EQ(readFile(mimeApps()),
              "[Default Applications]\ntext/plain=ed.desktop\napplication/x-qyf=orlix.desktop\n");
    EXPECT_TRUE(readFile(desktopFile()).contains("Exec=/usr/bin/orlix %f\n"));

    const FileAssociation::Changes again = FileAssociation::write("/usr/bin/orlix");
    EXPECT_FALSE(again.mimePackage || again.desktopEntry || again.mimeApps);

    // A moved program rewrites only its desktop entry.
    const FileAssociation::Changes moved = FileAssociation::write("/opt/orlix/orlix");
    EXPECT_FALSE(moved.mimePackage || moved.mimeApps);
    EXPECT_TRUE(moved.desktopEntry);
}

TEST_F(FileAssociationTest, DesktopToolsAcceptTheAssociation)
{
    for (const char *tool : {"desktop-file-validate", "update-mime-database", "xdg-mime", "gio"})
        ASSERT_TRUE(haveProgram(tool)) << tool << " is missing (scripts/packages/*/shell.txt)";

    // The program stands in as a script that records its arguments, in a
    // folder whose name needs every kind of quoting. (No "%": GLib's launcher
    // looks for the program before it undoes "%%".)
    const QString folder = m_dir.file("my \"odd\" $dir's `x` (1)\\bin");
    const QString program = folder + "/orlix";
    const QString record = m_dir.file("args.txt");
    ASSERT_TRUE(writeFile(program, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; "
                                   "done > '" +
                                       record.toUtf8() + "'\n"));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The system's own refresh, whatever stands in for it elsewhere in the run.
    m_env.set("PATH", "/usr/bin:/bin");
    FileAssociation::write(program);

    const auto valid = runProgram("desktop-file-validate", {desktopFile()});
    EXPECT_EQ(valid.exitCode, 0) << valid.out.constData() << valid.err.constData();
    EXPECT_TRUE(valid.out.isEmpty()) << valid.out.constData();

    // The MIME database is refreshed after the write, without its waiting.
    const QString dataFile = m_dir.file("some data.QYF");
    ASSERT_TRUE(writeFile(dataFile, "not really a data file"));
    const auto fileType = [&] {
        return runProgram("xdg-mime", {"query", "filetype", dataFile}).out.trimmed();
    };
    waitFor([&] { return fileType() == "application/x-qyf"; }, std::chrono::seconds(60),
            std::chrono::milliseconds(100));
    EXPECT_EQ(fileType(), "application/x-qyf");
    const auto app = runProgram("xdg-mime", {"query", "default", "application/x-qyf"});
    EXPECT_EQ(app.out.trimmed(), "orlix.desktop") << app.err.constData();

    // The desktop's launcher splits Exec back into the program and the file.
    const auto launch = runProgram("gio", {"launch", desktopFile(), dataFile});
    ASSERT_EQ(launch.exitCode, 0) << launch.err.constData();
    // The launched program writes its record while this goes on.
    const QString launched = program + "\n" + dataFile + "\n";
    waitFor([&] { return QString::fromUtf8(readFile(record)) == launched; }, std::chrono::seconds(10),
            std::chrono::milliseconds(50));
    EXPECT_EQ(QString::fromUtf8(readFile(record)), launched);
}

// The refresh runs the system's updater (never one in the working folder
// through a "." in PATH) in the home folder, on the database's absolute path.
TEST_F(FileAssociationTest, TheRefreshRunsTheSystemsUpdaterAtHome)
{
    const QString work = m_dir.file("work"), bin = m_dir.file("bin"), home = m_dir.file("home");
    for (const QString &folder : {work, bin, home})
        ASSERT_TRUE(QDir().mkpath(folder));
    const QString log = m_dir.file("updater.txt"), planted = m_dir.file("planted-ran");
    const QString program = QStringLiteral("update-mime-database");
    ASSERT_TRUE(writeFile(work + "/" + program, "#!/bin/sh\n: > '" + planted.toUtf8() + "'\n"));
    // The record appears whole: written aside, then renamed.
    ASSERT_TRUE(writeFile(bin + "/" + program, "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > '" +
                                                   log.toUtf8() + ".part' && mv '" + log.toUtf8() +
                                                   ".part' '" + log.toUtf8() + "'\n"));
    for (const QString &folder : {work, bin})
        QFile::setPermissions(folder + "/" + program,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_env.set("PATH", ".:" + bin + ":/usr/bin:/bin");
    m_env.set("HOME", home);
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work));
    const FileAssociation::Changes changes = FileAssociation::write("/usr/bin/orlix");
    QDir::setCurrent(before);
    EXPECT_TRUE(changes.mimePackage);
    waitFor([&] { return QFile::exists(log); }, std::chrono::seconds(30),
            std::chrono::milliseconds(20));
    EXPECT_EQ(QString::fromUtf8(readFile(log)), home + "\n" + dataHome() + "/mime\n");
    EXPECT_FALSE(QFile::exists(planted));
}

// A FIFO without a writer at the default-application list is neither waited
// on nor replaced; the other files are written all the same.
TEST_F(FileAssociationTest, AFifoAtTheApplicationListIsLeftAlone)
{
    ASSERT_TRUE(QDir().mkpath(configHome()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(mimeApps()).constData(), 0600), 0);
    const std::optional<FileAssociation::Changes> changes =
        orlix::test::withoutWaiting<FileAssociation::Changes>(
            [] { return FileAssociation::write("/usr/bin/orlix"); }, mimeApps());
    ASSERT_TRUE(changes.has_value()) << "the association waits on the FIFO";
    EXPECT_TRUE(changes->desktopEntry);
    EXPECT_FALSE(changes->mimeApps);
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(mimeApps()).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A nearly full home disk: each of the three files keeps its old bytes or takes all the
// new ones; the desktop's list keeps every other program's defaults.
TEST_F(FileAssociationTest, ANearlyFullDiskKeepsEveryFileWhole)
{
    orlix::test::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.error().toStdString() << ")";
    m_env.set("XDG_DATA_HOME", disk.file("data"));
    m_env.set("XDG_CONFIG_HOME", disk.file("config"));
    // No mime database update: it would write files of its own on the disk.
    m_env.set("PATH", m_dir.path());
    const QString program = QStringLiteral("/opt/orlix/bin/orlix");

    QByteArray others = "[Default Applications]\n";
    for (int i = 0; others.size() < 2705; ++i)
        others += "text/x-other" + QByteArray::number(i) + "=other" + QByteArray::number(i) +
                  ".desktop\n";
    const struct
    {
        QString name;
        QByteArray old;
        QByteArray wanted;
    } files[] = {
        {"config/mimeapps.list", others, FileAssociation::mimeAppsText(others)},
        {"data/applications/orlix.desktop", FileAssociation::desktopEntryText("/old/orlix"),
         FileAssociation::desktopEntryText(program)},
        {"data/mime/packages/orlix-qyf.xml", "<mime-info/>\n", FileAssociation::mimePackageText()},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name.toStdString());
        // The other two already hold what they should: only this one is written.
        for (const auto &g : files)
            ASSERT_TRUE(writeFile(disk.file(g.name), g.wanted));
        orlix::test::runSaveTable(
            disk, f.name, f.old, f.wanted, [&](const QString &, QString *message) {
                const FileAssociation::Changes c = FileAssociation::write(program);
                const bool written = c.mimeApps || c.desktopEntry || c.mimePackage;
                *message = written ? QString() : "not replaced";
                return written;
            });
    }
}

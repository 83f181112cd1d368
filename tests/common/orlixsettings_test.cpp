#include "common/orlixsettings.h"
#include "common/orlixu.h"
#include "platform/secrets/tmemorysecretstore.h"

#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <optional>

#include <gtest/gtest.h>

namespace {

using orlix::test::readFile;
using orlix::test::writeFile;

// Points the user's home, config and data folders at a scratch folder.
class OrlixSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_env.set("HOME", m_dir.path());
        m_env.set("XDG_CONFIG_HOME", m_dir.file("config"));
        m_env.set("XDG_DATA_HOME", m_dir.file("data"));
    }

    QString iniPath() const { return m_dir.file("config/Orlix.ini"); }
    QByteArray iniText() const { return readFile(iniPath()); }
    TOrlixSettings open(const QString &user) { return TOrlixSettings(user, m_secrets); }
    TDefaultFolders defaults() const
    {
        return {m_dir.file("default-data"), m_dir.file("default-scripts")};
    }

    orlix::test::ScratchDir m_dir;
    orlix::test::ScopedEnv m_env;
    TMemorySecretStore m_secrets;
};

TMainSettings sampleValues(const QString &folder)
{
    TMainSettings v;
    v.dataDirectory = folder;
    v.scriptDirectory = folder;
    v.windowBrightness = 77;
    v.vbScriptHelpPath = folder + "/help.chm";
    v.bLocalMatlabServer = false;
    v.remoteMatlabServer = "octave-host";
    v.bVerboseTIFF = true;
    v.bVerboseMotionCorrection = true;
    v.cloudServiceName = "Azure";
    v.cloudAccountName = "account";
    v.cloudAccountID = "s3cr3t-key";
    return v;
}

} // namespace

void PrintTo(const TMainSettings &v, std::ostream *os)
{
    const QStringList fields{v.dataDirectory,
                             v.scriptDirectory,
                             QString::number(v.windowBrightness),
                             v.blogURL,
                             v.vbScriptHelpPath,
                             QString::number(v.bLocalMatlabServer),
                             v.remoteMatlabServer,
                             QString::number(v.bVerboseTIFF),
                             QString::number(v.bVerboseMotionCorrection),
                             v.cloudServiceName,
                             v.cloudAccountName,
                             v.cloudAccountID};
    *os << fields.join(" | ").toStdString();
}

TEST_F(OrlixSettingsTest, FirstStartCreatesTheFoldersAndTakesEveryDefault)
{
    const TDefaultFolders folders = TOrlixSettings::CreateDefaultFolders();
    EXPECT_EQ(folders.dataFolder, m_dir.file("Documents/QEL"));
    EXPECT_EQ(folders.scriptFolder, m_dir.file("data/QEL"));
    EXPECT_TRUE(QFileInfo(folders.dataFolder).isDir());
    EXPECT_TRUE(QFileInfo(folders.scriptFolder).isDir());

    TOrlixSettings settings = open("alice");
    const TMainSettings v = settings.ReadMainSettings(folders);
    EXPECT_EQ(v.dataDirectory, folders.dataFolder);
    EXPECT_EQ(v.scriptDirectory, folders.scriptFolder);
    EXPECT_EQ(v.windowBrightness, 50);
    EXPECT_EQ(v.blogURL, "");
    EXPECT_EQ(v.vbScriptHelpPath, "SCRIPT56.CHM");
    EXPECT_TRUE(v.bLocalMatlabServer);
    EXPECT_EQ(v.remoteMatlabServer, "");
    EXPECT_FALSE(v.bVerboseTIFF);
    EXPECT_FALSE(v.bVerboseMotionCorrection);
    EXPECT_EQ(v.cloudServiceName, "S3");
    EXPECT_EQ(v.cloudAccountName, "");
    EXPECT_EQ(v.cloudAccountID, "");
}

TEST_F(OrlixSettingsTest, ValuesRoundTripInTheUsersOwnSection)
{
    const QString folder = m_dir.file("work");
    QDir().mkpath(folder);
    ASSERT_TRUE(writeFile(folder + "/help.chm", "help"));
    {
        TOrlixSettings settings = open("alice");
        ASSERT_TRUE(settings.WriteMainSettings(sampleValues(folder)));
        ASSERT_TRUE(settings.WriteBlogURL("https://blog.example/alice"));
    }
    const QByteArray text = iniText();
    EXPECT_TRUE(text.contains("[alice]")) << text.constData();
    EXPECT_TRUE(text.contains("Last%20User=alice")) << text.constData();
    EXPECT_TRUE(text.contains("Verbose%20TIFF%20conversion=1")) << text.constData();

    TMainSettings expected = sampleValues(folder);
    expected.blogURL = "https://blog.example/alice";
    EXPECT_EQ(open("alice").ReadMainSettings(defaults()), expected);

    // Another user and the key itself see none of alice's values, but the
    // help path of section "Application" is shared.
    for (const QString &user : {QString("bob"), QString()}) {
        const TMainSettings other = open(user).ReadMainSettings(defaults());
        EXPECT_EQ(other.windowBrightness, 50) << user.toStdString();
        EXPECT_EQ(other.cloudAccountName, "") << user.toStdString();
        EXPECT_EQ(other.cloudAccountID, "") << user.toStdString();
        EXPECT_EQ(other.vbScriptHelpPath, expected.vbScriptHelpPath);
    }
}

TEST_F(OrlixSettingsTest, AnEmptyUserKeepsTheValuesDirectlyInTheKey)
{
    TMainSettings values;
    values.windowBrightness = 33;
    values.cloudAccountName = "robot";
    ASSERT_TRUE(open("").WriteMainSettings(values));

    TRegistryIniFile ini = TRegistryIniFile::atPath(iniPath());
    EXPECT_EQ(ini.ReadInteger("", "Window Brightness", 0), 33);
    EXPECT_EQ(ini.ReadString("", "Cloud Account Name", ""), "robot");
    EXPECT_FALSE(ini.SectionExists("alice"));
    EXPECT_EQ(open("").ReadMainSettings(defaults()).windowBrightness, 33);
    EXPECT_EQ(open("alice").ReadMainSettings(defaults()).windowBrightness, 50);
}

TEST_F(OrlixSettingsTest, StoredValuesAreClampedOrReplacedByTheirDefaults)
{
    const QString existingFolder = m_dir.file("exists");
    QDir().mkpath(existingFolder);
    const QString aFile = m_dir.file("plain.txt");
    ASSERT_TRUE(writeFile(aFile, "x"));
    const QString fallbackHelp = "SCRIPT56.CHM";

    struct Case
    {
        const char *what;
        QString section, ident, stored;
        int brightness; // expected, -1: not checked
        QString folder; // expected data directory, empty: not checked
        QString help;   // expected help path, empty: not checked
    } cases[] = {
        {"brightness 5", "u", "Window Brightness", "5", 10, {}, {}},
        {"brightness -3", "u", "Window Brightness", "-3", 10, {}, {}},
        {"brightness 10", "u", "Window Brightness", "10", 10, {}, {}},
        {"brightness 100", "u", "Window Brightness", "100", 100, {}, {}},
        {"brightness text", "u", "Window Brightness", "bright", 50, {}, {}},
        {"existing folder", "u", "Data Directory", existingFolder, -1, existingFolder, {}},
        {"missing folder",
         "u",
         "Data Directory",
         m_dir.file("gone"),
         -1,
         defaults().dataFolder,
         {}},
        {"empty folder", "u", "Data Directory", "", -1, defaults().dataFolder, {}},
        {"file, not folder", "u", "Data Directory", aFile, -1, defaults().dataFolder, {}},
        {"help file exists", "Application", "VBScript Help Path", aFile, -1, {}, aFile},
        {"help file missing",
         "Application",
         "VBScript Help Path",
         m_dir.file("no.chm"),
         -1,
         {},
         fallbackHelp},
        {"help names a folder",
         "Application",
         "VBScript Help Path",
         existingFolder,
         -1,
         {},
         fallbackHelp},
    };
    for (const Case &c : cases) {
        QFile::remove(iniPath());
        {
            TRegistryIniFile ini(QStringLiteral("Orlix"));
            ini.WriteString(c.section, c.ident, c.stored);
            ASSERT_TRUE(ini.UpdateFile());
        }
        const TMainSettings v = open("u").ReadMainSettings(defaults());
        if (c.brightness >= 0) {
            EXPECT_EQ(v.windowBrightness, c.brightness) << c.what;
        }
        if (!c.folder.isEmpty()) {
            EXPECT_EQ(v.dataDirectory, c.folder) << c.what;
        }
        if (!c.help.isEmpty()) {
            EXPECT_EQ(v.vbScriptHelpPath, c.help) << c.what;
        }
    }
}

// The scripting help is never a file of the folder the program was started
// from (a data folder, a download): a relative setting names a file in the
// program's own folder, and the setting keeps its relative text.
TEST_F(OrlixSettingsTest, ARelativeHelpPathNamesAFileOfTheProgramsFolder)
{
    int argc = 1;
    char name[] = "test_common";
    char *argv[] = {name};
    QCoreApplication app(argc, argv);
    const QString program = QCoreApplication::applicationDirPath();
    const QString work = m_dir.file("work");
    QDir().mkpath(work);
    for (const char *planted : {"SCRIPT56.CHM", "planted.chm"})
        ASSERT_TRUE(writeFile(work + "/" + planted, "planted"));
    const QString installed = program + "/orlix-test-help.chm";
    ASSERT_FALSE(QFileInfo::exists(installed));
    ASSERT_TRUE(writeFile(installed, "installed"));
    const auto cleanUp = qScopeGuard([&] { QFile::remove(installed); });
    const QString started = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work));
    const auto back = qScopeGuard([&] { QDir::setCurrent(started); });
    const QString absolute = m_dir.file("absolute.chm");
    ASSERT_TRUE(writeFile(absolute, "absolute"));

    const struct
    {
        const char *what;
        std::optional<QString> stored; // none: no value
        QString setting, file;
    } cases[] = {
        {"no value", std::nullopt, "SCRIPT56.CHM", program + "/SCRIPT56.CHM"},
        {"the default name", "SCRIPT56.CHM", "SCRIPT56.CHM", program + "/SCRIPT56.CHM"},
        {"a name only the working folder holds", "planted.chm", "SCRIPT56.CHM",
         program + "/SCRIPT56.CHM"},
        {"a name the program's folder holds", "orlix-test-help.chm", "orlix-test-help.chm",
         installed},
        {"an absolute name", absolute, absolute, absolute},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(iniPath());
        if (c.stored) {
            TRegistryIniFile ini(QStringLiteral("Orlix"));
            ini.WriteString("Application", "VBScript Help Path", *c.stored);
            ASSERT_TRUE(ini.UpdateFile());
        }
        const TMainSettings v = open("u").ReadMainSettings(defaults());
        EXPECT_EQ(v.vbScriptHelpPath, c.setting);
        EXPECT_EQ(Orlixu::VBScriptHelpFile(v.vbScriptHelpPath), c.file);
        // Written back as read: the relative text stays relative.
        ASSERT_TRUE(open("u").WriteMainSettings(v));
        EXPECT_EQ(
            TRegistryIniFile::atPath(iniPath()).ReadString("Application", "VBScript Help Path", ""),
            c.setting);
    }
    EXPECT_EQ(Orlixu::VBScriptHelpFile(""), "");
}

TEST_F(OrlixSettingsTest, TheAccountKeyNeverReachesTheSettingsFile)
{
    TMainSettings alice;
    alice.cloudAccountID = "alice-secret";
    TMainSettings bob;
    bob.cloudAccountID = "bob-secret";
    ASSERT_TRUE(open("alice").WriteMainSettings(alice));
    ASSERT_TRUE(open("bob").WriteMainSettings(bob));

    EXPECT_FALSE(iniText().contains("secret")) << iniText().constData();
    EXPECT_FALSE(iniText().contains("Cloud%20Account%20ID")) << iniText().constData();
    EXPECT_EQ(open("alice").ReadMainSettings(defaults()).cloudAccountID, "alice-secret");
    EXPECT_EQ(open("bob").ReadMainSettings(defaults()).cloudAccountID, "bob-secret");

    // Clearing the key removes it from the store.
    ASSERT_TRUE(open("alice").WriteMainSettings(TMainSettings()));
    EXPECT_EQ(open("alice").ReadMainSettings(defaults()).cloudAccountID, "");
    EXPECT_EQ(open("bob").ReadMainSettings(defaults()).cloudAccountID, "bob-secret");
}

TEST_F(OrlixSettingsTest, AnAccountKeyLeftInTheFileMovesToTheSecretStore)
{
    ASSERT_TRUE(writeFile(iniPath(), "[alice]\nCloud%20Account%20ID=old-secret\n"
                                     "Cloud%20Account%20Name=ak\n"));

    EXPECT_EQ(open("alice").ReadMainSettings(defaults()).cloudAccountID, "old-secret");
    EXPECT_FALSE(iniText().contains("old-secret")) << iniText().constData();
    EXPECT_TRUE(iniText().contains("Cloud%20Account%20Name=ak")) << iniText().constData();
    // The next start finds it in the store.
    EXPECT_EQ(open("alice").ReadMainSettings(defaults()).cloudAccountID, "old-secret");
}

TEST_F(OrlixSettingsTest, UserNamesThatWouldReshapeTheFileAreRefused)
{
    struct
    {
        const char *name;
        bool valid;
    } names[] = {{"alice", true}, {"Dr. Jones", true}, {"ünïcode", true}, {"", false},
                 {"a/b", false},  {"a\\b", false},     {"/", false}};
    for (const auto &n : names)
        EXPECT_EQ(TOrlixSettings::IsValidUserName(QString::fromUtf8(n.name)), n.valid) << n.name;

    TOrlixSettings settings = open("");
    EXPECT_EQ(settings.ReadUsers(), QStringList());
    EXPECT_TRUE(settings.AddUser("User"));
    EXPECT_TRUE(settings.AddUser("alice"));
    EXPECT_FALSE(settings.AddUser("a/b"));
    EXPECT_FALSE(settings.AddUser(""));
    EXPECT_EQ(settings.ReadUsers(), (QStringList{"User", "alice"}));
    EXPECT_EQ(settings.ReadLastUser(), "alice");

    // The list ends at the first empty entry.
    settings.ini().WriteString("Users", "3", "");
    settings.ini().WriteString("Users", "4", "carol");
    EXPECT_EQ(settings.ReadUsers(), (QStringList{"User", "alice"}));
}

// Two instances of the program on one home, each adding a new user at its
// login after both read the list: both users are kept; one name added by
// both is kept once.
TEST_F(OrlixSettingsTest, UsersAddedByTwoInstancesAtOnceAreAllKept)
{
    ASSERT_TRUE(open("").AddUser("User"));
    TOrlixSettings first = open(""), second = open("");
    EXPECT_TRUE(first.AddUser("alice"));
    EXPECT_TRUE(second.AddUser("bob"));
    EXPECT_EQ(open("").ReadUsers(), (QStringList{"User", "alice", "bob"}));
    EXPECT_EQ(open("").ReadLastUser(), "bob");

    TOrlixSettings third = open(""), fourth = open("");
    EXPECT_TRUE(third.AddUser("carol"));
    EXPECT_TRUE(fourth.AddUser("carol"));
    // Each instance's close saves its values again over the file.
    EXPECT_TRUE(first.WriteMainSettings(sampleValues(m_dir.path())));
    EXPECT_TRUE(fourth.WriteMainSettings(sampleValues(m_dir.path())));
    EXPECT_EQ(open("").ReadUsers(), (QStringList{"User", "alice", "bob", "carol"}));
    EXPECT_EQ(TRegistryIniFile::atPath(iniPath()).ReadSection("Users"),
              (QStringList{"1", "2", "3", "4", "Last User"}));
}

TEST_F(OrlixSettingsTest, ProcessStringsCarryTheFoldersBetweenReadAndWrite)
{
    const TMainSettings read = sampleValues("/somewhere");
    ApplyProcessStrings(read);
    EXPECT_EQ(Orlixu::DataDirectory(), "/somewhere");
    Orlixu::SetDataDirectory("/opened/file/folder");
    TMainSettings toWrite;
    CollectProcessStrings(toWrite);
    EXPECT_EQ(toWrite.dataDirectory, "/opened/file/folder");
    EXPECT_EQ(toWrite.scriptDirectory, read.scriptDirectory);
    EXPECT_EQ(toWrite.vbScriptHelpPath, read.vbScriptHelpPath);
}

// What the user set that cannot be kept reaches the user: every window that
// writes the settings on a user's action or at its close shows the error box
// with the file and the reason, and the settings file stays as it was, with
// the file blocked by a folder at its name and on a full disk.

#include "common/orlixsettings.h"
#include "common/widgets/promptservice.h"
#include "datafile/tfilelist.h"
#include "datafile/tjovfile.h"
#include "datafile/tqelfile.h"
#include "platform/com/comptr.h"
#include "scripting/widgets/tscriptwnd.h"
#include "shell/samplefile.h"
#include "shell/tcommandline.h"
#include "shell/tlabnotebook.h"
#include "shell/tloginform.h"
#include "shell/tshellwindows.h"
#include "viewer/scope/tscope.h"

#include "scriptwindowfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>

namespace {

// The script window's fixture, for the one case that needs it; the others
// start the program's windows without it.
class SettingsNotWrittenTest : public ScriptWindowTest
{
protected:
    void startWindows(const QStringList &args = {})
    {
        windows = std::make_unique<TShellWindows>(TCommandLine::parse(args));
        windows->Show();
        settle();
    }
    void closeWindows()
    {
        if (!windows)
            return;
        windows->mainform.close();
        settle();
        windows.reset();
        settle();
    }
    // The program with a sample file open in its viewer and oscilloscope.
    void startWithSampleFile()
    {
        QString error;
        const QString file = m_dir.file("scope.qyf");
        ASSERT_TRUE(SampleFile::Write(file, {64, 48, 3, 16, 12, 10}, error)) << error.toStdString();
        startWindows({file});
        ASSERT_NE(scopeWindow(), nullptr);
    }
    static TScope *scopeWindow()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *scope = qobject_cast<TScope *>(w); scope && !scope->Closing())
                return scope;
        return nullptr;
    }
};

TEST_F(SettingsNotWrittenTest, EveryWindowThatSavesWhatTheUserSetTellsOfAFailure)
{
    const QByteArray users = "[Users]\n1=alice\nLast%20User=alice\n";
    std::unique_ptr<TOrlixSettings> loginSettings;
    std::unique_ptr<TLoginForm> login;
    const auto makeLogin = [&] {
        loginSettings = std::make_unique<TOrlixSettings>(QString{}, m_secrets);
        login = std::make_unique<TLoginForm>(*loginSettings);
    };
    const QString recentScript = m_dir.file("recent.qscrpt");
    struct Case
    {
        const char *what;
        QByteArray before;                     // the file at the start
        std::function<void()> start;           // before the file is blocked
        std::function<void()> act;             // the save the user causes
        int boxes;                             // error boxes it shows
        std::function<void()> afterwards = {}; // with the file writable again
    };
    const Case cases[] = {
        {"the first login ever writes the user \"User\"", "[Application]\nx=1\n", makeLogin,
         [&] {
             login->show();
             EXPECT_EQ(login->ComboBox1->currentText(), "User");
         },
         1},
        {"a new user at the login", users,
         [&] {
             makeLogin();
             login->show();
         },
         [&] {
             login->ComboBox1->setEditText("bob");
             login->OKButton->click();
             EXPECT_EQ(login->result(), QDialog::Accepted) << "the run goes on";
         },
         1},
        {"the script window's close", users, [&] { ASSERT_TRUE(start()); },
         [&] {
             ScriptWnd->close();
             settle();
             EXPECT_EQ(ScriptWnd, nullptr);
         },
         1},
        {"the oscilloscope's close", users, [&] { startWithSampleFile(); },
         [&] {
             scopeWindow()->close();
             settle();
             EXPECT_EQ(scopeWindow(), nullptr);
         },
         1},
        // The list's own save and the main window's are told in one box.
        {"the recent scripts at the main window's close", users,
         [&] {
             startWindows();
             windows->mainform.ScriptFileOpened(recentScript);
         },
         [&] { EXPECT_TRUE(windows->mainform.close()); }, 1,
         // Not lost: the list tries again when it goes, at the program's end.
         [&] { EXPECT_EQ(ini().ReadString("", "Scripts1", ""), recentScript); }},
        // The notebook's blog address, then the main window's values.
        {"the lab notebook's address at the main window's close", users,
         [&] {
             startWindows();
             windows->mainform.ShowLabNotebook();
             ASSERT_NE(windows->labNotebook, nullptr);
             windows->labNotebook->Edit1->setText("https://blog.example/lab");
         },
         [&] { EXPECT_TRUE(windows->mainform.close()); }, 2},
    };

    const QString config = m_dir.file("config");
    for (const bool fullDisk : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(fullDisk ? "full disk: " : "folder at its name: ") + c.what);
            ASSERT_TRUE(QDir(config).removeRecursively());
            Orlixu::SetUserName({}); // the login's name does not outlast its case
            std::optional<orlix::test::SmallDisk> disk;
            if (fullDisk) {
                disk.emplace(config, 256 << 10);
                if (!disk->mounted()) {
                    std::cout << "[  SKIPPED ] " << c.what << ": cannot mount a tmpfs here ("
                              << disk->error().toStdString() << ")" << std::endl;
                    continue;
                }
            }
            writeIni(c.before);
            c.start();
            if (HasFatalFailure())
                return;
            const QByteArray kept = iniText();
            QString why;
            if (fullDisk) {
                ASSERT_TRUE(disk->leaveFree(0));
                why = QString::fromLocal8Bit(std::strerror(ENOSPC));
            } else {
                ASSERT_TRUE(QFile::remove(iniPath()));
                ASSERT_TRUE(QDir().mkpath(iniPath()));
                why = QStringLiteral("Not a regular file");
            }
            {
                ScriptedPrompts boxes;
                c.act();
                EXPECT_EQ(boxes.records().size(), std::size_t(c.boxes));
                for (const PromptRecord &box : boxes.records()) {
                    EXPECT_EQ(box.type, mtError);
                    EXPECT_EQ(box.text,
                              QStringLiteral("The settings could not be written to \"%1\": %2.")
                                  .arg(iniPath(), why));
                }
                if (fullDisk)
                    EXPECT_EQ(iniText(), kept);
                else
                    EXPECT_TRUE(QDir(iniPath()).isEmpty());
                EXPECT_EQ(QDir(config).entryList({".orlix-settings-*"}, QDir::Hidden | QDir::Files),
                          QStringList{});

                // Writable again: what is still to be written goes now.
                ASSERT_TRUE(fullDisk ? disk->release() : QDir().rmdir(iniPath()));
                login.reset();
                loginSettings.reset();
                closeWindows();
            }
            if (c.afterwards)
                c.afterwards();
        }
    }
}

// The document closes from outside (a script's QELFile.Close) while the
// oscilloscope's box is up: the window's close ends once, with its document's.
TEST_F(SettingsNotWrittenTest, ADocumentClosedWhileTheScopesBoxIsUpTakesTheWindowOnce)
{
    writeIni("[Users]\n1=alice\n");
    startWithSampleFile();
    if (HasFatalFailure())
        return;
    TJovFile *doc = windows->fileMngr.fileList().JovFiles(0);
    QPointer<TScope> scope = scopeWindow();
    ASSERT_TRUE(QFile::remove(iniPath()));
    ASSERT_TRUE(QDir().mkpath(iniPath()));
    {
        ScriptedPrompts boxes;
        boxes.whileShown([doc](const PromptRecord &) {
            orlix::com::ComPtr<IQELFile> file(doc->AutoFile());
            ASSERT_TRUE(file);
            EXPECT_EQ(file->Close(), S_OK);
        });
        scope->close();
        settle();
        EXPECT_EQ(boxes.records().size(), 1u);
    }
    EXPECT_TRUE(scope.isNull());
    EXPECT_EQ(windows->fileMngr.fileList().Count(), 0);
    ASSERT_TRUE(QDir().rmdir(iniPath()));
    closeWindows();
}

} // namespace

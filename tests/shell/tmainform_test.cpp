#include "common/orlixsettings.h"
#include "common/widgets/promptservice.h"
#include "common/widgets/toolstrip.h"
#include "common/widgets/windowplacement.h"
#include "datafile/iorlixwindow.h"
#include "platform/jscript/jscript.h"
#include "platform/vbscript/vbsengine.h"
#include "scripting/autoappu.h"
#include "scripting/tautoorlix.h"
#include "scripting/tscriptmodel.h"
#include "scripting/widgets/tscriptwnd.h"
#include "shell/thelpwindow.h"
#include "shell/tmainform.h"
#include "testsupport.h"
#include "viewer/video/tvideownd.h"

#include "shellfixture.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTextBrowser>

#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

using orlix::test::waitFor;

QStringList texts(const QList<QAction *> &actions)
{
    QStringList out;
    for (const QAction *a : actions)
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// A program window whose answers the test sets.
class FakeWindow : public QWidget, public IOrlixWindow
{
public:
    bool print = false, closable = true, scripts = false;
    int printed = 0;
    bool CanPrint() const override { return print; }
    void Print() override { ++printed; }
    bool ClosableFromMainWindow() const override { return closable; }
    bool EditsScripts() const override { return scripts; }
};

// The desktop's launcher as a test sets it: a program "xdg-open", alone on
// PATH, that notes the file and ends with the given status; or none at all.
class FakeLauncher
{
public:
    // status: its exit status (none: no launcher); seconds: how long it
    // looks for a program first.
    FakeLauncher(const orlix::test::ScratchDir &dir, std::optional<int> status, int seconds = 0)
        : m_log(dir.file("launcher/opened.txt"))
    {
        const QString bin = dir.file("launcher/bin");
        QDir(bin).removeRecursively();
        QDir().mkpath(bin);
        QFile::remove(m_log);
        if (status) {
            const QString script = bin + "/xdg-open";
            EXPECT_TRUE(orlix::test::writeFile(
                script, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n[ %3 -eq 0 ] || "
                                       "exec /bin/sleep %3\nexit %2\n")
                            .arg(m_log)
                            .arg(*status)
                            .arg(seconds)
                            .toUtf8()));
            QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        m_env.set("PATH", bin);
    }
    QStringList opened() const
    {
        return QString::fromUtf8(orlix::test::readFile(m_log)).split('\n', Qt::SkipEmptyParts);
    }

private:
    QString m_log;
    orlix::test::ScopedEnv m_env;
};

// Whether every launcher the form started has ended.
bool launchersEnded(const QObject *form)
{
    for (const QProcess *p : form->findChildren<QProcess *>())
        if (p->state() != QProcess::NotRunning)
            return false;
    return true;
}

void activate(QWidget *w)
{
    QEvent e(QEvent::WindowActivate);
    QCoreApplication::sendEvent(w, &e);
}

class MainformTest : public ShellTest
{
protected:
    std::unique_ptr<TMainform> create() { return std::make_unique<TMainform>(m_secrets); }
};

TEST_F(MainformTest, MenusAndToolBarsCarryTheirCaptions)
{
    auto form = create();
    EXPECT_EQ(texts(form->menuBar()->actions()),
              (QStringList{"&File", "&Matlab", "&Scripting", "&Windows", "Se&ttings", "&Help"}));
    EXPECT_EQ(texts(form->FileMenu->actions()),
              (QStringList{"New", "Open", "-", "&Save", "S&ave As", "-", "&Print...",
                           "P&rinter Setup...", "-", "&Close", "-", "&Exit"}));
    const QList<QAction *> file = form->FileMenu->actions();
    EXPECT_EQ(texts(file[0]->menu()->actions()), (QStringList{"&Workspace", "&Script"}));
    EXPECT_EQ(texts(file[1]->menu()->actions()), (QStringList{"&Data File...", "&Script..."}));
    EXPECT_EQ(texts(file[3]->menu()->actions()), (QStringList{"&Script"}));
    EXPECT_EQ(texts(file[4]->menu()->actions()), (QStringList{"&Data File...", "&Script"}));
    EXPECT_EQ(texts(form->SaveScriptAsMenuItem->actions()),
              (QStringList{"Save Script As...", "Save Script As Text..."}));
    EXPECT_EQ(texts(form->MatlabMenu->actions()), (QStringList{"Start Matlab...", "Stop Matlab"}));
    QStringList scripting{"&Run Script", "&End Script", "-"};
    for (int i = 1; i <= 10; ++i)
        scripting << QString("Click on Button &%1").arg(i);
    EXPECT_EQ(texts(form->ScriptingMenu->actions()), scripting);
    EXPECT_EQ(
        texts(form->WindowsMenu->actions()),
        (QStringList{"File Manager", "&Scripting IDE...", "Notebook &Blog...", "Start &Matlab"}));
    EXPECT_EQ(texts(form->SettingsMenu->actions()),
              (QStringList{"&Preferences...", "&Cloud Storage Settings..."}));
    EXPECT_EQ(texts(form->HelpMenu->actions()),
              (QStringList{"About Orlix...", "Lab Notebook Blog...", "-", "Orlix Help...",
                           "Scripting Language Help..."}));
    EXPECT_EQ(form->ZuvelHelpMenu->shortcut(), QKeySequence(Qt::Key_F1));

    QStringList tools = texts(form->ToolBar1->actions());
    tools.removeLast(); // the brightness track bar
    EXPECT_EQ(tools, (QStringList{"File Manager", "Matlab", "Notebook", "Scripting IDE"}));
    EXPECT_EQ(form->BrightnessTrackBar->minimum(), 10);
    EXPECT_EQ(form->BrightnessTrackBar->maximum(), 100);
    QStringList scriptTools{"Run Script", "End Script"};
    for (int i = 1; i <= 10; ++i)
        scriptTools << QString("Button%1").arg(i);
    EXPECT_EQ(texts(form->ScriptToolBar->actions()), scriptTools);
}

TEST_F(MainformTest, CreationReadsTheUsersSettingsAndClosingWritesThem)
{
    writeIni("[Ann]\nWindow%20Brightness=77\nVerbose%20TIFF%20conversion=1\n"
             "Cloud%20Service%20Name=Azure\nRemote%20Server=far\nLocal%20Server=0\n");
    Orlixu::SetUserName("Ann");
    auto form = create();
    EXPECT_EQ(form->WindowBrightness(), 77);
    EXPECT_TRUE(form->bVerboseTIFF);
    EXPECT_FALSE(form->bLocalMatlabServer);
    EXPECT_EQ(form->remoteMatlabServer, "far");
    EXPECT_EQ(form->cloudServiceName, "Azure");
    // The default folders exist and became the process's folders.
    EXPECT_EQ(Orlixu::DataDirectory(), m_dir.file("Documents/QEL"));
    EXPECT_EQ(Orlixu::ScriptDirectory(), m_dir.file("data/QEL"));
    EXPECT_TRUE(QFileInfo(Orlixu::DataDirectory()).isDir());
    EXPECT_TRUE(QFileInfo(Orlixu::ScriptDirectory()).isDir());
    // The file association went to the user's data folder.
    EXPECT_FALSE(QDir(m_dir.file("data/applications")).entryList(QDir::Files).isEmpty());

    form->show();
    EXPECT_EQ(form->BrightnessTrackBar->value(), 77);
    form->BrightnessTrackBar->setValue(40);
    form->bVerboseMotionCorrection = true;
    form->cloudAccountID = "key";
    EXPECT_FALSE(form->bAppTerminates);
    ASSERT_TRUE(form->close());
    EXPECT_TRUE(form->bAppTerminates);

    const TRegistryIniFile stored = ini();
    EXPECT_EQ(stored.ReadString("Users", "Last User", ""), "Ann");
    EXPECT_EQ(stored.ReadInteger("Ann", "Window Brightness", 0), 40);
    EXPECT_TRUE(stored.ReadBool("Ann", "Verbose Motion Correction", false));
    EXPECT_EQ(stored.ReadString("Ann", "Data Directory", ""), m_dir.file("Documents/QEL"));
    EXPECT_FALSE(stored.ValueExists("Ann", "Cloud Account ID"));
    EXPECT_EQ(m_secrets.ReadSecret("Ann/Cloud Account ID"), QString("key"));
}

TEST_F(MainformTest, AFailingCloseStepIsReportedAndTheOthersStillRun)
{
    Orlixu::SetUserName("Ann");
    auto form = create();
    bool laterStepRan = false;
    form->AddCloseStep([] { throw std::runtime_error("The search index is gone."); });
    form->AddCloseStep([&] { laterStepRan = true; });
    ScriptedPrompts prompts;
    ASSERT_TRUE(form->close());
    EXPECT_TRUE(laterStepRan);
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text, "The search index is gone.");
    EXPECT_EQ(ini().ReadString("Users", "Last User", ""), "Ann");
}

// While outside clients hold objects, closing asks; No keeps the window and
// runs no close step, Yes (or no client at all) closes as usual.
TEST_F(MainformTest, ClosingAsksWhileClientsHoldObjects)
{
    Orlixu::SetUserName("Ann");
    auto form = create();
    int references = 2, stepsRun = 0;
    form->SetOutsideReferences([&] { return references; });
    form->AddCloseStep([&] { ++stepsRun; });
    form->show();
    ScriptedPrompts prompts;
    for (TModalResult answer : {mrNo, mrCancel}) {
        prompts.answer(answer);
        EXPECT_FALSE(form->close());
        EXPECT_TRUE(form->isVisible());
    }
    references = 0;
    ASSERT_TRUE(form->close()) << "no client: no question";
    ASSERT_EQ(prompts.records().size(), 2u);
    EXPECT_EQ(prompts.records()[0].type, mtInformation);
    EXPECT_TRUE(prompts.records()[0].text.contains("Do you want to close Orlix?"));
    EXPECT_EQ(stepsRun, 1);

    auto second = create();
    second->SetOutsideReferences([] { return 1; });
    second->show();
    prompts.answer(mrYes);
    EXPECT_TRUE(second->close());
    EXPECT_TRUE(second->bAppTerminates);
}

TEST_F(MainformTest, SettingsThatCannotBeWrittenAreReported)
{
    auto form = create();
    // A file where the config folder should be: the settings cannot be stored.
    ASSERT_TRUE(orlix::test::writeFile(m_dir.file("blocked"), "x"));
    m_env.set("XDG_CONFIG_HOME", m_dir.file("blocked"));
    ScriptedPrompts prompts;
    ASSERT_TRUE(form->close());
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].type, mtError);
    EXPECT_TRUE(prompts.records()[0].text.startsWith("The settings could not be written"));
}

// The settings that cannot be saved at close, through the window as the user
// closes it: the box says where and why while the program still runs (it
// ends on Closed), and the file stays as it was.
TEST_F(MainformTest, ASettingsSaveThatFailsAtCloseIsShownBeforeTheProgramEnds)
{
    const QByteArray before = "[Users]\n1=alice\nLast%20User=alice\n\n[alice]\n"
                              "Cloud%20Account%20Name=kept\n";
    struct Case
    {
        const char *what;
        std::function<bool(QString &why)> arrange; // false: skipped, why says why
        QByteArray expected;                       // the file afterwards
    };
    std::optional<orlix::test::SmallDisk> disk;
    const Case cases[] = {
        {"a folder at the file's name",
         [&](QString &why) {
             why = QStringLiteral("Not a regular file");
             return QDir().mkpath(iniPath());
         },
         {}},
        {"a full disk",
         [&](QString &why) {
             disk.emplace(m_dir.file("config"), 256 << 10);
             if (!disk->mounted()) {
                 why = "cannot mount a tmpfs here (" + disk->error() + ")";
                 return false;
             }
             why = QString::fromLocal8Bit(std::strerror(ENOSPC));
             writeIni(before);
             return disk->leaveFree(0);
         },
         before},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(m_dir.file("config")).removeRecursively();
        QString why;
        auto form = create();
        form->show();
        if (!c.arrange(why)) {
            std::cout << "[  SKIPPED ] " << c.what << ": " << why.toStdString() << std::endl;
            continue;
        }
        QStringList events;
        form->AddCloseStep([&events] { events << "steps"; });
        QObject::connect(form.get(), &TMainform::Closed, [&events] { events << "closed"; });
        ScriptedPrompts prompts;
        prompts.whileShown([&](const PromptRecord &) { events << "box"; });
        prompts.answer(mrOk);
        ASSERT_TRUE(form->close());
        EXPECT_EQ(events, (QStringList{"steps", "box", "closed"}));
        ASSERT_EQ(prompts.records().size(), 1u);
        EXPECT_EQ(prompts.records()[0].type, mtError);
        EXPECT_EQ(
            prompts.records()[0].text,
            QStringLiteral("The settings could not be written to \"%1\": %2.").arg(iniPath(), why));
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(iniText(), c.expected);
        }
        EXPECT_EQ(
            QDir(m_dir.file("config")).entryList({".orlix-settings-*"}, QDir::Hidden | QDir::Files),
            QStringList{});
        form.reset();
        disk.reset();
    }
}

TEST_F(MainformTest, ScriptingStatusShowsTheScriptControls)
{
    auto form = create();
    form->show();
    EXPECT_EQ(form->ScriptingStatus(), scsNoScript);
    EXPECT_TRUE(form->ScriptToolBar->isHidden());
    EXPECT_FALSE(form->ScriptingMenu->menuAction()->isEnabled());
    const int withoutScripts = form->height();

    form->SetScriptingStatus(scsReady);
    EXPECT_FALSE(form->ScriptToolBar->isHidden());
    const int withScripts = form->height();
    EXPECT_GT(withScripts, withoutScripts);
    EXPECT_TRUE(form->StartScriptBtn->isEnabled());
    EXPECT_FALSE(form->StopScriptBtn->isEnabled());
    EXPECT_TRUE(form->ScriptEditorShowBtn->isChecked());
    EXPECT_FALSE(form->btn[0]->isEnabled());

    form->SetScriptingStatus(scsRunning);
    EXPECT_TRUE(form->StopScriptBtn->isEnabled());
    EXPECT_FALSE(form->StartScriptMenuItem->isEnabled());
    EXPECT_TRUE(form->btn[9]->isEnabled());
    EXPECT_TRUE(form->ClickonButton[9]->isEnabled());

    // The passing states leave everything as it was.
    for (TScriptingStatus s : {scsStarting, scsAborted, scsStopped}) {
        form->SetScriptingStatus(s);
        EXPECT_TRUE(form->StopScriptBtn->isEnabled());
        EXPECT_EQ(form->height(), withScripts);
    }
    // Unchanged status: a height set meanwhile stays.
    form->SetScriptingStatus(scsNoScript);
    EXPECT_EQ(form->height(), withoutScripts);
    form->resize(form->width(), 300);
    form->SetScriptingStatus(scsNoScript);
    EXPECT_EQ(form->height(), 300);
}

// The script tool bar grows the strip once an engine is ready; the windows
// placed below the strip before stay clear of it.
TEST_F(MainformTest, TheScriptToolBarGrowsTheStripIntoNoPlacedWindow)
{
    auto form = create();
    form->show();
    QApplication::processEvents();
    const QRect area = PlacementArea(form->screen());
    form->SetScriptingStatus(scsReady);
    QApplication::processEvents();
    EXPECT_FALSE(form->ScriptToolBar->isHidden());
    EXPECT_LT(form->frameGeometry().bottom(), area.top());
    EXPECT_EQ(PlacementArea(form->screen()), area);
}

TEST_F(MainformTest, FileMenuFollowsTheActiveWindow)
{
    auto form = create();
    const QList<QAction *> fileItems{form->NewWorskpaceMenuItem,
                                     form->NewScriptMenuItem,
                                     form->OpenScriptMenuItem,
                                     form->SaveScriptMenuItem,
                                     form->SaveAsDataFileMenuItem,
                                     form->Print1,
                                     form->Close1,
                                     form->SaveScriptAsMenuItem->menuAction()};
    form->FormActivate();
    for (QAction *a : fileItems)
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();

    auto *tool = new QWidget;
    form->SetActiveWindow(tool);
    EXPECT_TRUE(form->Close1->isEnabled());
    form->Close1Click();
    EXPECT_TRUE(form->activeWindow.isNull());
    EXPECT_FALSE(form->Close1->isEnabled());

    // A destroyed window is never named.
    auto *other = new QWidget;
    form->SetActiveWindow(other);
    delete other;
    EXPECT_TRUE(form->activeWindow.isNull());

    // A window that File > Close leaves alone (the file manager).
    FakeWindow fileMngr;
    fileMngr.closable = false;
    fileMngr.show();
    form->SetActiveWindow(&fileMngr);
    EXPECT_FALSE(form->Close1->isEnabled());
    form->Close1Click();
    EXPECT_TRUE(fileMngr.isVisible());
    EXPECT_EQ(form->activeWindow.data(), &fileMngr);
    delete tool;
}

TEST_F(MainformTest, ActivatingAProgramWindowMakesItTheActiveWindow)
{
    auto form = create();
    FakeWindow printing, scripting;
    printing.print = true;
    scripting.scripts = true;
    QWidget foreign; // not a program window: its activation changes nothing
    activate(&printing);
    EXPECT_EQ(form->activeWindow.data(), &printing);
    EXPECT_TRUE(form->Print1->isEnabled());
    EXPECT_TRUE(form->Close1->isEnabled());
    EXPECT_FALSE(form->NewScriptMenuItem->isEnabled());
    form->Print1->trigger();
    EXPECT_EQ(printing.printed, 1);
    activate(&foreign);
    EXPECT_EQ(form->activeWindow.data(), &printing);
    activate(&scripting);
    EXPECT_EQ(form->activeWindow.data(), &scripting);
    EXPECT_FALSE(form->Print1->isEnabled());
    for (QAction *a : {form->NewScriptMenuItem, form->OpenScriptMenuItem, form->SaveScriptMenuItem,
                       form->SaveScriptAsMenuItem->menuAction()})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    form->Print1Click(); // a window that does not print gets nothing
    EXPECT_EQ(printing.printed, 1);

    // A destroyed active window leaves the File menu as for none.
    auto *gone = new FakeWindow;
    gone->print = true;
    activate(gone);
    EXPECT_TRUE(form->Print1->isEnabled());
    delete gone;
    EXPECT_TRUE(form->activeWindow.isNull());
    EXPECT_FALSE(form->Print1->isEnabled());
    EXPECT_FALSE(form->Close1->isEnabled());
}

// A window that closes by hiding (the video window lives on until the
// program ends) leaves the File menu as for none, as a destroyed one does.
TEST_F(MainformTest, AHiddenActiveWindowIsNoLongerTheFileMenus)
{
    auto form = create();
    TVideoWnd video;
    video.show();
    activate(&video);
    ASSERT_EQ(form->activeWindow.data(), &video);
    EXPECT_TRUE(form->Close1->isEnabled());
    video.close();
    EXPECT_FALSE(video.isVisible());
    EXPECT_TRUE(form->activeWindow.isNull());
    EXPECT_FALSE(form->Close1->isEnabled());

    // Hiding another window leaves the active one alone.
    FakeWindow printing, other;
    printing.print = true;
    printing.show();
    other.show();
    activate(&printing);
    other.hide();
    EXPECT_EQ(form->activeWindow.data(), &printing);
    printing.hide();
    EXPECT_TRUE(form->activeWindow.isNull());
    EXPECT_FALSE(form->Print1->isEnabled());
}

// Each help command hands its file to the desktop's launcher. When no
// program shows it (no launcher, or the launcher finds none), the program's
// Markdown help opens in a window of its own and any other file gets a box
// saying why; a missing file is named in an error box.
TEST_F(MainformTest, HelpCommandsOpenTheirFilesOrSayWhyNot)
{
    auto form = create();
    const QString help = m_dir.file("README.md"), scripting = m_dir.file("script.chm");
    ASSERT_TRUE(orlix::test::writeFile(help, "# Orlix\n\n## Cloud storage\n\nThe *browser*.\n"));
    ASSERT_TRUE(orlix::test::writeFile(scripting, "x"));
    const QString missing = m_dir.file("gone.chm");
    // The program's help is the README beside the program.
    EXPECT_EQ(form->helpFile, QDir(QCoreApplication::applicationDirPath()).filePath("README.md"));
    enum Outcome { Launched, HelpWindow, CannotOpen, NotFound };
    const struct
    {
        QAction *action;
        bool scriptingHelp;
        QString file;
        std::optional<int> launcher; // its exit status; none: no launcher
        Outcome outcome;
    } rows[] = {
        {form->ZuvelHelpMenu, false, help, 0, Launched},
        {form->ZuvelHelpMenu, false, help, 3, HelpWindow},
        {form->ZuvelHelpMenu, false, help, std::nullopt, HelpWindow},
        {form->ZuvelHelpMenu, false, missing, 0, NotFound},
        {form->ScriptingHelpMenuItem, true, scripting, 0, Launched},
        {form->ScriptingHelpMenuItem, true, scripting, std::nullopt, CannotOpen},
        {form->ScriptingHelpMenuItem, true, missing, 0, NotFound},
        {form->ScriptingHelpMenuItem, true, QString(), 0, NotFound},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.file.toStdString() + " launcher " + (row.launcher ? std::to_string(*row.launcher) : "none"));
        if (row.scriptingHelp)
            Orlixu::SetVBScriptHelpPath(row.file);
        else
            form->helpFile = row.file;
        FakeLauncher launcher(m_dir, row.launcher);
        ScriptedPrompts prompts;
        EXPECT_TRUE(row.action->isEnabled());
        row.action->trigger();
        ASSERT_TRUE(orlix::test::waitFor(
            [&] {
                return launchersEnded(form.get())
                       && (row.outcome == Launched || !prompts.records().empty()
                           || (form->HelpWindow && form->HelpWindow->isVisible()));
            },
            std::chrono::seconds(20)));
        settle();
        const QString shown = QDir::toNativeSeparators(QFileInfo(row.file).absoluteFilePath());
        // A file that exists is always offered to the launcher, when there is one.
        EXPECT_EQ(launcher.opened(), row.outcome != NotFound && row.launcher ? QStringList{shown} : QStringList{});
        EXPECT_EQ(form->HelpWindow && form->HelpWindow->isVisible(), row.outcome == HelpWindow);
        if (row.outcome == HelpWindow) {
            EXPECT_TRUE(form->HelpWindow->Browser->isReadOnly());
            EXPECT_TRUE(form->HelpWindow->Browser->toPlainText().contains("Cloud storage"));
            EXPECT_EQ(form->HelpWindow->windowTitle(), QStringLiteral("Orlix Help"));
            // Every help window closes before the next help command opens a file.
            form->HelpWindow->close();
        }
        if (row.outcome == Launched || row.outcome == HelpWindow) {
            EXPECT_TRUE(prompts.records().empty());
            continue;
        }
        ASSERT_EQ(prompts.records().size(), 1u);
        EXPECT_EQ(prompts.records()[0].type, mtError);
        const QString text = prompts.records()[0].text;
        EXPECT_TRUE(text.contains(QString("\"%1\"").arg(shown))) << text.toStdString();
        if (row.outcome == CannotOpen) {
            EXPECT_TRUE(text.endsWith("cannot be opened: the desktop has no launcher (xdg-open).")) << text.toStdString();
        }
    }
    EXPECT_EQ(form->ZuvelHelpMenu->shortcut(), QKeySequence(Qt::Key_F1));
}

// F1 on a desktop with no launcher: the README in the program's own window,
// which the main window's close closes.
TEST_F(MainformTest, F1WithoutALauncherShowsTheHelpInAWindow)
{
    auto form = create();
    form->helpFile = m_dir.file("README.md");
    ASSERT_TRUE(orlix::test::writeFile(form->helpFile, "# Orlix\n\nSee [the site](https://example.org).\n"));
    FakeLauncher none(m_dir, std::nullopt);
    ScriptedPrompts prompts;
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(orlix::test::waitFor([&] { return form->isActiveWindow(); }, std::chrono::seconds(10)));
    QTest::keyClick(form.get(), Qt::Key_F1);
    ASSERT_TRUE(orlix::test::waitFor([&] { return form->HelpWindow && form->HelpWindow->isVisible(); },
                                    std::chrono::seconds(10)));
    EXPECT_TRUE(prompts.records().empty());
    EXPECT_EQ(form->HelpWindow->Browser->toPlainText().trimmed(), QStringLiteral("Orlix\nSee the site."));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(form->HelpWindow->frameGeometry()));
    const QPointer<THelpWindow> window = form->HelpWindow;
    form->close();
    EXPECT_FALSE(window && window->isVisible());
}

// A launcher that looks long for a program (one that finds none may take
// seconds): the hourglass shows at once. The program's help comes in its own
// window after a moment's wait, not at the launcher's end; a help file with no
// window of ours waits for the launcher's word, until the main window goes.
TEST_F(MainformTest, ASlowLauncherIsWaitedForOnlyWhereTheHelpHasAWindowOfOurs)
{
    const QString help = m_dir.file("README.md"), scripting = m_dir.file("script.chm");
    ASSERT_TRUE(orlix::test::writeFile(help, "# Orlix\n\nHelp.\n"));
    ASSERT_TRUE(orlix::test::writeFile(scripting, "x"));
    const QString scriptingBefore = Orlixu::VBScriptHelpPath();
    for (const bool markdown : {true, false}) {
        SCOPED_TRACE(markdown ? "program's help" : "scripting help");
        auto form = create();
        form->helpFile = help;
        Orlixu::SetVBScriptHelpPath(scripting);
        FakeLauncher slow(m_dir, 3, 60);
        ScriptedPrompts prompts;
        (markdown ? form->ZuvelHelpMenu : form->ScriptingHelpMenuItem)->trigger();
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        if (markdown) {
            ASSERT_TRUE(orlix::test::waitFor(
                [&] { return form->HelpWindow && form->HelpWindow->isVisible(); },
                std::chrono::seconds(15)));
            EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        } else {
            QTest::qWait(3000);
            EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
        }
        EXPECT_FALSE(launchersEnded(form.get())) << "the launcher is still looking";
        EXPECT_TRUE(prompts.records().empty());
        EXPECT_EQ(slow.opened(),
                  QStringList{QDir::toNativeSeparators(markdown ? help : scripting)});
        form.reset();
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    Orlixu::SetVBScriptHelpPath(scriptingBefore);
}

// The program's own help window is due a second and a half after the command
// when a slow launcher has not shown the help by then: it is made and filled
// while the launcher looks, and the wait counts from the command. Timers are
// compared by their order of expiry, never by the time taken.
TEST_F(MainformTest, TheHelpWindowIsDueASecondAndAHalfAfterTheCommand)
{
    const QString help = m_dir.file("README.md");
    ASSERT_TRUE(orlix::test::writeFile(help, "# Orlix\n\nThe help.\n"));
    for (const bool slowMaking : {false, true}) {
        SCOPED_TRACE(slowMaking ? "the window's making took two seconds" : "at once");
        auto form = create();
        form->helpFile = help;
        FakeLauncher slow(m_dir, 3, 60);
        ScriptedPrompts prompts;
        // The clock after the command's first reading: two seconds later when
        // the window's making is taken to have been slow.
        int readings = 0;
        const auto start = std::chrono::steady_clock::now();
        form->helpClock = [&] {
            return start + (readings++ > 0 && slowMaking ? std::chrono::seconds(2)
                                                         : std::chrono::seconds(0));
        };
        std::optional<bool> upAtOneSecond, upAtDue;
        const auto up = [&] { return form->HelpWindow && form->HelpWindow->isVisible(); };
        QTimer::singleShot(1500, form.get(), [&] { upAtDue = up(); });
        form->ZuvelHelpMenu->trigger();
        QTimer::singleShot(1000, form.get(), [&] { upAtOneSecond = up(); });
        // Made and filled at the command, hidden while the launcher looks.
        ASSERT_TRUE(form->HelpWindow);
        EXPECT_FALSE(form->HelpWindow->isVisible());
        EXPECT_TRUE(form->HelpWindow->Browser->toPlainText().contains("The help."));
        ASSERT_TRUE(
            orlix::test::waitFor([&] { return upAtDue.has_value(); }, std::chrono::seconds(20)));
        EXPECT_TRUE(*upAtDue);
        ASSERT_TRUE(upAtOneSecond.has_value());
        // The launcher has its time, unless the window's making used it up.
        EXPECT_EQ(*upAtOneSecond, slowMaking);
        EXPECT_TRUE(prompts.records().empty());
        EXPECT_FALSE(launchersEnded(form.get())) << "the launcher is still looking";
    }
}

// The blog window's first opening loads the web engine: the hourglass shows
// meanwhile, and a window that cannot be made is explained without it.
TEST_F(MainformTest, TheBlogWindowIsMadeUnderTheHourglass)
{
    auto form = create();
    std::optional<Qt::CursorShape> during;
    bool make = false;
    form->SetWebFormCreator([&](QWidget *owner, QString *error) -> QWidget * {
        const QCursor *c = QGuiApplication::overrideCursor();
        during = c ? std::optional(c->shape()) : std::nullopt;
        if (!make) {
            *error = "no engine";
            return nullptr;
        }
        auto *w = new QWidget(owner, Qt::Window);
        w->resize(300, 200);
        return w;
    });
    ScriptedPrompts prompts;
    form->LabNotebookBlogMenuItem->trigger();
    EXPECT_TRUE(during == Qt::WaitCursor);
    EXPECT_TRUE(form->WebForm.isNull());
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text, "The blog window cannot be opened: no engine");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    make = true;
    during.reset();
    form->LabNotebookBlogMenuItem->trigger();
    EXPECT_TRUE(during == Qt::WaitCursor);
    ASSERT_FALSE(form->WebForm.isNull());
    EXPECT_TRUE(form->WebForm->isVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    form->WebForm->close();
}

TEST_F(MainformTest, PrinterSetupShowsTheDialog)
{
    auto form = create();
    ScriptedPrompts prompts;
    prompts.answer(mrOk);
    form->PrinterSetup1->trigger();
    form->PrinterSetup1->trigger(); // unanswered: cancelled
    ASSERT_EQ(prompts.records().size(), 2u);
    for (const PromptRecord &r : prompts.records()) {
        EXPECT_EQ(r.kind, PromptKind::PrinterSetup);
        EXPECT_EQ(r.caption, "Printer Setup");
    }
}

TEST_F(MainformTest, BrightnessMovesTheBackgroundsLightness)
{
    QPalette base;
    base.setColor(QPalette::Window, QColor(200, 200, 200));
    base.setColor(QPalette::Base, QColor(255, 255, 255));
    base.setColor(QPalette::WindowText, QColor(0, 0, 0));
    const struct
    {
        int position;
        int windowLightness;
        int baseLightness;
    } rows[] = {
        {50, 200, 255}, {10, 98, 153}, {30, 149, 204}, {70, 251, 255}, {100, 255, 255},
    };
    for (const auto &row : rows) {
        const QPalette p = TMainform::BrightenedPalette(base, row.position);
        EXPECT_EQ(p.color(QPalette::Window).lightness(), row.windowLightness) << row.position;
        EXPECT_EQ(p.color(QPalette::Base).lightness(), row.baseLightness) << row.position;
        EXPECT_EQ(p.color(QPalette::WindowText), QColor(0, 0, 0)) << row.position;
    }

    // The slider moves the program's palette; the window's end puts it back.
    const QColor before = QApplication::palette().color(QPalette::Window);
    {
        auto form = create();
        form->show();
        form->BrightnessTrackBar->setValue(10);
        EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), before.lightness());
        EXPECT_EQ(form->WindowBrightness(), 10);
        form->BrightnessTrackBar->setValue(50);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), before);
        form->BrightnessTrackBar->setValue(100);
        EXPECT_GE(QApplication::palette().color(QPalette::Window).lightness(), before.lightness());
    }
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), before);
}

TEST_F(MainformTest, CommandsOfWindowsNotBuiltYetAreDisabled)
{
    auto form = create();
    form->show();
    QList<QAction *> actions = form->ToolBar1->actions();
    for (QMenu *m : {form->MatlabMenu, form->WindowsMenu, form->SettingsMenu, form->HelpMenu})
        actions += m->actions();
    QStringList enabled;
    for (QAction *a : actions)
        if (!a->isSeparator() && a->isEnabled())
            enabled << a->text();
    enabled.removeAll(QString()); // the brightness track bar's place
    EXPECT_EQ(enabled, (QStringList{"File Manager", "Matlab", "Scripting IDE", "Start Matlab...",
                                    "Stop Matlab", "File Manager", "&Scripting IDE...",
                                    "&Preferences...", "&Cloud Storage Settings...",
                                    "About Orlix...", "Orlix Help...",
                                    "Scripting Language Help..."}));
}

TEST_F(MainformTest, TheStripHoldsItsMenuAndToolBarsOnly)
{
    auto form = create();
    form->show();
    QCoreApplication::processEvents();
    const auto bottomOfBars = [&form] {
        int bottom = form->menuBar()->geometry().bottom();
        for (ToolStrip *t : {form->ToolBar1, form->ScriptToolBar})
            if (t->isVisible())
                bottom = std::max(bottom, t->mapTo(form.get(), QPoint(0, t->height() - 1)).y());
        return bottom + 1;
    };
    EXPECT_EQ(form->height(), bottomOfBars());
    form->SetScriptingStatus(scsReady);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->height(), bottomOfBars());
}

TEST(Program, RegistrationSwitchEndsBeforeAnyWindow)
{
    // A system folder that cannot be made: the failure is reported, the exit code says so.
    QTemporaryDir dir;
    const QString blocked = dir.filePath(QStringLiteral("file"));
    QFile(blocked).open(QIODevice::WriteOnly);
    const QByteArray saved = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", blocked.toUtf8());
    const orlix::test::ProcessResult r = orlix::test::runProgram(ORLIX_PROGRAM, {"-RegServer"});
    qputenv("XDG_DATA_DIRS", saved);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("dbus-1")) << r.err.toStdString();
}

// Registration for the user on a nearly full disk: the activation file keeps its old
// bytes or takes all the new ones, and a failure is reported with a non-zero exit code.
TEST(Program, PerUserRegistrationOnAFullDiskKeepsTheActivationFile)
{
    orlix::test::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.error().toStdString() << ")";
    orlix::test::ScopedEnv env;
    env.set("XDG_DATA_HOME", disk.path());
    const QString name = QStringLiteral("dbus-1/services/Orlix.Application.service");
    // A first registration makes every file; the table then replaces the one.
    ASSERT_EQ(orlix::test::runProgram(ORLIX_PROGRAM, {"/REGSERVERPERUSER"}).exitCode, 0);
    const QByteArray wanted = orlix::test::readFile(disk.file(name));
    ASSERT_TRUE(wanted.contains("-Embedding"));
    const QByteArray old =
        "[D-BUS Service]\nName=Orlix.Application\nExec=\"/old/orlix\" -Embedding\n";
    orlix::test::runSaveTable(
        disk, name, old, wanted,
        [](const QString &, QString *message) {
            const orlix::test::ProcessResult r =
                orlix::test::runProgram(ORLIX_PROGRAM, {"/REGSERVERPERUSER"});
            *message = QString::fromLocal8Bit(r.err);
            return r.exitCode == 0;
        },
        [](const orlix::test::SaveOutcome &out) {
            if (!out.reported) {
                EXPECT_TRUE(out.message.contains("No space left on device"))
                    << out.message.toStdString();
            }
        });
}

} // namespace

TEST_F(MainformTest, ScriptingIDEOpensTheScriptWindowAndItsScriptsStayRecent)
{
    orlix::vbscript::registerEngine();
    orlix::jscript::registerEngine();
    auto form = create();
    const orlix::com::ComPtr<TAutoOrlix> site = TAutoOrlix::Create(form.get());
    AutoAppu::Bind(site.get());
    form->m_autoApp = site.get();
    form->show();
    ScriptedPrompts prompts;

    form->ScriptingIDEMenuItem->trigger();
    ASSERT_NE(ScriptWnd, nullptr);
    ASSERT_TRUE(waitFor([&] {
        return form->ScriptingStatus() == scsReady && ScriptWnd->ComboBox1->count() == 11;
    }));
    EXPECT_TRUE(form->ScriptingIDEMenuItem->isChecked());
    EXPECT_TRUE(form->ScriptEditorShowBtn->isChecked());
    EXPECT_FALSE(form->ScriptToolBar->isHidden());
    EXPECT_EQ(form->btn[1]->text(), "Button 2");
    EXPECT_EQ(form->ClickonButton[1]->text(), "&2 Click on Button 2");
    activate(ScriptWnd);
    EXPECT_EQ(form->activeWindow.data(), ScriptWnd);
    EXPECT_TRUE(form->SaveScriptMenuItem->isEnabled());

    // A script file read shows its names and goes to the Scripting menu.
    TScriptModel model = TScriptModel::NewScript(TScriptModel::Language::VBScript);
    model.btnNames[2] = "A&B";
    model.scriplets[0] = "x = 1";
    const QString file = m_dir.file("one.QSCRPT");
    ASSERT_TRUE(WriteScriptFile(file, model, nullptr));
    ASSERT_TRUE(ScriptWnd->OpenScript(file));
    EXPECT_EQ(form->btn[1]->text(), "A&&B");
    EXPECT_EQ(form->ClickonButton[1]->text(), "&2 Click on A&&B");
    EXPECT_EQ(form->ScriptingMenu->actions().last()->text(), "&1 one.QSCRPT");

    // Run and End Script from the strip.
    form->StartScriptBtn->trigger();
    EXPECT_EQ(form->ScriptingStatus(), scsRunning);
    EXPECT_TRUE(ScriptWnd->RunScriptBtn->isChecked());
    EXPECT_TRUE(form->ClickonButton[0]->isEnabled());
    // A recent script is not opened while a script runs.
    ScriptWnd->SynEdit1->setText("y = 2");
    form->ScriptingMenu->actions().last()->trigger();
    EXPECT_EQ(ScriptWnd->SynEdit1->text(), "y = 2");
    form->StopScriptBtn->trigger();
    ASSERT_TRUE(waitFor([&] { return form->ScriptingStatus() == scsReady; }));
    prompts.answer(mrNo);
    form->ScriptingMenu->actions().last()->trigger();
    EXPECT_EQ(ScriptWnd->SynEdit1->text(), "x = 1");

    // Closing it from the strip ends the scripting.
    form->ScriptEditorShowBtn->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ScriptWnd, nullptr);
    EXPECT_EQ(form->ScriptingStatus(), scsNoScript);
    EXPECT_FALSE(form->ScriptingIDEMenuItem->isChecked());
    EXPECT_TRUE(form->ScriptToolBar->isHidden());
    // The recent scripts are written back when the main window goes.
    form.reset();
    AutoAppu::Bind(nullptr);
    EXPECT_EQ(ini().ReadString("", "Scripts1", ""), file);
}


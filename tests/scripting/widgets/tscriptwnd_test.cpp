// The script window with a real script thread and both engines; a fake main
// window takes the scripting status and the messages, prompts are scripted.

#include "common/orlixmessages.h"
#include "common/orlixu.h"
#include "common/widgets/promptservice.h"
#include "platform/jscript/jscript.h"
#include "platform/jscript/jscriptmodule.h"
#include "platform/settings/tregistryinifile.h"
#include "platform/vbscript/vbsengine.h"
#include "scripting/autoappu.h"
#include "scripting/iautomationhost.h"
#include "scripting/tautoorlix.h"
#include "scripting/widgets/iscriptmainwindow.h"
#include "scripting/widgets/trenamebtnfrm.h"
#include "scripting/widgets/tscriptdebugger.h"
#include "scripting/widgets/tscriptwnd.h"

#include "testsupport.h"

#include <Qsci/qsciscintilla.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <functional>

using namespace std::chrono_literals;

namespace {

class FakeMain : public QObject, public IScriptMainWindow
{
public:
    // Registers this object as the receiver of the end-script and scripting-ready messages, so
    // they arrive through event() below. The destructor clears both registrations again.
    FakeMain()
    {
        orlix::SetOrlixMessageReceiver(orlix::WM_ENDSCRIPT, this);
        orlix::SetOrlixMessageReceiver(orlix::WM_SETSCRIPTINGREADY, this);
    }
    ~FakeMain() override
    {
        orlix::SetOrlixMessageReceiver(orlix::WM_ENDSCRIPT, nullptr);
        orlix::SetOrlixMessageReceiver(orlix::WM_SETSCRIPTINGREADY, nullptr);
    }

    // The automation object created with this main window. AutoApp() hands it out, and the
    // fixture's SetUp binds AutoAppu to it.
    orlix::com::ComPtr<TAutoOrlix> site = TAutoOrlix::Create(this);
    // Starts at scsNoScript. The script window moves it through SetScriptingStatus, and the tests
    // compare it with scsReady, scsRunning and scsNoEngine.
    TScriptingStatus status = scsNoScript;
    // Filled wholesale by SetButtonNames; the rename and open tests read single entries such as
    // index 2 or 4.
    std::array<QString, 11> names;
    QStringList opened;
    QWidget *active = nullptr;
    int closedReports = 0;
    int helpOpened = 0;

    TAutoOrlix *AutoApp() override { return site.get(); }
    TScriptingStatus ScriptingStatus() const override { return status; }
    // A status equal to the current one is dropped. Otherwise the global ScriptWnd is told before
    // the field changes, so during ScriptingStatusChanged a call to ScriptingStatus() still
    // returns the old status.
    void SetScriptingStatus(TScriptingStatus s) override
    {
        if (s == status)
            return;
        if (ScriptWnd)
            ScriptWnd->ScriptingStatusChanged(s);
        status = s;
    }
    // Starts only from scsReady, like a disabled Run button. With the status at scsNoEngine or
    // scsRunning the click does nothing, which the missing-engine test relies on.
    void StartScriptBtnClick() override
    {
        if (ScriptWnd && status == scsReady)
            ScriptWnd->BeginScript();
    }
    void StopScriptBtnClick() override
    {
        if (ScriptWnd)
            ScriptWnd->StopScript();
    }
    void SetButtonNames(const std::array<QString, 11> &n) override { names = n; }
    void ScriptFileOpened(const QString &path) override { opened << path; }
    void SetActiveWindow(QWidget *w) override { active = w; }
    QWidget *ActiveWindow() const override { return active; }
    void ScriptingHelpClick() override { ++helpOpened; }
    bool AppTerminates() const override { return false; }
    void ScriptWindowClosed() override { ++closedReports; }

protected:
    // messageOf maps the event to its orlix message. WM_ENDSCRIPT takes the same path as the Stop
    // button, and WM_SETSCRIPTINGREADY sets scsReady. Every other event goes on to QObject::event,
    // so ordinary Qt events keep working.
    bool event(QEvent *e) override
    {
        switch (orlix::OrlixMessageEvent::messageOf(e)) {
        case orlix::WM_ENDSCRIPT:
            StopScriptBtnClick();
            return true;
        case orlix::WM_SETSCRIPTINGREADY:
            SetScriptingStatus(scsReady);
            return true;
        default:
            return QObject::event(e);
        }
    }
};

// Automation host with no open documents or workspace entries. WriteMessage collects each message
// in order, so tests can wait for a script's output such as "js 2" or "b1 3".
class FakeHost : public IAutomationHost
{
public:
    QStringList messages;
    std::vector<TJovFile *> OpenDocuments() const override { return {}; }
    std::vector<TJovFile *> WorkspaceEntries() const override { return {}; }
    void WriteMessage(const QString &msg) override { messages << msg; }
};

// Fixture giving each test a scratch home, both script engines, the fake main window and host, and
// scripted prompts. The window itself is built by open() or by the test.
class ScriptWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Home and the XDG directories point into the scratch directory, so no settings from the
        // user's own configuration are read or written. open() writes the engine choice into
        // config/Orlix.ini there.
        env.set("HOME", dir.path());
        env.set("XDG_CONFIG_HOME", dir.file("config"));
        env.set("XDG_DATA_HOME", dir.file("data"));
        Orlixu::SetUserName(QStringLiteral("alice"));
        // The save dialog is expected to start in this directory. After a save it follows the
        // folder the file went to.
        Orlixu::SetScriptDirectory(dir.path());
        // Both engines are registered anew for every test, because some tests replace a
        // registration with a failing factory or a missing module.
        orlix::vbscript::registerEngine();
        orlix::jscript::registerEngine();
        TAutoOrlix::SetHost(&host);
        AutoAppu::Bind(main.site.get());
        AutoAppu::SetAppTerminates(false);
    }
    void TearDown() override
    {
        // Deletes the global ScriptWnd rather than w. Tests that delete or close the window leave
        // it at nullptr, and deleting nullptr does nothing.
        delete ScriptWnd;
        AutoAppu::Bind(nullptr);
        TAutoOrlix::SetHost(nullptr);
        Orlixu::SetUserName({});
    }

    // Opens the window in the language and waits for its first show's work.
    TScriptWnd *open(bool vbScript = true)
    {
        // The language is written before the window is constructed, so the window's first show
        // starts the engine chosen here.
        TRegistryIniFile ini = TRegistryIniFile::atPath(dir.file("config/Orlix.ini"));
        ini.WriteBool("Scripting engine", "VBScript", vbScript);
        ini.UpdateFile();
        w = new TScriptWnd(&main);
        w->show();
        // Ready means both the status at scsReady and all 11 section entries in ComboBox1. EXPECT
        // rather than ASSERT reports a timeout but still returns w.
        EXPECT_TRUE(waitFor([&] { return main.status == scsReady && w->ComboBox1->count() == 11; }));
        return w;
    }
    bool waitFor(const std::function<bool()> &pred, std::chrono::milliseconds limit = 15s)
    {
        return orlix::test::waitFor(pred, limit);
    }
    QString lastMessage() const
    {
        // split always yields at least one element, so an empty pane gives one empty line and the
        // function returns an empty string.
        const QStringList lines = w->MessageMemo->toPlainText().split('\n');
        return lines.isEmpty() ? QString() : lines.last();
    }
    void run()
    {
        // Goes through the fake main's Start button path, so a run begins only from scsReady. The
        // asserts require the status to be scsRunning and End Script enabled as soon as the call
        // returns. A failed ASSERT leaves only run(), not the test.
        main.StartScriptBtnClick();
        ASSERT_EQ(main.status, scsRunning);
        ASSERT_TRUE(w->EndScriptBtn->isEnabled());
    }
    // Waits for both signs of the end: the status back at scsReady and the window no longer
    // reporting a script in progress.
    bool ended() { return waitFor([&] { return main.status == scsReady && !w->ScriptInProgress(); }); }
    // Texts of every prompt recorded so far, in the order shown, so a test can compare the whole
    // sequence of questions.
    QStringList promptTexts() const
    {
        QStringList out;
        for (const PromptRecord &r : prompts.records())
            out << r.text;
        return out;
    }

    // dir is declared first, so it is built before the environment, main window and prompts that
    // use it, and destroyed after them.
    orlix::test::ScratchDir dir;
    orlix::test::ScopedEnv env;
    FakeMain main;
    FakeHost host;
    // Tests queue answers with answer, answerFile and answerText before the action that prompts,
    // and read what was shown back through records().
    ScriptedPrompts prompts;
    TScriptWnd *w = nullptr;
};

// Exact texts of the two questions, compared with promptTexts() below.
const QString SaveQuestion = "Script has been modified. Do you want to save it?";
const QString AbortQuestion = "Script is in progress. Do you want to abort it?";

TEST_F(ScriptWindow, ANewScriptRunsUntilEndScriptInBothLanguages)
{
    // Each pass deletes its window at the end. The next open() then builds a fresh one in the
    // other language, and the deletion is checked to clear ScriptWnd and return the status to
    // scsNoScript.
    for (const bool vbScript : {true, false}) {
        SCOPED_TRACE(vbScript ? "VBScript" : "JScript");
        open(vbScript);
        EXPECT_EQ(w->windowTitle(), "Scripting Integrated Development Environment");
        EXPECT_EQ(w->StatusFields[1]->text(), "Ready");
        EXPECT_EQ(w->Console->toPlainText(), ">");
        EXPECT_EQ(w->ComboBox1->itemText(1), "Button 1 Clicked code section");
        EXPECT_EQ(w->SynEdit1->text(),
                  vbScript ? "' Enter global code here" : "// Enter global code here");
        EXPECT_FALSE(w->ScriptDirty());
        EXPECT_EQ(w->ScriptGUID(), vbScript ? CLSID_VBScript : CLSID_JScript);
        // F2 opens the scripting help.
        const int help = main.helpOpened;
        QTest::keyClick(w->SynEdit1, Qt::Key_F2);
        EXPECT_EQ(main.helpOpened, help + 1);
        run();
        // A new script holds only template code, so the run starts and the message pane gets its
        // start line.
        EXPECT_TRUE(lastMessage().startsWith("Script started at "));
        EXPECT_EQ(w->StatusFields[1]->text(), "Script Running");
        // The run waits for button presses until End Script.
        QTest::qWait(200);
        EXPECT_TRUE(w->ScriptInProgress());
        w->EndScriptBtn->trigger();
        ASSERT_TRUE(ended());
        // The whole last line is streamed into the failure output, so a wrong result message can
        // be read from the test log.
        EXPECT_TRUE(lastMessage().startsWith("Script was run successfully. ")) << lastMessage().toStdString();
        EXPECT_EQ(w->StatusFields[1]->text(), "Ready");
        EXPECT_TRUE(w->RunScriptBtn->isEnabled());
        EXPECT_TRUE(prompts.records().empty());
        delete w;
        EXPECT_EQ(ScriptWnd, nullptr);
        EXPECT_EQ(main.status, scsNoScript);
    }
}

// The object browser's pane is wide enough for the library's classes, their
// texts whole ("Application : Application Object (...)").
TEST_F(ScriptWindow, TheObjectBrowserShowsItsClassesWhole)
{
    open();
    w->PageControl1->setCurrentWidget(w->ObjectTree);
    QApplication::processEvents();
    // The root's children are the library's classes. Each child's right edge is its rect's left
    // plus the text's advance plus a 4-pixel margin. For example, an item starting at 40 with text
    // 200 wide needs a viewport at least 244 wide.
    const QTreeWidgetItem *root = w->ObjectTree->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    ASSERT_GT(root->childCount(), 0);
    for (int i = 0; i < root->childCount(); ++i) {
        const QRect text = w->ObjectTree->visualItemRect(root->child(i));
        const int right = text.left() +
                          w->ObjectTree->fontMetrics().horizontalAdvance(root->child(i)->text(0)) +
                          4;
        EXPECT_LE(right, w->ObjectTree->viewport()->width())
            << root->child(i)->text(0).toStdString();
    }
    // The wider object pane must not squeeze the editor below a third of the window's width.
    EXPECT_GE(w->SynEdit1->width(), w->width() / 3) << "the editor keeps its room";
}

TEST_F(ScriptWindow, WithoutAnEngineOfTheLanguageNothingRuns)
{
    // The VBScript factory now fails with E_FAIL and hands back no engine. The window is built
    // without open(), and the test expects this failure to leave it at scsNoEngine.
    orlix::script::registerScriptEngine(CLSID_VBScript, [](IActiveScript **engine) -> HRESULT {
        *engine = nullptr;
        return E_FAIL;
    });
    w = new TScriptWnd(&main);
    w->show();
    // Only the section list is awaited, since the status never reaches scsReady here.
    ASSERT_TRUE(waitFor([&] { return w->ComboBox1->count() == 11; }));
    EXPECT_EQ(main.status, scsNoEngine);
    EXPECT_FALSE(w->RunScriptBtn->isEnabled());
    EXPECT_TRUE(w->Console->isReadOnly());
    // The status is scsNoEngine, so the fake main's Start path does nothing and no run begins.
    main.StartScriptBtnClick();
    EXPECT_FALSE(w->ScriptInProgress());
    delete w;
    // Puts the real VBScript factory back for the rest of the test run.
    orlix::vbscript::registerEngine();
}

// JScript's engine as the program reaches it, from a module that is not
// there: nothing runs, and the message pane says which module failed.
TEST_F(ScriptWindow, AMissingEngineModuleIsNamedInTheMessagePane)
{
    // The JScript engine is pointed at a module path under the scratch directory that does not
    // exist, and the settings select JScript.
    orlix::jscript::registerEngineModule(dir.file("no-module"));
    TRegistryIniFile ini = TRegistryIniFile::atPath(dir.file("config/Orlix.ini"));
    ini.WriteBool("Scripting engine", "VBScript", false);
    ini.UpdateFile();
    w = new TScriptWnd(&main);
    w->show();
    ASSERT_TRUE(waitFor([&] { return w->ComboBox1->count() == 11; }));
    EXPECT_EQ(main.status, scsNoEngine);
    EXPECT_FALSE(w->RunScriptBtn->isEnabled());
    const QString pane = w->MessageMemo->toPlainText();
    EXPECT_TRUE(pane.startsWith("The JScript engine cannot be loaded: ")) << pane.toStdString();
    // The loader's reason names the module asked for, not another name it tried.
    EXPECT_TRUE(pane.contains(dir.file("no-module/liborlixjscript.so") +
                              ": cannot open shared object file: No such file or directory"))
        << pane.toStdString();
    // A name with the lib prefix doubled must not appear anywhere in the pane.
    EXPECT_FALSE(pane.contains("libliborlix")) << pane.toStdString();
    delete w;
    orlix::jscript::registerEngine();
}

TEST_F(ScriptWindow, ARunTimeErrorSelectsTheLineAndNamesTheSection)
{
    const struct
    {
        bool vbScript;
        const char *section3;
        const char *global;
        const char *line2;
    } cases[] = {
        {true, "Sub Application_Btn3_Click()\r\n    x = 1 / 0\r\nEnd Sub", "Application_Btn3_Click",
         "    x = 1 / 0"},
        {false, "function Application_Btn3_Click()\r\n{ var o = null; o.x = 1;\r\n}",
         "Application_Btn3_Click();", "{ var o = null; o.x = 1;"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.vbScript ? "VBScript" : "JScript");
        open(c.vbScript);
        // Section 3 is written straight into the model while section 0 is shown, then the editor's
        // text becomes the global section.
        w->Script().scriplets[3] = c.section3;
        w->SynEdit1->setText(c.global);
        const std::size_t before = prompts.records().size();
        // The answer for the single error box the failure raises.
        prompts.answer(mrOk);
        run();
        ASSERT_TRUE(ended());
        ASSERT_EQ(prompts.records().size(), before + 1);
        const PromptRecord box = prompts.records().back();
        EXPECT_EQ(box.type, mtError);
        EXPECT_TRUE(box.text.contains(
            "\r\nError in \"Button 3 Clicked code section\" code section: line 2, column 1 =>  " +
            QString(c.line2) + "\r\n"))
            << box.text.toStdString();
        // After the error the window shows the failing section and selects that line's text
        // without its line end.
        EXPECT_EQ(w->ComboBox1->currentIndex(), 3);
        EXPECT_EQ(w->ShownSection(), 3);
        EXPECT_EQ(w->SynEdit1->selectedText(), c.line2);
        EXPECT_EQ(lastMessage(), "Script aborted.");
        EXPECT_TRUE(w->MessageMemo->toPlainText().contains("code section: line 2"));
        EXPECT_FALSE(w->ScriptSuccess());
        // The engine serves the next run.
        w->ShowSection(0);
        // A plain global statement with no call: after the error the same window must start and
        // end a new run normally.
        w->SynEdit1->setText(c.vbScript ? "x = 1" : "var x = 1;");
        run();
        w->EndScriptBtn->trigger();
        ASSERT_TRUE(ended());
        EXPECT_TRUE(lastMessage().startsWith("Script was run successfully. "));
        delete w;
    }
}

TEST_F(ScriptWindow, SaveOfANeverSavedScriptAsksForTheFileThenWritesThere)
{
    open();
    w->SynEdit1->setText("MsgBox 1");
    EXPECT_TRUE(w->ScriptDirty());
    const QString base = dir.file("scripts/first");
    QDir().mkpath(dir.file("scripts"));
    // The answer has no extension; the window adds ".QSCRPT", giving the path checked below.
    prompts.answerFile(base);
    ASSERT_TRUE(w->Save());
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].kind, PromptKind::SaveFile);
    EXPECT_EQ(prompts.records()[0].caption, "Save QEL Script");
    // The dialog starts in the script directory set in SetUp. After the save the directory follows
    // to scripts/.
    EXPECT_EQ(prompts.records()[0].defaultText, dir.path());
    const QString path = base + ".QSCRPT";
    EXPECT_EQ(w->FileName(), path);
    EXPECT_EQ(w->windowTitle(), "Scripting Integrated Development Environment - first.QSCRPT");
    EXPECT_EQ(Orlixu::ScriptDirectory(), dir.file("scripts"));
    EXPECT_FALSE(w->ScriptDirty());
    TScriptModel read;
    QString message;
    // Reading the file back checks its content: section 0 holds the editor's text and section 1
    // still the template.
    ASSERT_EQ(ReadScriptFile(path, &read, &message), feOK);
    EXPECT_EQ(read.scriplets[0], "MsgBox 1");
    EXPECT_EQ(read.scriplets[1], w->Script().scriplets[1]);

    // A file that cannot be written is reported; the script stays as it was.
    w->SynEdit1->setText("MsgBox 3");
    // The folder does not exist, so the save fails. The error box names the file, and the name,
    // title and modified state stay as they were.
    prompts.answerFile(dir.file("missing/folder/x.QSCRPT"));
    EXPECT_FALSE(w->SaveAs());
    EXPECT_EQ(prompts.records().back().type, mtError);
    EXPECT_TRUE(prompts.records().back().text.contains("x.QSCRPT"));
    EXPECT_TRUE(w->ScriptDirty());
    EXPECT_EQ(w->FileName(), path);
    EXPECT_EQ(w->windowTitle(), "Scripting Integrated Development Environment - first.QSCRPT");
    // Recorded so the next Save can prove that no dialog was shown.
    const std::size_t asked = prompts.records().size();

    // The next Save writes the same file without asking.
    w->SynEdit1->setText("MsgBox 2");
    ASSERT_TRUE(w->Save());
    EXPECT_EQ(prompts.records().size(), asked);
    ASSERT_EQ(ReadScriptFile(path, &read, &message), feOK);
    EXPECT_EQ(read.scriplets[0], "MsgBox 2");
    EXPECT_EQ(w->windowTitle(), "Scripting Integrated Development Environment - first.QSCRPT");
    // Save As another name: the caption names the new file, as after opening it.
    prompts.answerFile(dir.file("scripts/second"));
    ASSERT_TRUE(w->SaveAs());
    EXPECT_EQ(w->FileName(), dir.file("scripts/second.QSCRPT"));
    EXPECT_EQ(w->windowTitle(), "Scripting Integrated Development Environment - second.QSCRPT");

    // The text export: the sections each followed by a line end.
    prompts.answerFile(dir.file("scripts/plain"));
    ASSERT_TRUE(w->SaveAsText());
    EXPECT_EQ(prompts.records().back().caption, "Save QEL Script As Text");
    // Each section ends with "\r\n", so section 0's "MsgBox 2" is followed directly by section 1's
    // "Sub ".
    EXPECT_TRUE(orlix::test::readFile(dir.file("scripts/plain.txt")).startsWith("MsgBox 2\r\nSub "));
}

// Saving on a small disk through the window: the error box names the disk's reason, the
// old file stays whole and a failed save leaves the script as modified as it was.
TEST_F(ScriptWindow, SaveOnAFullDiskShowsTheReasonAndKeepsTheOldFile)
{
    // SmallDisk mounts a small tmpfs; where that cannot be done the test is skipped rather than
    // failed.
    orlix::test::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.error().toStdString() << ")";
    open();
    w->SynEdit1->setText(QString(3000, u'x'));
    // Two encodings of the script, a 3000-character one and a longer one, which runSaveTable uses
    // as the old file's and the new save's contents.
    const QByteArray old = w->Script().Encode();
    w->SynEdit1->setText(QStringLiteral("MsgBox 1\r\n") + QString(3000, u'y'));
    const QByteArray saved = w->Script().Encode();
    bool dirtyBefore = true;
    orlix::test::runSaveTable(
        disk, QStringLiteral("run.QSCRPT"), old, saved,
        [&](const QString &path, QString *message) {
            // The modified state is captured before each save, so a failed save can be checked to
            // leave it unchanged.
            dirtyBefore = w->ScriptDirty();
            const std::size_t before = prompts.records().size();
            prompts.answerFile(path);
            const bool ok = w->SaveAs();
            // More than one new record means an error box followed the file dialog; its text
            // becomes the reported message.
            if (prompts.records().size() > before + 1)
                *message = prompts.records().back().text;
            return ok;
        },
        [&](const orlix::test::SaveOutcome &out) {
            // When the outcome is reported, the script must now be unmodified. Otherwise the last
            // prompt must be the error box with the disk's no-space reason, and the modified state
            // must be as before.
            if (out.reported) {
                EXPECT_FALSE(w->ScriptDirty());
                return;
            }
            EXPECT_EQ(prompts.records().back().type, mtError);
            EXPECT_EQ(out.message,
                      QStringLiteral("Cannot create file \"%1\". No space left on device.")
                          .arg(disk.file("run.QSCRPT")));
            EXPECT_EQ(w->ScriptDirty(), dirtyBefore);
        });
}

TEST_F(ScriptWindow, ReplacingAModifiedOrRunningScriptAsksFirst)
{
    open();
    w->SynEdit1->setText("' mine");
    run();
    // Cancel keeps the old script and its run.
    prompts.answer(mrCancel);
    w->NewScript();
    EXPECT_EQ(promptTexts(), QStringList{AbortQuestion});
    EXPECT_EQ(w->SynEdit1->text(), "' mine");
    EXPECT_TRUE(w->ScriptInProgress());
    // OK ends the run; the modified script is offered for saving.
    prompts.answer(mrOk);
    prompts.answer(mrNo);
    w->NewScript();
    EXPECT_EQ(promptTexts(), (QStringList{AbortQuestion, AbortQuestion, SaveQuestion}));
    EXPECT_EQ(w->SynEdit1->text(), "' Enter global code here");
    EXPECT_FALSE(w->ScriptDirty());
    ASSERT_TRUE(ended());

    // Without a run a modified script is offered for saving before New Script
    // and before a script file replaces it; an unmodified one is replaced at once.
    w->NewScript();
    EXPECT_EQ(prompts.records().size(), 3u);
    const QString file = dir.file("kept.QSCRPT");
    TScriptModel model = TScriptModel::NewScript(TScriptModel::Language::VBScript);
    model.scriplets[0] = "' from the file";
    // A button name with "&" must reach the main window and the section list exactly as written.
    model.btnNames[4] = "Four & more";
    ASSERT_TRUE(WriteScriptFile(file, model, nullptr));
    w->SynEdit1->setText("' changed");
    // Declines the save question that the modified text raises before the file replaces it.
    prompts.answer(mrNo);
    ASSERT_TRUE(w->OpenScript(file));
    EXPECT_EQ(promptTexts().last(), SaveQuestion);
    EXPECT_EQ(w->SynEdit1->text(), "' from the file");
    EXPECT_EQ(w->windowTitle(), "Scripting Integrated Development Environment - kept.QSCRPT");
    // The main window is told of the opened file exactly once.
    EXPECT_EQ(main.opened, QStringList{file});
    EXPECT_EQ(main.names[4], "Four & more");
    EXPECT_EQ(w->ComboBox1->itemText(4), "Four & more Clicked code section");
    EXPECT_FALSE(w->ScriptDirty());
    // Yes saves it to its file first.
    w->SynEdit1->setText("' saved on the way");
    // The script now has a file name, so Yes writes to that file without a dialog, which reading
    // it back confirms.
    prompts.answer(mrYes);
    w->NewScript();
    TScriptModel read;
    ASSERT_EQ(ReadScriptFile(file, &read, nullptr), feOK);
    EXPECT_EQ(read.scriplets[0], "' saved on the way");
}

TEST_F(ScriptWindow, ScriptFilesThatCannotBeReadLeaveTheScript)
{
    open();
    w->SynEdit1->setText("' mine");
    // 500 zero bytes whose first byte 15 is followed by the 15 characters of a signature other
    // than the expected one.
    QByteArray header(500, '\0');
    header[0] = 15;
    header.replace(1, 15, "XEL Script File");
    ASSERT_TRUE(orlix::test::writeFile(dir.file("other.QSCRPT"), header));
    // The second file carries the expected signature but bytes 32 and 33 set to 0xFF; the window
    // is expected to reject it as an old version.
    QByteArray old = header;
    old.replace(1, 15, "QEL Script File");
    old[32] = char(0xFF);
    old[33] = char(0xFF);
    ASSERT_TRUE(orlix::test::writeFile(dir.file("old.QSCRPT"), old));
    const struct
    {
        const char *name;
        const char *reason;
    } cases[] = {
        {"other.QSCRPT", "This file is not a QEL script file."},
        {"old.QSCRPT", "Old script version."},
    };
    for (const auto &c : cases) {
        // The script is modified, so each open first asks about saving; No goes straight on to
        // reading the file.
        prompts.answer(mrNo); // not saved first
        EXPECT_FALSE(w->OpenScript(dir.file(c.name)));
        EXPECT_EQ(prompts.records().back().type, mtError);
        EXPECT_EQ(prompts.records().back().text,
                  QString("Cannot open script file %1.\r\n%2").arg(c.name, c.reason));
    }
    // After both failures the editor text, modified state, file name and the main window's list
    // are all unchanged.
    EXPECT_EQ(w->SynEdit1->text(), "' mine");
    EXPECT_TRUE(w->ScriptDirty());
    EXPECT_TRUE(w->FileName().isEmpty());
    EXPECT_TRUE(main.opened.isEmpty());
}

TEST_F(ScriptWindow, ConsoleEvaluatesOnlyPromptedLines)
{
    open();
    const struct
    {
        const char *typed; // after the prompt ">"
        const char *console;
    } cases[] = {
        {"", ">\n>"},
        {">x", ">>x\n>"},
        {"1", ">1\n>"},
        {"1+1", ">1+1\n2\n>"},
    };
    // Each case clears the console to ">", types after the prompt and presses Return. ">x" has a
    // second '>' and gives no output line, and only "1+1" prints a result, "2".
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        w->ClearConsoleClick();
        QTest::keyClicks(w->Console, c.typed);
        QTest::keyClick(w->Console, Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return w->Console->toPlainText().endsWith("\n>"); }));
        // A short extra wait lets any late output arrive, so the comparison also proves that
        // nothing more was written.
        QTest::qWait(50);
        EXPECT_EQ(w->Console->toPlainText(), c.console);
    }
    // While a script runs the console takes no line and evaluates nothing.
    w->SynEdit1->setText("x = 1");
    run();
    w->ClearConsoleClick();
    QTest::keyClicks(w->Console, "1+1");
    QTest::keyClick(w->Console, Qt::Key_Return);
    // While running, Return answers with "Script is running" and a fresh prompt instead of
    // evaluating.
    EXPECT_EQ(w->Console->toPlainText(), ">\nScript is running\n>");
    w->EndScriptBtn->trigger();
    ASSERT_TRUE(ended());
    // A console evaluation leaves the scripting status alone.
    EXPECT_EQ(main.status, scsReady);
}

TEST_F(ScriptWindow, SwitchingTheLanguageAsksThenGivesTheJScriptTemplates)
{
    open();
    w->SynEdit1->setText("' mine");
    prompts.answer(mrNo);
    // The modified script raises the save question first; No discards it and the JScript templates
    // replace it.
    w->JavaScriptItem->trigger();
    EXPECT_EQ(promptTexts(), QStringList{SaveQuestion});
    EXPECT_FALSE(w->VBScriptItem->isChecked());
    EXPECT_TRUE(w->JavaScriptItem->isChecked());
    EXPECT_EQ(w->ScriptGUID(), CLSID_JScript);
    EXPECT_EQ(w->SynEdit1->text(), "// Enter global code here");
    w->ShowSection(1);
    EXPECT_TRUE(w->SynEdit1->text().startsWith("function Application_Btn1_Click()"));
    EXPECT_FALSE(w->ScriptDirty());
    EXPECT_EQ(main.status, scsReady);
    // The new engine runs the script.
    w->ShowSection(0);
    w->SynEdit1->setText("WriteMessage('js ' + (1 + 1));");
    run();
    // WriteMessage reaches FakeHost; "js 2" shows that the JScript engine evaluated 1 + 1.
    ASSERT_TRUE(waitFor([&] { return host.messages.contains("js 2"); }));
    w->EndScriptBtn->trigger();
    ASSERT_TRUE(ended());
    // The language is kept for the next window.
    w->close();
    // Flushing deferred deletes lets the closed window destroy itself, after which ScriptWnd is
    // nullptr and the main window has been told once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ScriptWnd, nullptr);
    EXPECT_EQ(main.closedReports, 1);
    // ReadBool's fallback is true, so a false result shows that the closing window wrote JScript
    // into the settings.
    EXPECT_FALSE(TRegistryIniFile::atPath(dir.file("config/Orlix.ini"))
                     .ReadBool("Scripting engine", "VBScript", true));
}

TEST_F(ScriptWindow, ClosingDuringAnEndlessLoopEndsTheRunAndAsksAboutTheScript)
{
    open();
    w->SynEdit1->setText("Do: Loop");
    run();
    // The wait lets the endless loop start before the close.
    QTest::qWait(100);
    ASSERT_TRUE(w->ScriptInProgress());
    // OK to the termination notice, then No to the save question.
    prompts.answer(mrOk);
    prompts.answer(mrNo);
    w->close();
    EXPECT_EQ(promptTexts(), (QStringList{"Current script will be terminated.", SaveQuestion}));
    // The window goes, and the engine with it, at once although the loop never ends.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] { return ScriptWnd == nullptr; }, 5s));
    // Although the wait allows 5 s, the window must be gone within 3 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(main.status, scsNoScript);
    EXPECT_EQ(main.closedReports, 1);
}

// The window with its debugger over a real run: a breakpoint in a button
// procedure, stepping from the Debug menu, and each way of leaving a break.
TEST_F(ScriptWindow, TheDebuggerStopsAButtonProcedureAndEveryWayOutOfTheBreakWorks)
{
    const struct
    {
        bool vbScript;
        const char *s1, *s0;
    } languages[] = {
        {true,
         "Sub Application_Btn1_Click()\r\n  Dim x : x = 1\r\n  x = x + 2\r\n"
         "  WriteMessage \"b1 \" & x\r\nEnd Sub",
         "WriteMessage \"ready\""},
        {false,
         "function Application_Btn1_Click() {\r\n  var x = 1;\r\n  x = x + 2;\r\n"
         "  WriteMessage('b1 ' + x);\r\n}",
         "WriteMessage('ready');"},
    };
    for (const auto &language : languages) {
        SCOPED_TRACE(language.vbScript ? "VBScript" : "JScript");
        host.messages.clear();
        open(language.vbScript);
        ASSERT_TRUE(w->DebugMenu->menuAction()->isVisible());
        const auto action = [&](const QString &text) -> QAction * {
            for (QAction *a : w->DebugMenu->actions())
                if (a->text() == text)
                    return a;
            ADD_FAILURE() << "no item " << text.toStdString();
            return nullptr;
        };
        // markersAtLine returns a bit mask with one bit per marker number.
        const auto marked = [&](int line, int marker) {
            return (w->SynEdit1->markersAtLine(line) & (1 << marker)) != 0;
        };
        const auto stoppedAt = [&](int line) {
            return waitFor([&] {
                return w->CurrentExecutionScripletIndex() == 1 &&
                       w->CurrentExecutionScripletLine() == line;
            });
        };
        // The text of the current line and of a breakpoint's line is written
        // in white on their blue and red.
        const auto whiteText = [&](int line) {
            // Reads the indicator value at the line's first character; nonzero means white text.
            return w->SynEdit1->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT,
                                              TScriptDebugger::MarkedLineTextIndicator,
                                              w->SynEdit1->positionFromLineIndex(line, 0)) != 0;
        };
        const auto b1Count = [&] { return host.messages.count("b1 3"); };
        const auto pressAndStop = [&] {
            QCoreApplication::processEvents();
            AutoAppu::FireEvent(1);
            return stoppedAt(2);
        };
        w->ShowSection(0);
        w->SynEdit1->setText(language.s0);
        w->ShowSection(1);
        w->SynEdit1->setText(language.s1);
        // F5 on the caret's line.
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        w->SynEdit1->setFocus();
        w->SynEdit1->setCursorPosition(2, 0);
        QTest::keyClick(w->SynEdit1, Qt::Key_F5);
        ASSERT_TRUE(w->Debugger()->HasBreakpoints());
        EXPECT_TRUE(marked(2, TScriptDebugger::EnabledBreakpointMarker));
        EXPECT_TRUE(whiteText(2));
        EXPECT_FALSE(whiteText(1));
        // Section 0 is shown again, so the stop must bring section 1 back by itself.
        w->ShowSection(0);

        // The press stops at the line: its section shown, the line blue, the call stack in front.
        run();
        // "ready" shows that the global code ran. Before any break, breakpoint editing and
        // stepping are disabled.
        ASSERT_TRUE(waitFor([&] { return host.messages.contains("ready"); }));
        EXPECT_FALSE(action("&Add/Remove Breakpoint...")->isEnabled());
        EXPECT_FALSE(action("Step &Over")->isEnabled());
        ASSERT_TRUE(pressAndStop());
        EXPECT_EQ(w->ComboBox1->currentIndex(), 1);
        EXPECT_EQ(w->SynEdit1->text(), language.s1);
        EXPECT_EQ(w->StatusFields[1]->text(), "BREAKPOINT HIT");
        EXPECT_EQ(w->StatusFields[4]->text(),
                  "Breakpoint in section code Button 1 Clicked code section, line 3");
        EXPECT_TRUE(marked(2, TScriptDebugger::CurrentLineMarker));
        EXPECT_FALSE(marked(2, TScriptDebugger::EnabledBreakpointMarker));
        EXPECT_TRUE(whiteText(2));
        EXPECT_EQ(w->PageControl1->currentWidget(), w->CallStack);
        const QString top = w->CallStack->toPlainText().split('\n').value(0);
        // The top frame is seven spaces, one hex digit, " - " and the procedure's name.
        EXPECT_TRUE(
            QRegularExpression("^ {7}[0-9a-f] - Application_Btn1_Click$").match(top).hasMatch())
            << top.toStdString();
        for (const char *name :
             {"Step &Over", "Trace &Into", "Continue", "Evaluate...", "Variables..."})
            EXPECT_TRUE(action(name)->isEnabled()) << name;

        // Step Over, then Continue, from the menu.
        action("Step &Over")->trigger();
        ASSERT_TRUE(stoppedAt(3));
        EXPECT_EQ(w->StatusFields[1]->text(), "STEP MODE");
        EXPECT_TRUE(marked(3, TScriptDebugger::CurrentLineMarker));
        EXPECT_TRUE(whiteText(3));
        EXPECT_FALSE(whiteText(4)); // the line only
        EXPECT_TRUE(marked(2, TScriptDebugger::EnabledBreakpointMarker));
        EXPECT_TRUE(whiteText(2));
        action("Continue")->trigger();
        // Continue finishes the procedure: x is 1 + 2, so "b1 3" is written once. A line of -1
        // means no current line.
        ASSERT_TRUE(waitFor([&] { return b1Count() == 1; }));
        EXPECT_EQ(w->CurrentExecutionScripletLine(), -1);
        EXPECT_EQ(w->StatusFields[1]->text(), "Script running");
        EXPECT_FALSE(action("Continue")->isEnabled());
        EXPECT_FALSE(marked(3, TScriptDebugger::CurrentLineMarker));
        EXPECT_FALSE(whiteText(3));

        // End Script at a break: the procedure goes on without breaks and the run ends well.
        ASSERT_TRUE(pressAndStop());
        w->EndScriptBtn->trigger();
        ASSERT_TRUE(ended());
        EXPECT_EQ(b1Count(), 2);
        EXPECT_TRUE(lastMessage().startsWith("Script was run successfully. "))
            << lastMessage().toStdString();
        EXPECT_EQ(w->StatusFields[1]->text(), "Ready");
        EXPECT_EQ(w->CurrentExecutionScripletLine(), -1);
        EXPECT_TRUE(marked(2, TScriptDebugger::EnabledBreakpointMarker));
        EXPECT_FALSE(marked(2, TScriptDebugger::CurrentLineMarker));
        EXPECT_TRUE(action("&Add/Remove Breakpoint...")->isEnabled());

        // Cancel to the abort question keeps the script and its run, not its breakpoints.
        run();
        ASSERT_TRUE(pressAndStop());
        // Cancel keeps the run going but the breakpoints are cleared, so the clear and enable
        // items are disabled.
        prompts.answer(mrCancel);
        w->NewScript();
        EXPECT_EQ(promptTexts().last(), AbortQuestion);
        EXPECT_TRUE(w->ScriptInProgress());
        EXPECT_EQ(w->SynEdit1->text(), language.s1);
        EXPECT_FALSE(w->Debugger()->HasBreakpoints());
        EXPECT_FALSE(action("Clear All Breakpoints")->isEnabled());
        EXPECT_FALSE(action("Enabled/Disable Breakpoints...")->isEnabled());
        action("Continue")->trigger();
        // Continue finishes the stopped call (third "b1 3"); the next press runs straight through
        // (fourth) without stopping.
        ASSERT_TRUE(waitFor([&] { return b1Count() == 3; }));
        // The cleared breakpoint no longer stops the run.
        AutoAppu::FireEvent(1);
        ASSERT_TRUE(waitFor([&] { return b1Count() == 4; }));
        EXPECT_EQ(w->CurrentExecutionScripletLine(), -1);
        w->EndScriptBtn->trigger();
        ASSERT_TRUE(ended());

        // Closing at a break ends the run and the engine at once.
        w->ShowSection(1);
        w->SynEdit1->setCursorPosition(2, 0);
        action("&Add/Remove Breakpoint...")->trigger();
        run();
        ASSERT_TRUE(pressAndStop());
        prompts.answer(mrOk);
        prompts.answer(mrNo);
        // Prompts before this point are skipped, so only the ones raised by the close are
        // compared.
        const size_t asked = prompts.records().size();
        w->close();
        ASSERT_TRUE(waitFor([&] { return ScriptWnd == nullptr; }, 5s));
        // The window is destroyed, so w must not be used again in this pass.
        w = nullptr;
        // The script thread is gone along with the window.
        EXPECT_EQ(AutoAppu::ScriptThread(), nullptr);
        EXPECT_EQ(promptTexts().mid(int(asked)),
                  (QStringList{"Current script will be terminated.", SaveQuestion}));
        // Nothing of the ended run comes later: no procedure, no ready status.
        QTest::qWait(100);
        EXPECT_EQ(b1Count(), 4);
        EXPECT_EQ(main.status, scsNoScript);
    }
}

TEST_F(ScriptWindow, RenamedButtonsShowEverywhereCutTo31Characters)
{
    open();
    // RenameButtonsClick blocks until its dialog closes, so the dialog is driven from a zero-delay
    // timer that fires inside the dialog's loop. An ASSERT there leaves only the lambda.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TRenameBtnFrm *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Edit1->text(), "Button 1");
        // Row 1 is the second button. Forty x's are typed and cut to 31, and the name lands in
        // names[2], while names[3] keeps "Button 3".
        dialog->ListBox1->setCurrentRow(1);
        dialog->Edit1->clear();
        QTest::keyClicks(dialog->Edit1, QString(40, 'x'));
        dialog->RenameBtn->click();
        dialog->OKBtn->click();
    });
    // Section 5 is shown first; after the rename the window is back at section 0.
    w->ShowSection(5);
    w->RenameButtonsClick();
    const QString name(31, 'x');
    EXPECT_EQ(main.names[2], name);
    EXPECT_EQ(main.names[3], "Button 3");
    EXPECT_EQ(w->ComboBox1->itemText(2), name + " Clicked code section");
    EXPECT_EQ(w->ComboBox1->currentIndex(), 0);
    EXPECT_EQ(w->ShownSection(), 0);
    EXPECT_TRUE(w->ScriptDirty());
    EXPECT_EQ(w->Script().btnNames[2], name);
}

TEST_F(ScriptWindow, TheScriptsBoxesGoThroughThePrompts)
{
    open();
    // mrNo answers the yes/no MsgBox, whose result 7 is VBScript's vbNo. The queued text answers
    // the InputBox.
    prompts.answer(mrNo);
    prompts.answerText("typed");
    w->SynEdit1->setText("WriteMessage MsgBox(\"Go?\", vbYesNo + vbQuestion, \"My title\")\r\n"
                         "WriteMessage InputBox(\"Name?\", \"T\", \"d\")\r\n"
                         "MsgBox \"Untitled\", vbExclamation");
    run();
    ASSERT_TRUE(waitFor([&] { return prompts.records().size() == 3; }));
    EXPECT_EQ(host.messages, (QStringList{"7", "typed"}));
    EXPECT_EQ(prompts.records()[0].type, mtConfirmation);
    EXPECT_EQ(prompts.records()[0].buttons, (TMsgDlgButtons{mbYes, mbNo}));
    // The script's title, else the kind's.
    EXPECT_EQ(prompts.records()[0].caption, "My title");
    EXPECT_EQ(prompts.records()[1].kind, PromptKind::Input);
    EXPECT_EQ(prompts.records()[2].type, mtWarning);
    // The third box has no title, so its caption comes from its kind, "Warning".
    EXPECT_EQ(prompts.records()[2].caption, "Warning");
    w->EndScriptBtn->trigger();
    ASSERT_TRUE(ended());
}

} // namespace

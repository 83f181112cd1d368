// The script debugger with a real editor and a fake script window under the
// offscreen platform, the real script thread and both engines; the test's
// main thread is the GUI thread.

#include "common/widgets/promptservice.h"
#include "platform/jscript/jscript.h"
#include "platform/vbscript/vbsengine.h"
#include "scripting/autoappu.h"
#include "scripting/iautomationhost.h"
#include "scripting/iscriptwindow.h"
#include "scripting/tautoorlix.h"
#include "scripting/tscriptmodel.h"
#include "scripting/widgets/iscriptdebugview.h"
#include "scripting/widgets/tscriptdebugforms.h"
#include "scripting/widgets/tscriptdebugger.h"
#include "tests/support/testpump.h"
#include "testsupport.h"

#include <Qsci/qsciscintilla.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <functional>

using namespace orlix::com;
using namespace std::chrono_literals;

namespace {

QString q(const std::u16string &s)
{
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

std::u16string u(const QString &s)
{
    return std::u16string(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size()));
}

// The script window as the debugger and the host see it.
class FakeWindow : public IScriptDebugView, public IScriptWindow
{
public:
    QWidget owner;
    QsciScintilla editor{&owner};
    TScriptModel script;
    int shown = 0;
    QString status[5];
    QString callStack;
    QStringList messages;
    TScriptDebugger *debugger = nullptr;
    TScriptingStatus scriptingStatus = scsNoScript;
    bool success = true;
    int endScripts = 0;
    bool lastRunSuccess = true;

    QsciScintilla *Editor() override { return &editor; }
    int ShownSection() const override { return shown; }
    void ShowSection(int section) override
    {
        script.scriplets[size_t(shown)] = editor.text();
        shown = section;
        editor.setText(script.scriplets[size_t(section)]);
    }
    QString SectionCaption(int section) const override
    {
        return QStringLiteral("Section %1").arg(section);
    }
    void SetStatusText(int field, const QString &text) override { status[field] = text; }
    void ShowCallStack(const QString &text) override { callStack = text; }
    void WriteMessage(const QString &line) override { messages << line; }
    TScriptModel &Script() override { return script; }
    bool ScriptInProgress() const override { return scriptingStatus == scsRunning; }

    std::u16string ScriptText() override
    {
        script.scriplets[size_t(shown)] = editor.text();
        return u(script.GetScript());
    }
    void EndScript() override
    {
        if (scriptingStatus != scsRunning)
            return;
        ++endScripts;
        lastRunSuccess = success;
        scriptingStatus = scsReady;
        debugger->RunEnded();
    }
    void SetScriptSuccess(bool s) override { success = s; }
    void OnScriptError(unsigned, unsigned, const std::u16string &, const std::u16string &,
                       const std::u16string &description) override
    {
        messages << QStringLiteral("error: ") + q(description);
        EndScript();
    }
    void EndConsoleCommand(const std::u16string &) override {}
    unsigned long long WindowHandle() override { return 0; }
    TScriptingStatus ScriptingStatus() override { return scriptingStatus; }
    void SetScriptingStatus(TScriptingStatus s) override { scriptingStatus = s; }
    int MsgBox(const std::u16string &, int, const std::u16string &) override { return 1; }
    bool InputBox(const std::u16string &, const std::u16string &, const std::u16string &,
                  std::u16string *) override
    {
        return false;
    }
};

class FakeHost : public IAutomationHost
{
public:
    QStringList *messages = nullptr;
    std::vector<TJovFile *> OpenDocuments() const override { return {}; }
    std::vector<TJovFile *> WorkspaceEntries() const override { return {}; }
    void WriteMessage(const QString &msg) override { *messages << msg; }
};

// A widget that keeps the keys it is given.
class KeyTarget : public QWidget
{
public:
    int ctrlF11 = 0;

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_F11)
            ++ctrlF11;
    }
};

void pressCtrlF11(QWidget *target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F11, Qt::ControlModifier);
    QApplication::sendEvent(target, &press);
}

// The same script in both languages, line for line: section 1 is button
// 1's procedure, section 3 a function it calls, section 4 a function
// that never returns, section 0 the global code.
struct Language
{
    const char *name;
    CLSID engine;
    QString s1, s3, s4, s0;
};

void PrintTo(const Language &language, std::ostream *os)
{
    *os << language.name;
}

const Language Languages[] = {
    {"JScript", CLSID_JScript,
     "function Application_Btn1_Click() {\r\n  var x = 1;\r\n  x = x + helper(x);\r\n"
     "  WriteMessage('b1 ' + x);\r\n}",
     "function helper(v) {\r\n  var w = v * 2;\r\n  return w;\r\n}",
     "function spin() {\r\n  while (true) {}\r\n}",
     "var g = 5;\r\nWriteMessage('start');\r\ng = helper(g);\r\nWriteMessage('global ' + g);"},
    {"VBScript", CLSID_VBScript,
     "Sub Application_Btn1_Click()\r\n  Dim x : x = 1\r\n  x = x + helper(x)\r\n"
     "  WriteMessage \"b1 \" & x\r\nEnd Sub",
     "Function helper(v)\r\n  Dim w : w = v * 2\r\n  helper = w\r\nEnd Function",
     "Function spin()\r\n  Do\r\n  Loop\r\nEnd Function",
     "Dim g : g = 5\r\nWriteMessage \"start\"\r\ng = helper(g)\r\nWriteMessage \"global \" & g"},
};

class ScriptDebugger : public ::testing::TestWithParam<Language>
{
protected:
    // The waits for the script thread pass the queue here (the program's
    // windows pass theirs through their guard).
    orlix::test::TestPump pump;
    int mainWindow = 0;
    ComPtr<TAutoOrlix> site = TAutoOrlix::Create(&mainWindow);
    FakeWindow window;
    FakeHost host;
    TScriptDebugger *debugger = nullptr;
    QMenu menu;

    void SetUp() override
    {
        orlix::vbscript::registerEngine();
        orlix::jscript::registerEngine();
        host.messages = &window.messages;
        TAutoOrlix::SetHost(&host);
        TAutoOrlix::SetScriptWindow(&window);
        AutoAppu::Bind(site.get());
        AutoAppu::SetAppTerminates(false);
        AutoAppu::CreateScriptEngine(GetParam().engine);
        debugger = new TScriptDebugger(&window, &window.owner);
        window.debugger = debugger;
        ASSERT_TRUE(debugger->Available());
        debugger->FillMenu(&menu);
        debugger->InstallAbortKey();
        window.script.scriplets[1] = GetParam().s1;
        window.script.scriplets[3] = GetParam().s3;
        window.script.scriplets[4] = GetParam().s4;
        window.script.scriplets[0] = GetParam().s0;
        window.shown = 0;
        window.editor.setText(window.script.scriplets[0]);
    }
    void TearDown() override
    {
        debugger->LeaveBreak(true);
        AutoAppu::DestroyScriptEngine();
        delete debugger;
        AutoAppu::Bind(nullptr);
        TAutoOrlix::SetScriptWindow(nullptr);
        TAutoOrlix::SetHost(nullptr);
    }

    QAction *action(const QString &text)
    {
        for (QAction *a : menu.actions())
            if (a->text() == text)
                return a;
        ADD_FAILURE() << "no action " << text.toStdString();
        return nullptr;
    }
    bool waitFor(const std::function<bool()> &pred, std::chrono::milliseconds limit = 10s)
    {
        return orlix::test::waitFor(pred, limit);
    }
    bool hasMessage(const QString &m)
    {
        return waitFor([&] { return window.messages.contains(m); });
    }
    // The caret on a line of a section, then F5.
    void toggle(int section, int line)
    {
        window.ShowSection(section);
        window.editor.setCursorPosition(line, 0);
        action("&Add/Remove Breakpoint...")->trigger();
    }
    // The window's Run Script.
    void run()
    {
        window.scriptingStatus = scsRunning;
        window.success = true;
        debugger->RunStarting();
        AutoAppu::StartScript(debugger->HasBreakpoints() ? SM_DEBUGGED_SCRIPT : SM_NORMAL_SCRIPT);
    }
    bool stoppedAt(int section, int line)
    {
        return waitFor([&] {
            return debugger->CurrentExecutionScripletIndex() == section &&
                   debugger->CurrentExecutionScripletLine() == line;
        });
    }
    bool marked(int line, int marker)
    {
        return (window.editor.markersAtLine(line) & (1 << marker)) != 0;
    }
    bool ended(int runs = 1)
    {
        return waitFor([&] { return window.endScripts >= runs; });
    }
    // Answers the breakpoint dialog by checking its items as given.
    void answerBreakpointDialog(std::vector<bool> checks)
    {
        QTimer::singleShot(0, [checks] {
            auto *dialog = qobject_cast<TBreakpointDlg *>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            for (size_t i = 0; i < checks.size(); ++i)
                dialog->List()->item(int(i))->setCheckState(checks[i] ? Qt::Checked
                                                                      : Qt::Unchecked);
            dialog->accept();
        });
        action("Enabled/Disable Breakpoints...")->trigger();
    }
};

TEST_P(ScriptDebugger, F5TogglesTheCaretLinesBreakpoint)
{
    QAction *clear = action("Clear All Breakpoints");
    QAction *enable = action("Enabled/Disable Breakpoints...");
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_FALSE(enable->isEnabled());
    toggle(1, 2);
    EXPECT_TRUE(debugger->HasBreakpoints());
    EXPECT_TRUE(clear->isEnabled());
    EXPECT_TRUE(enable->isEnabled());
    EXPECT_TRUE(marked(2, TScriptDebugger::EnabledBreakpointMarker));
    toggle(1, 2);
    EXPECT_FALSE(debugger->HasBreakpoints());
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_FALSE(enable->isEnabled());
    EXPECT_FALSE(marked(2, TScriptDebugger::EnabledBreakpointMarker));
    // The keys of the menu, Continue on a key of its own.
    EXPECT_EQ(action("&Add/Remove Breakpoint...")->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(action("Trace &Into")->shortcut(), QKeySequence(Qt::Key_F7));
    EXPECT_EQ(action("Continue")->shortcut(), QKeySequence(Qt::Key_F9));
    EXPECT_EQ(action("Step &Over")->shortcut(), QKeySequence(Qt::Key_F8));
    EXPECT_EQ(action("Evaluate...")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F7));
    // The list of an empty line is told, no dialog.
    ScriptedPrompts prompts;
    enable->setEnabled(true);
    enable->trigger();
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text, "No breakpoint in source code.");
}

TEST_P(ScriptDebugger, BreakpointInAButtonProcedureStopsOnThePress)
{
    toggle(1, 2);
    toggle(0, 1);
    window.ShowSection(0);
    run();
    EXPECT_FALSE(action("&Add/Remove Breakpoint...")->isEnabled());
    // A line of the global code is a breakpoint too; continue past it.
    ASSERT_TRUE(stoppedAt(0, 1));
    EXPECT_TRUE(marked(1, TScriptDebugger::CurrentLineMarker));
    action("Continue")->trigger();
    ASSERT_TRUE(hasMessage("global 10")) << window.messages.join('|').toStdString();
    EXPECT_EQ(debugger->CurrentExecutionScripletLine(), -1);
    EXPECT_FALSE(action("Continue")->isEnabled());

    AutoAppu::FireEvent(1);
    ASSERT_TRUE(stoppedAt(1, 2));
    EXPECT_EQ(window.shown, 1); // the selector switched to the procedure's section
    EXPECT_TRUE(marked(2, TScriptDebugger::CurrentLineMarker));
    EXPECT_FALSE(marked(2, TScriptDebugger::EnabledBreakpointMarker));
    EXPECT_EQ(window.status[1], "BREAKPOINT HIT");
    EXPECT_EQ(window.status[4], "Breakpoint in section code Section 1, line 3");
    const QStringList stack = window.callStack.split('\n');
    ASSERT_FALSE(stack.isEmpty());
    EXPECT_TRUE(
        QRegularExpression("^ {7}[0-9a-f] - Application_Btn1_Click$").match(stack[0]).hasMatch())
        << stack[0].toStdString();
    for (const char *name :
         {"Step &Over", "Trace &Into", "Continue", "Evaluate...", "Variables..."})
        EXPECT_TRUE(action(name)->isEnabled()) << name;

    // Evaluations in the stopped frame; a failing one shows the engine's
    // error (of the parse, of the script, of an object called) and leaves the
    // script at its break; one calling Application runs while the GUI thread
    // waits for it.
    TEvalForm eval(&window.owner);
    const struct
    {
        const char *expression;
        bool fails;
        const char *result; // of a failing one: a part of its error
    } evaluations[] = {{"x + 1", false, "2"},
                       {"x +* (", true, ""},
                       {"nosuchthing(1)", true, "nosuchthing"},
                       {"Application.NoSuchMember(1)", true, "NoSuchMember"}};
    for (const auto &e : evaluations) {
        eval.Expression()->setText(e.expression);
        eval.Result()->setText("old");
        eval.Evaluate();
        const QString result = eval.Result()->text();
        if (e.fails) {
            EXPECT_TRUE(result.startsWith("Error: ") && result.size() > 8 &&
                        result.contains(e.result))
                << e.expression << ": " << result.toStdString();
        } else {
            EXPECT_EQ(result, e.result) << e.expression;
        }
        EXPECT_EQ(debugger->CurrentExecutionScripletLine(), 2);
    }
    eval.Expression()->setText("WriteMessage(\"from eval\")");
    eval.Evaluate();
    EXPECT_TRUE(window.messages.contains("from eval"));
    eval.Expression()->clear();
    EXPECT_FALSE(eval.EvaluateButton()->isEnabled());

    // The variables of the frame; Update assigns, and the script sees it.
    TVariablesForm vars({{u"Application_Btn1_Click", 2}}, "text", &window.owner);
    QTreeWidgetItem *frame = vars.Tree()->topLevelItem(0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->text(0), "Application_Btn1_Click");
    frame->setExpanded(true);
    QTreeWidgetItem *x = nullptr;
    for (int i = 0; i < frame->childCount(); ++i)
        if (frame->child(i)->text(0).compare("x", Qt::CaseInsensitive) == 0)
            x = frame->child(i);
    ASSERT_TRUE(x);
    vars.Tree()->setCurrentItem(x);
    EXPECT_EQ(vars.Value()->text(), "1");
    EXPECT_TRUE(vars.UpdateButton()->isEnabled());
    vars.Value()->setText("41");
    vars.Update();

    // Trace Into enters the function of section 3.
    action("Trace &Into")->trigger();
    ASSERT_TRUE(stoppedAt(3, 1));
    EXPECT_EQ(window.shown, 3);
    EXPECT_EQ(window.editor.text(), GetParam().s3);
    EXPECT_TRUE(marked(1, TScriptDebugger::CurrentLineMarker));
    EXPECT_EQ(window.status[1], "STEP MODE");
    EXPECT_EQ(window.status[4], "Stepping in section code Section 3, line 2");
    action("Continue")->trigger();
    ASSERT_TRUE(hasMessage("b1 123"));
    EXPECT_EQ(window.status[1], "Script running");
    AutoAppu::StopScript();
    ASSERT_TRUE(ended());
    EXPECT_TRUE(window.lastRunSuccess);
    EXPECT_TRUE(action("&Add/Remove Breakpoint...")->isEnabled());
}

TEST_P(ScriptDebugger, DisabledBreakpointDoesNotStopUntilEnabledDuringTheRun)
{
    toggle(1, 2);
    answerBreakpointDialog({false});
    EXPECT_TRUE(marked(2, TScriptDebugger::DisabledBreakpointMarker));
    EXPECT_FALSE(marked(2, TScriptDebugger::EnabledBreakpointMarker));
    run();
    ASSERT_TRUE(hasMessage("global 10"));
    AutoAppu::FireEvent(1);
    ASSERT_TRUE(hasMessage("b1 3"));
    EXPECT_EQ(debugger->CurrentExecutionScripletLine(), -1);
    // Enabled in the dialog during the run: the engine has it at once.
    answerBreakpointDialog({true});
    AutoAppu::FireEvent(1);
    ASSERT_TRUE(stoppedAt(1, 2));
    // End Script at the break: the run goes on without breaks and ends well.
    window.messages.clear();
    debugger->LeaveBreak(false);
    AutoAppu::StopScript();
    ASSERT_TRUE(ended());
    EXPECT_TRUE(window.messages.contains("b1 3"));
    EXPECT_TRUE(window.lastRunSuccess);
}

TEST_P(ScriptDebugger, InterruptsEndAStoppedScript)
{
    toggle(1, 2);
    const struct
    {
        const char *name;
        std::function<void()> interrupt;
    } cases[] = {
        {"closing", [&] { debugger->LeaveBreak(true); }},
        {"abort", [] { AutoAppu::AbortScript(); }},
        {"end of the engine",
         [&] {
             AutoAppu::DestroyScriptEngine();
             EXPECT_EQ(site->m_scriptThread.load(), nullptr);
             window.scriptingStatus = scsRunning;
             window.EndScript(); // the window's own closing ends the run shown
             AutoAppu::CreateScriptEngine(GetParam().engine);
         }},
    };
    int runs = 0;
    for (const auto &c : cases) {
        window.messages.clear();
        run();
        ASSERT_TRUE(hasMessage("global 10")) << c.name;
        AutoAppu::FireEvent(1);
        ASSERT_TRUE(stoppedAt(1, 2)) << c.name;
        c.interrupt();
        ASSERT_TRUE(ended(++runs)) << c.name;
        QCoreApplication::processEvents();
        EXPECT_FALSE(window.messages.contains("b1 3")) << c.name;
        EXPECT_EQ(debugger->CurrentExecutionScripletLine(), -1) << c.name;
    }
}

TEST_P(ScriptDebugger, AbortKeyAsksOnceAndEndsAnEvaluationThatDoesNotEnd)
{
    KeyTarget target;
    ScriptedPrompts prompts;
    // No script running: the key goes on, nothing is asked.
    pressCtrlF11(&target);
    EXPECT_EQ(target.ctrlF11, 1);
    EXPECT_TRUE(prompts.records().empty());

    // Stopped at a break, an evaluation that never ends: the key, pressed
    // again while asked, asks once; Yes ends the evaluation and the run.
    toggle(1, 2);
    run();
    AutoAppu::FireEvent(1);
    ASSERT_TRUE(stoppedAt(1, 2));
    prompts.whileShown([&](const PromptRecord &) {
        pressCtrlF11(&target);
        pressCtrlF11(&target);
    });
    prompts.answer(mrYes);
    QTimer::singleShot(300, [&] { pressCtrlF11(&target); });
    TEvalForm eval(&window.owner);
    eval.Expression()->setText("spin()");
    eval.Evaluate();
    // No result: nothing, or the engine's word that the evaluation was ended.
    const QString ended = GetParam().engine == CLSID_JScript ? "Error: Evaluation ended" : "";
    EXPECT_EQ(eval.Result()->text(), ended);
    ASSERT_TRUE(this->ended());
    EXPECT_FALSE(window.lastRunSuccess);
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text, "Do you want to abort the running script?");
    EXPECT_EQ(prompts.records()[0].type, mtInformation);
    EXPECT_EQ(target.ctrlF11, 1); // swallowed while a script ran
}

// Stopped at a breakpoint on a loop's body, stepped until the run is back on
// that line: Continue runs on from the statement it stopped at, and the
// breakpoint stops the next pass.
TEST_P(ScriptDebugger, ContinueAfterStepsBackOnABreakpointLineRunsOn)
{
    const bool vb = GetParam().engine == CLSID_VBScript;
    window.script.scriplets[0] =
        vb ? "For i = 0 To 2\r\n  WriteMessage \"i \" & i\r\nNext\r\nWriteMessage \"done\""
           : "for (var i = 0; i < 3; i++) {\r\n  WriteMessage('i ' + i);\r\n}\r\n"
             "WriteMessage('done');";
    window.editor.setText(window.script.scriplets[0]);
    toggle(0, 1);
    run();
    ASSERT_TRUE(stoppedAt(0, 1));
    int steps = 0;
    do {
        action("Step &Over")->trigger();
        ASSERT_TRUE(waitFor([&] { return debugger->CurrentExecutionScripletLine() >= 0; }));
    } while (debugger->CurrentExecutionScripletLine() != 1 && ++steps < 10);
    ASSERT_EQ(debugger->CurrentExecutionScripletLine(), 1);
    EXPECT_EQ(window.messages, QStringList{"i 0"});
    action("Continue")->trigger();
    ASSERT_TRUE(hasMessage("i 1")) << window.messages.join('|').toStdString();
    ASSERT_TRUE(stoppedAt(0, 1));
    EXPECT_EQ(window.status[1], "BREAKPOINT HIT");
    EXPECT_EQ(window.messages, (QStringList{"i 0", "i 1"}));
    action("Continue")->trigger();
    ASSERT_TRUE(hasMessage("done"));
    EXPECT_EQ(window.messages, (QStringList{"i 0", "i 1", "i 2", "done"}));
    AutoAppu::StopScript();
    ASSERT_TRUE(ended());
}

INSTANTIATE_TEST_SUITE_P(Engines, ScriptDebugger, ::testing::ValuesIn(Languages),
                         [](const auto &info) { return std::string(info.param.name); });

// JScript's own stops: the debugger statement shows as a breakpoint, and
// Debug.write reaches the message pane.
TEST(ScriptDebuggerJScript, DebuggerStatementAndDebugOutput)
{
    // The waits for the script thread pass the queue here (the program's
    // windows pass theirs through their guard).
    orlix::test::TestPump pump;
    int mainWindow = 0;
    ComPtr<TAutoOrlix> site = TAutoOrlix::Create(&mainWindow);
    FakeWindow window;
    FakeHost host;
    host.messages = &window.messages;
    TAutoOrlix::SetHost(&host);
    TAutoOrlix::SetScriptWindow(&window);
    AutoAppu::Bind(site.get());
    orlix::jscript::registerEngine();
    AutoAppu::CreateScriptEngine(CLSID_JScript);
    {
        TScriptDebugger debugger(&window, &window.owner);
        window.debugger = &debugger;
        window.script.scriplets[0] = "Debug.write('out');\r\nvar v = 1, o = {v: 2};\r\n"
                                     "o.self = o; debugger;\r\na = 2;";
        window.editor.setText(window.script.scriplets[0]);
        window.editor.setCursorPosition(1, 0);
        QMenu menu;
        debugger.FillMenu(&menu);
        menu.actions()[0]->trigger(); // a breakpoint: the run is debugged
        window.scriptingStatus = scsRunning;
        debugger.RunStarting();
        AutoAppu::StartScript(SM_DEBUGGED_SCRIPT);
        const auto waitFor = [](const std::function<bool()> &pred) {
            return orlix::test::waitFor(pred, 30s);
        };
        ASSERT_TRUE(waitFor([&] { return debugger.CurrentExecutionScripletLine() == 1; }));
        EXPECT_TRUE(window.messages.contains("out"));
        debugger.LeaveBreak(false); // continues without breaks...
        ASSERT_TRUE(waitFor([&] { return debugger.CurrentExecutionScripletLine() == -1; }));
        // ... so the statement does not stop; a debugged run without that would.
        AutoAppu::StopScript();
        ASSERT_TRUE(waitFor([&] { return window.endScripts == 1; }));

        window.debugger = &debugger;
        menu.actions()[0]->trigger(); // line 1's breakpoint off, another one kept
        window.editor.setCursorPosition(3, 0);
        menu.actions()[0]->trigger();
        window.scriptingStatus = scsRunning;
        debugger.RunStarting();
        AutoAppu::StartScript(SM_DEBUGGED_SCRIPT);
        ASSERT_TRUE(waitFor([&] { return debugger.CurrentExecutionScripletLine() == 2; }));
        EXPECT_EQ(window.status[1], "BREAKPOINT HIT");

        // Members are read as nodes open, so an object holding itself ends;
        // Update assigns by the full name, not the member's short name.
        TVariablesForm vars({{u"", 2}}, "text", &window.owner);
        QTreeWidgetItem *global = vars.Tree()->topLevelItem(0);
        EXPECT_EQ(global->text(0), "Global code");
        global->setExpanded(true);
        const auto child = [](QTreeWidgetItem *parent, const QString &name) -> QTreeWidgetItem * {
            for (int i = 0; i < parent->childCount(); ++i)
                if (parent->child(i)->text(0) == name)
                    return parent->child(i);
            return nullptr;
        };
        QTreeWidgetItem *o = child(global, "o");
        ASSERT_TRUE(o);
        o->setExpanded(true);
        QTreeWidgetItem *self = child(o, "self");
        ASSERT_TRUE(self);
        EXPECT_EQ(self->childCount(), 0);
        self->setExpanded(true);
        ASSERT_TRUE(child(self, "self"));
        EXPECT_EQ(child(self, "self")->childCount(), 0);
        vars.Tree()->setCurrentItem(child(o, "v"));
        EXPECT_EQ(vars.LongName()->text(), "o.v");
        vars.Value()->setText("5");
        vars.Update();
        TEvalForm eval(&window.owner);
        for (const auto &[expression, value] : {std::pair{"v", "1"}, std::pair{"o.v", "5"}}) {
            eval.Expression()->setText(expression);
            eval.Evaluate();
            EXPECT_EQ(eval.Result()->text(), value) << expression;
        }
        debugger.LeaveBreak(true);
        ASSERT_TRUE(waitFor([&] { return window.endScripts == 2; }));
        AutoAppu::DestroyScriptEngine();
    }
    AutoAppu::Bind(nullptr);
    TAutoOrlix::SetScriptWindow(nullptr);
    TAutoOrlix::SetHost(nullptr);
}

} // namespace

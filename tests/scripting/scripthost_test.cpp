// The script host with a real script thread, the JScript and VBScript
// engines and a fake script window; the test's main thread plays the GUI
// thread. The same programs in both languages write the same lines.

#include "datafile/timagingframe.h"
#include "datafile/timagingframegroup.h"
#include "datafile/tjovfile.h"
#include "platform/com/bstr.h"
#include "platform/jscript/jscript.h"
#include "platform/vbscript/vbsengine.h"
#include "scripting/autoappu.h"
#include "scripting/iautomationhost.h"
#include "scripting/iscriptdebugwindow.h"
#include "scripting/iscriptwindow.h"
#include "scripting/tautoorlix.h"
#include "scripting/tscriptdebugclient.h"
#include "scripting/tscriptthread.h"
#include "tests/support/testpump.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include "../datafile/fakejovfileui.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <functional>
#include <thread>

using namespace orlix::com;
using namespace std::chrono_literals;

namespace {

struct ErrorReport
{
    unsigned line, column;
    std::u16string lineText, description;
};

// Stands in for the script window and records every call the host makes on it. The test's main
// thread reads these fields between waits, so they hold whatever the host last handed over.
class FakeWindow : public IScriptWindow
{
public:
    std::u16string text;
    // Counts only the ends of runs that were running. The tests wait on this cumulative count, for
    // example ended(2) after the second run.
    int endScripts = 0;
    // Set through SetScriptSuccess during a run and copied into lastRunSuccess when the run ends.
    // run() sets it back to true before each start.
    bool success = true;
    bool lastRunSuccess = true;
    std::vector<ErrorReport> errors;
    std::vector<std::u16string> consoleResults;
    // run() sets scsRunning before starting, and EndScript moves it to scsReady. Engine creation
    // and destruction also set it through SetScriptingStatus.
    TScriptingStatus status = scsNoScript;
    bool boxOnGuiThread = false;

    std::u16string ScriptText() override { return text; }
    // Because of the status guard, a second end for the same run is ignored and counts once. That
    // covers OnScriptError ending the run and a later hand-off ending it again.
    void EndScript() override
    {
        if (status != scsRunning)
            return; // no run in progress
        ++endScripts;
        lastRunSuccess = success;
        status = scsReady;
    }
    void SetScriptSuccess(bool s) override { success = s; }
    // Records the error and ends the run through EndScript. An error arriving while no run shows
    // as running is still recorded, but no end is counted for it.
    void OnScriptError(unsigned line, unsigned column, const std::u16string &,
                       const std::u16string &lineText, const std::u16string &description) override
    {
        errors.push_back({line, column, lineText, description});
        EndScript();
    }
    void EndConsoleCommand(const std::u16string &result) override
    {
        consoleResults.push_back(result);
    }
    unsigned long long WindowHandle() override { return 42; }
    TScriptingStatus ScriptingStatus() override { return status; }
    void SetScriptingStatus(TScriptingStatus s) override { status = s; }
    // Records whether the box was asked for on the thread that owns QCoreApplication, which is the
    // test's main thread. It always answers 6, and the site test expects that value back in its
    // pressed argument.
    int MsgBox(const std::u16string &, int, const std::u16string &) override
    {
        boxOnGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        return 6; // vbYes
    }
    // Always accepts and returns the default text with "!" appended. That lets the test tell that
    // the text really came through this window.
    bool InputBox(const std::u16string &, const std::u16string &, const std::u16string &d,
                  std::u16string *result) override
    {
        *result = d + u"!";
        return true;
    }
};

// Supplies the document and workspace lists that scripts reach as QELFiles and Workspaces. It also
// collects each WriteMessage line as UTF-16 text.
class FakeHost : public IAutomationHost
{
public:
    std::vector<std::u16string> messages;
    std::vector<TJovFile *> documents, workspaces;
    std::vector<TJovFile *> OpenDocuments() const override { return documents; }
    std::vector<TJovFile *> WorkspaceEntries() const override { return workspaces; }
    void WriteMessage(const QString &msg) override
    {
        // Copies the QString's UTF-16 code units as they are. size() counts code units, so
        // characters such as µ and Δ survive the round trip unchanged.
        messages.emplace_back(reinterpret_cast<const char16_t *>(msg.utf16()), msg.size());
    }
};

// Brings up the script host with one engine per test. Waiting is done with waitFor, which serves
// queued hand-offs from the script thread on this thread.
class ScriptHost : public ::testing::Test
{
protected:
    // The waits for the script thread pass the queue here (the program's
    // windows pass theirs through their guard).
    orlix::test::TestPump pump;
    // Only its address is used, passed to TAutoOrlix::Create; the fixture never reads or writes
    // the value.
    int mainWindow = 0;
    ComPtr<TAutoOrlix> site = TAutoOrlix::Create(&mainWindow);
    FakeWindow window;
    FakeHost host;

    // Registers both engines, then connects the host, the window and the site before creating the
    // JScript engine. A run is ready only when creation leaves the window at scsReady.
    void SetUp() override
    {
        orlix::vbscript::registerEngine();
        orlix::jscript::registerEngine();
        TAutoOrlix::SetHost(&host);
        TAutoOrlix::SetScriptWindow(&window);
        AutoAppu::Bind(site.get());
        AutoAppu::SetAppTerminates(false);
        AutoAppu::CreateScriptEngine(CLSID_JScript);
        ASSERT_EQ(window.status, scsReady);
    }
    // Changes the language as the script window does.
    void useEngine(REFCLSID engine)
    {
        // Destroys the running engine before creating the next one. This is the only way the tests
        // switch languages.
        AutoAppu::DestroyScriptEngine();
        AutoAppu::CreateScriptEngine(engine);
        ASSERT_EQ(window.status, scsReady);
    }
    // Destroys the engine before clearing the bindings, because the fake window and host are
    // fixture members that die with the fixture.
    void TearDown() override
    {
        AutoAppu::DestroyScriptEngine();
        AutoAppu::Bind(nullptr);
        TAutoOrlix::SetScriptWindow(nullptr);
        TAutoOrlix::SetHost(nullptr);
    }

    // Returns whether pred became true within limit. Meanwhile it serves the queue, so
    // script-thread calls that need this thread can complete.
    bool waitFor(const std::function<bool()> &pred, std::chrono::milliseconds limit = 10s)
    {
        return orlix::test::waitFor(pred, limit);
    }
    // The predicate never holds, so this always serves for the whole time. Tests use it to let
    // late hand-offs arrive before checking that nothing more happened.
    void serveFor(std::chrono::milliseconds time)
    {
        waitFor([] { return false; }, time);
    }
    // Status and success are set before StartScript because FakeWindow::EndScript counts an end
    // only while the status is scsRunning.
    void run(const std::u16string &text)
    {
        window.text = text;
        window.success = true;
        window.status = scsRunning;
        AutoAppu::StartScript(SM_NORMAL_SCRIPT);
    }
    bool ended(int runs = 1)
    {
        return waitFor([&] { return window.endScripts >= runs; });
    }
    // Matches the message anywhere in the list, not just the last one. It waits up to the default
    // limit.
    bool hasMessage(const std::u16string &m)
    {
        return waitFor([&] {
            return std::find(host.messages.begin(), host.messages.end(), m) != host.messages.end();
        });
    }
    void press(int n) { AutoAppu::FireEvent(n); }
};

// Button 1 busy-waits for 400 ms on the script thread, so that presses can arrive while a
// procedure runs.
constexpr char16_t Buttons[] = uR"(
WriteMessage('started');
function Application_Btn1_Click() {
    WriteMessage('1 start');
    var t = Date.now();
    while (Date.now() - t < 400) {}
    WriteMessage('1 end');
}
function Application_Btn2_Click() { WriteMessage('2'); }
function Application_Btn5_Click() { WriteMessage('5'); }
function Application_Btn10_Click() { WriteMessage('10'); }
)";

TEST_F(ScriptHost, ButtonsDispatchTheScriptsProcedures)
{
    run(Buttons);
    // The global code has run once "started" appears; from then on the run waits for presses.
    ASSERT_TRUE(hasMessage(u"started"));
    // No procedure for button 3: nothing happens and the run goes on.
    press(3);
    press(10);
    ASSERT_TRUE(hasMessage(u"10"));
    // Presses during a procedure are not queued: the last one runs once after it.
    press(1);
    ASSERT_TRUE(hasMessage(u"1 start"));
    press(2);
    press(5);
    ASSERT_TRUE(hasMessage(u"5"));
    // Gives any dropped press time to show up before the message list is compared.
    serveFor(200ms);
    EXPECT_EQ(host.messages,
              (std::vector<std::u16string>{u"started", u"10", u"1 start", u"1 end", u"5"}));
    // A run that only waits for presses does not end by itself; it stays running until StopScript.
    EXPECT_EQ(window.status, scsRunning);
    EXPECT_EQ(window.endScripts, 0);
    // End Script while the script waits for presses ends the run at once.
    AutoAppu::StopScript();
    ASSERT_TRUE(ended());
    EXPECT_TRUE(window.lastRunSuccess);
    EXPECT_EQ(window.status, scsReady);
    // The engine serves the next run.
    run(u"WriteMessage('again');");
    ASSERT_TRUE(hasMessage(u"again"));
    AutoAppu::StopScript();
    ASSERT_TRUE(ended(2));
}

TEST_F(ScriptHost, EndlessGlobalCodeEndsOnlyByAbortOrQuit)
{
    // The first case swallows exceptions inside an outer endless loop, so only the abort ends it,
    // and the run fails. The second case calls Quit inside try/catch/finally after 1000 passes and
    // must end successfully.
    const struct
    {
        const char16_t *script;
        bool abort; // the abort key, else the script's own Quit
        bool success;
    } cases[] = {
        {u"while (true) { try { while (true) {} } catch (e) {} }", true, false},
        {u"var n = 0; while (true) { if (++n == 1000) { try { Quit(); } catch (e) {"
         u" WriteMessage('caught'); } finally { WriteMessage('finally'); } WriteMessage('after'); "
         u"} }",
         false, true},
    };
    // A cumulative count of ended runs, used as the target for ended().
    int runs = 0;
    for (const auto &c : cases) {
        run(c.script);
        if (c.abort) {
            // StopScript alone does not end the run, as the unchanged count after 300 ms shows;
            // only AbortScript does.
            AutoAppu::StopScript(); // End Script waits for the code, which never returns
            serveFor(300ms);
            EXPECT_EQ(window.endScripts, runs);
            AutoAppu::AbortScript();
        }
        ASSERT_TRUE(ended(++runs));
        EXPECT_EQ(window.lastRunSuccess, c.success);
        EXPECT_TRUE(window.errors.empty()); // no error is reported for either
    }
    // Neither the catch, the finally nor the code after Quit wrote anything, so Quit ended the run
    // without passing through any of them.
    EXPECT_TRUE(host.messages.empty()); // nothing caught Quit, nothing ran after it
}

TEST_F(ScriptHost, ErrorsEndTheRunAndTheNextRunStarts)
{
    // A syntax error: reported with column 1, the run ends once, status ready.
    run(u"var a = 1;\nvar b = ;");
    ASSERT_TRUE(ended());
    ASSERT_EQ(window.errors.size(), 1u);
    EXPECT_EQ(window.errors[0].line, 1u);
    EXPECT_EQ(window.errors[0].column, 1u);
    EXPECT_EQ(window.errors[0].lineText, u"var b = ;");
    EXPECT_FALSE(window.lastRunSuccess);
    EXPECT_EQ(window.status, scsReady);

    // An error in a button procedure ends the run; the thread leaves its
    // event loop, so a run started right after it runs and serves buttons.
    run(u"function Application_Btn1_Click() {\n  missing();\n}");
    // Lets the global code finish so that the press is served by the new run.
    serveFor(100ms);
    press(1);
    ASSERT_TRUE(ended(2));
    ASSERT_EQ(window.errors.size(), 2u);
    EXPECT_EQ(window.errors[1].lineText, u"  missing();");
    // A run that has started serves a button, then ends well at End Script.
    const auto servesButtonAndEnds = [&](const std::u16string &started, int button, int runs) {
        ASSERT_TRUE(hasMessage(started));
        press(button);
        ASSERT_TRUE(hasMessage(u"b" + std::u16string(1, char16_t(u'0' + button))));
        AutoAppu::StopScript();
        ASSERT_TRUE(ended(runs));
        EXPECT_TRUE(window.lastRunSuccess);
    };
    run(u"WriteMessage('second'); function Application_Btn2_Click() { WriteMessage('b2'); }");
    servesButtonAndEnds(u"second", 2, 3);
    serveFor(100ms);
    // No late second end arrived for either failed run.
    EXPECT_EQ(window.endScripts, 3); // the failed runs were ended once each

    // A run asked for while the failing one is still busy is not stopped by
    // the error: it runs and serves its buttons.
    run(u"WriteMessage('busy'); var t = Date.now(); while (Date.now() - t < 300) {}\nmissing();");
    ASSERT_TRUE(hasMessage(u"busy"));
    run(u"WriteMessage('queued'); function Application_Btn3_Click() { WriteMessage('b3'); }");
    // The failing run's error ends run 4 and sets the status to ready, even though the queued run
    // is already executing.
    ASSERT_TRUE(ended(4));
    ASSERT_EQ(window.errors.size(), 3u);
    EXPECT_EQ(window.errors[2].lineText, u"missing();");
    // Puts back the state that run() had set, so that the queued run's End Script counts as run 5.
    window.status = scsRunning; // the queued run shows as running
    window.success = true;
    servesButtonAndEnds(u"queued", 3, 5);

    // Outside objects are refused with error 429.
    run(u"try { new ActiveXObject('Excel.Application'); } catch (e) { WriteMessage(String(e.number "
        u"& 0xFFFF)); }");
    ASSERT_TRUE(hasMessage(u"429"));
    AutoAppu::StopScript();
    ASSERT_TRUE(ended(4));
}

TEST_F(ScriptHost, ConsoleEvaluatesExpressionsThenStatements)
{
    const struct
    {
        const GUID *engine;
        const char16_t *line;
        // A null result accepts any non-empty text, because the expected text then comes from the
        // engine's own error description.
        const char16_t *result; // null: any non-empty text (the engine's description)
    } cases[] = {
        {&CLSID_JScript, u"1+1", u"2"},
        {&CLSID_JScript, u"var y = 3", u""},
        {&CLSID_JScript, u"'a' + 'b'", u"ab"},
        {&CLSID_JScript, u"1 +* 2", nullptr},
        // VBScript: Dim fails as an expression and runs as a statement, with
        // no result line.
        {&CLSID_VBScript, u"1+1", u"2"},
        {&CLSID_VBScript, u"Dim y", u""},
        {&CLSID_VBScript, u"\"a\" & 2 * 3", u"a6"},
        {&CLSID_VBScript, u"WriteMessage \"from the console\"", u""},
        {&CLSID_VBScript, u"1 +* 2", nullptr},
        {&CLSID_VBScript, u"If Then", nullptr},
    };
    // The number of console results already checked. Each command must add exactly the next one.
    size_t n = 0;
    // Tracks the current engine, starting with JScript because SetUp creates that engine. The
    // engine is switched only when a case needs the other one.
    const GUID *engine = &CLSID_JScript;
    for (const auto &c : cases) {
        if (*c.engine != *engine)
            useEngine(*(engine = c.engine));
        // Console commands go straight to the site, not through run(). They must neither end a run
        // nor report an error, as the checks after the loop require.
        site->ExecuteConsoleCommand(c.line);
        ASSERT_TRUE(waitFor([&] { return window.consoleResults.size() > n; }));
        if (c.result)
            EXPECT_EQ(window.consoleResults[n], c.result) << BStr(c.line).toUtf8();
        else
            EXPECT_FALSE(window.consoleResults[n].empty()) << BStr(c.line).toUtf8();
        ++n;
    }
    // Of all the commands, only the VBScript WriteMessage statement writes a line.
    EXPECT_EQ(host.messages, std::vector<std::u16string>{u"from the console"});
    EXPECT_TRUE(window.errors.empty());
    EXPECT_EQ(window.endScripts, 0);
}

// The deepest nesting a script reaches, each way the engines nest calls:
// the script thread's stack holds it, and the run ends in an error, VBScript's
// "Out of stack space" at its cap of calls or where the stack ends, JScript's
// "too much recursion" where the stack ends (run under the sanitizer too,
// whose frames are the largest).
TEST_F(ScriptHost, DeepestNestingEndsInOutOfStackSpace)
{
    // A function whose call to itself sits in 95 nested loops.
    std::u16string loops = u"Function F(n)\n";
    for (int i = 0; i < 95; ++i)
        loops += u"For i" + QString::number(i).toStdU16String() + u" = 1 To 1\n";
    loops += u"F = F(n + 1)\n";
    for (int i = 0; i < 95; ++i)
        loops += u"Next\n";
    // The error is caught and then raised again by number, so the run still ends with that error's
    // description.
    loops += u"End Function\nOn Error Resume Next\nx = F(0)\nn = Err.Number\nOn Error GoTo 0\n"
             u"Err.Raise n";
    const struct
    {
        const char *name;
        const GUID *engine;
        std::u16string script;
    } cases[] = {
        {"function in nested loops", &CLSID_VBScript, loops},
        {"function", &CLSID_VBScript, u"Function F(n)\n F = F(n + 1)\nEnd Function\nx = F(0)"},
        {"property get", &CLSID_VBScript,
         u"Class C\n Public Property Get P(n)\n  P = Me.P(n + 1)\n End Property\nEnd Class\n"
         u"Set o = New C\nx = o.P(0)"},
        {"property let", &CLSID_VBScript,
         u"Class C\n Public Property Let P(n, v)\n  Me.P(n + 1) = v\n End Property\nEnd Class\n"
         u"Set o = New C\no.P(0) = 1"},
        {"default property", &CLSID_VBScript,
         u"Class C\n Public Default Property Get D(n)\n  D = Me(n + 1)\n End Property\nEnd Class\n"
         u"Set o = New C\nx = o(0)"},
        {"Eval", &CLSID_VBScript,
         u"Function F(n)\n F = Eval(\"F(\" & n + 1 & \")\")\nEnd Function\nx = F(0)"},
        {"Execute", &CLSID_VBScript, u"Sub S(n)\n Execute \"S \" & n + 1\nEnd Sub\nS 0"},
        {"ExecuteGlobal in a class", &CLSID_VBScript,
         u"Class C\n Sub M(n)\n  ExecuteGlobal \"o.M \" & n + 1\n End Sub\nEnd Class\n"
         u"Set o = New C\no.M 0"},
        {"JScript function", &CLSID_JScript, u"function f(n) { return f(n + 1) + 1; }\nf(0);"},
        {"JScript eval", &CLSID_JScript,
         u"function g(n) { return eval('g(' + (n + 1) + ')') + 1; }\ng(0);"},
    };
    // The first cases are VBScript, so that engine is created before the loop.
    useEngine(CLSID_VBScript);
    const GUID *engine = &CLSID_VBScript;
    int runs = 0;
    for (const auto &c : cases) {
        if (*c.engine != *engine)
            useEngine(*(engine = c.engine));
        run(c.script);
        // run() does not clear errors, so after each case the list must hold exactly one error per
        // run so far.
        ASSERT_TRUE(ended(++runs)) << c.name;
        EXPECT_FALSE(window.lastRunSuccess) << c.name;
        ASSERT_EQ(window.errors.size(), size_t(runs)) << c.name;
        if (*c.engine == CLSID_VBScript)
            EXPECT_EQ(BStr(window.errors.back().description).toUtf8(), "Out of stack space")
                << c.name;
        else
            EXPECT_EQ(BStr(window.errors.back().description).toUtf8(), "too much recursion")
                << c.name;
    }
}

TEST_F(ScriptHost, ExitDuringAnEndlessLoopEndsTheThreadInTime)
{
    // The global code never returns, so the engine has to be torn down while it runs.
    run(u"while (true) {}");
    serveFor(200ms);
    const auto start = std::chrono::steady_clock::now();
    AutoAppu::DestroyScriptEngine();
    // Destroying the engine must end the script thread within 2 s, even though the script is in an
    // endless loop.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(site->m_scriptThread.load(), nullptr);
    EXPECT_EQ(window.status, scsNoScript);
    EXPECT_EQ(window.endScripts, 0); // the thread's last hand-off reports nothing
    // Switching the language: a new thread with a new engine; an engine that
    // does not exist leaves the status at no engine.
    AutoAppu::CreateScriptEngine(makeGuid("{00000000-1111-2222-3333-444444444444}"));
    EXPECT_EQ(window.status, scsNoEngine);
    AutoAppu::DestroyScriptEngine();
    AutoAppu::CreateScriptEngine(CLSID_JScript);
    EXPECT_EQ(window.status, scsReady);
    run(u"WriteMessage('new engine');");
    ASSERT_TRUE(hasMessage(u"new engine"));
    AutoAppu::StopScript();
    ASSERT_TRUE(ended());
}

TEST_F(ScriptHost, SiteAnswersItemsAndShowsBoxesOnTheGuiThread)
{
    // Calls the site's IActiveScriptSite methods directly, without an engine in between.
    IActiveScriptSite *s = site.get();
    const struct
    {
        const char16_t *name;
        DWORD mask;
        bool wantItem, wantType;
        HRESULT hr;
    } cases[] = {
        {u"Application", SCRIPTINFO_IUNKNOWN, true, false, S_OK},
        {u"application", SCRIPTINFO_IUNKNOWN | SCRIPTINFO_ITYPEINFO, true, true, S_OK},
        {u"QELFile", SCRIPTINFO_ITYPEINFO, false, true, S_OK},
        {u"QELFile", SCRIPTINFO_IUNKNOWN, true, false, E_INVALIDARG},
        {u"Other", SCRIPTINFO_IUNKNOWN, true, false, E_INVALIDARG},
        {u"Application", SCRIPTINFO_IUNKNOWN, false, true, E_INVALIDARG},
        {u"Application", SCRIPTINFO_ITYPEINFO, true, false, E_INVALIDARG},
    };
    for (const auto &c : cases) {
        ComPtr<IUnknown> item;
        ComPtr<ITypeInfo> type;
        EXPECT_EQ(s->GetItemInfo(c.name, c.mask, c.wantItem ? item.put() : nullptr,
                                 c.wantType ? type.put() : nullptr),
                  c.hr)
            << BStr(c.name).toUtf8() << " " << c.mask;
        if (c.hr == S_OK && (c.mask & SCRIPTINFO_IUNKNOWN))
            EXPECT_TRUE(item);
        if (c.hr == S_OK && (c.mask & SCRIPTINFO_ITYPEINFO))
            EXPECT_TRUE(type);
    }
    // Starts at 1 so that the check below shows the call really writes 0.
    LCID lcid = 1;
    EXPECT_EQ(s->GetLCID(&lcid), S_OK);
    EXPECT_EQ(lcid, 0u);
    // Not implemented even with a null argument.
    EXPECT_EQ(s->GetDocVersionString(nullptr), E_NOTIMPL);

    LONG pressed = 0;
    BStr typed;
    BOOL cancelled = TRUE;
    std::atomic<bool> done{false};
    // A plain thread plays the script thread. It is joined only after done is set, while waitFor
    // serves this thread, where the box calls are expected to run.
    std::thread scriptThread([&] {
        site->MsgBox(u"Go on?", 4 + 32, u"Question", &pressed);
        site->InputBox(u"Name", u"Title", u"x", typed.put(), &cancelled);
        done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    scriptThread.join();
    // The box's answer of 6 comes back unchanged, the window was asked on this thread, and the
    // input text came through FakeWindow::InputBox.
    EXPECT_EQ(pressed, 6);
    EXPECT_TRUE(window.boxOnGuiThread);
    EXPECT_EQ(typed.str(), u"x!");
    // cancelled starts as TRUE, so FALSE shows that the site wrote it.
    EXPECT_FALSE(cancelled);
}

// ---- the same programs in both languages ----

// A data file of 6 x 4 frames (sample i of frame f: f * 7 + i) and a 3 x 2
// workspace (pixel (x, y): x * 10 + y) in the host's lists.
class ScriptLanguages : public ScriptHost
{
protected:
    // The data file's frame size. Sample i of frame f is f * 7 + i, with i = x + y * Width.
    static constexpr int Width = 6, Height = 4;
    QTemporaryDir dir;
    RecordingUi ui;
    std::unique_ptr<TJovFile> data, workspace;

    // Writes a data file of 6 x 4 frames and opens it. It then creates a 3 x 2 workspace and gives
    // it a frame group, so that Workspaces(1).Frames(1, 1) exists. Both go into the host's lists.
    void SetUp() override
    {
        ScriptHost::SetUp();
        const QString path = dir.filePath(QStringLiteral("data.qyf"));
        writeDataFile(path, movieOf(Width, Height), 3);
        data = TJovFile::CreateFromFile(path, ui);
        ASSERT_TRUE(data && data->OpenedOK());
        workspace = TJovFile::CreateWorkspace(3, 2, QStringLiteral("Workspace 1"), ui);
        workspace->AddFrameGroup(TImagingFrameGroup::Create(workspace.get()));
        host.documents = {data.get()};
        host.workspaces = {workspace.get()};
    }
    // The base TearDown destroys the engine first. The lists are cleared after that, and the files
    // are freed with the fixture.
    void TearDown() override
    {
        ScriptHost::TearDown();
        host.documents.clear();
        host.workspaces.clear();
    }
    // Restores pixel (x, y) to x * 10 + y before every program, because one program adds to the
    // workspace frame. For example, (2, 1) is 21 before AddC 5 and 26 after it.
    void resetWorkspace()
    {
        TImagingFrame *frame = workspace->GetFrames(0)->channels[0].get();
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                frame->SetPixels(x, y, std::int16_t(x * 10 + y));
    }

    struct Outcome
    {
        std::vector<std::u16string> lines;
        std::vector<ErrorReport> errors;
    };
    // Runs a program, presses its buttons one after another (each waits for
    // the line its procedure writes), then ends the run with End Script
    // unless an error ended it.
    Outcome runProgram(const std::u16string &text, const std::vector<int> &buttons)
    {
        resetWorkspace();
        host.messages.clear();
        window.errors.clear();
        // The end count before this run. runEnded compares against it, because the count is
        // cumulative across programs and languages.
        const int runsBefore = window.endScripts;
        run(text);
        const auto runEnded = [&] { return window.endScripts > runsBefore; };
        // The global code has finished when the thread waits in the event
        // loop: a button press is then served.
        waitFor([&] { return runEnded() || (!host.messages.empty() &&
                                            host.messages.back() == u"ready"); });
        for (int button : buttons) {
            const size_t lines = host.messages.size();
            press(button);
            // Each press must add a line or end the run. For example, a failing procedure writes
            // "pressed" and then ends the run.
            EXPECT_TRUE(waitFor([&] { return runEnded() || host.messages.size() > lines; }))
                << "button " << button;
        }
        // A run that an error already ended needs no End Script.
        if (!runEnded())
            AutoAppu::StopScript();
        EXPECT_TRUE(waitFor(runEnded));
        serveFor(50ms); // nothing more arrives after the end
        return {host.messages, window.errors};
    }
};

TEST_F(ScriptLanguages, TheSameProgramsWriteTheSameLines)
{
    // The expected pixel sums of the data file's second frame.
    long sum = 0;
    for (int i = 0; i < Width * Height; ++i)
        sum += 7 + i;
    const std::u16string frameSums[] = {
        u"0..5 x 0..3",
        u"ReadFrame sum " + QString::number(sum).toStdU16String() + u", (3, 2) = " +
            QString::number(7 + 3 + 2 * Width).toStdU16String(),
        u"Pixel sum " + QString::number(sum).toStdU16String(),
    };

    // One program written in both languages, with the lines both must write and the buttons
    // pressed after "ready".
    struct Program
    {
        const char *what;
        std::u16string vbs, js;
        std::vector<std::u16string> lines;
        std::vector<int> buttons;
        // An error that ends the run: its line (from 0), or -1 for none, and
        // its description when both engines pass on the object's own.
        int errorLine = -1;
        const char16_t *errorText = nullptr;
    };
    const Program programs[] = {
        {"arithmetic",
         uR"(WriteMessage CStr(7 * 6 - 2 ^ 3)
WriteMessage CStr(17 \ 5) & " " & CStr(17 Mod 5) & " " & CStr(-17 \ 5) & " " & CStr(-17 Mod 5)
WriteMessage CStr(2147483647 + 1) & " " & CStr((1 + 2) * 3 - 4 / 2) & " " & CStr(&HFF + &O10)
WriteMessage "ready")",
         uR"(WriteMessage(String(7 * 6 - Math.pow(2, 3)));
WriteMessage(((17 / 5) | 0) + ' ' + 17 % 5 + ' ' + ((-17 / 5) | 0) + ' ' + -17 % 5);
WriteMessage((2147483647 + 1) + ' ' + ((1 + 2) * 3 - 4 / 2) + ' ' + (0xFF + 8));
WriteMessage('ready');)",
         {u"34", u"3 2 -3 -2", u"2147483648 7 263", u"ready"}},
        {"strings",
         uR"(s = "Orlix"
WriteMessage UCase(s) & Len(s) & LCase("AB")
WriteMessage Mid(s, 2, 3) & "|" & Left(s, 2) & "|" & Right(s, 2)
WriteMessage InStr("banana", "na") & " " & InStrRev("banana", "na")
WriteMessage Replace("a-b-c", "-", "+") & " " & Join(Split("x,y,z", ","), ";")
WriteMessage Chr(65) & Asc("a") & " [" & Trim("  t  ") & "]"
WriteMessage "25 µm, Δt = 3"
WriteMessage "ready")",
         uR"(var s = 'Orlix';
WriteMessage(s.toUpperCase() + s.length + 'AB'.toLowerCase());
WriteMessage(s.substr(1, 3) + '|' + s.substr(0, 2) + '|' + s.slice(-2));
WriteMessage(('banana'.indexOf('na') + 1) + ' ' + ('banana'.lastIndexOf('na') + 1));
WriteMessage('a-b-c'.split('-').join('+') + ' ' + 'x,y,z'.split(',').join(';'));
WriteMessage(String.fromCharCode(65) + 'a'.charCodeAt(0) + ' [' + '  t  '.replace(/^\s+|\s+$/g, '') + ']');
WriteMessage('25 µm, Δt = 3');
WriteMessage('ready');)",
         {u"ORLIX5ab", u"rli|Or|ix", u"3 5", u"a+b+c x;y;z", u"A97 [t]", u"25 µm, Δt = 3",
          u"ready"}},
        {"loops",
         uR"(total = 0
For i = 1 To 100
    total = total + i
Next
WriteMessage CStr(total)
line = ""
For i = 10 To 1 Step -3
    line = line & i & " "
Next
WriteMessage line
i = 0
Do While i < 5
    i = i + 2
Loop
total = 0
For a = 1 To 3
    For b = 1 To 4
        If (a + b) Mod 2 = 0 Then total = total + a * b
    Next
Next
WriteMessage i & " " & total
WriteMessage "ready")",
         uR"(var total = 0;
for (var i = 1; i <= 100; i++)
    total = total + i;
WriteMessage(String(total));
var line = '';
for (i = 10; i >= 1; i -= 3)
    line = line + i + ' ';
WriteMessage(line);
i = 0;
while (i < 5)
    i = i + 2;
total = 0;
for (var a = 1; a <= 3; a++)
    for (var b = 1; b <= 4; b++)
        if ((a + b) % 2 == 0) total = total + a * b;
WriteMessage(i + ' ' + total);
WriteMessage('ready');)",
         {u"5050", u"10 7 4 1 ", u"6 28", u"ready"}},
        {"arrays",
         uR"(ReDim sq(4)
For k = 0 To 4
    sq(k) = k * k
Next
ReDim Preserve sq(6)
sq(6) = 99
s = ""
For Each v In sq
    s = s & "[" & v & "]"
Next
WriteMessage UBound(sq) & " " & s
WriteMessage Join(Array("p", "q", "r"), "") & UBound(Array())
WriteMessage "ready")",
         uR"(var sq = [];
for (var k = 0; k <= 4; k++)
    sq[k] = k * k;
sq.length = 7;
sq[6] = 99;
var s = '';
for (k = 0; k < sq.length; k++)
    s = s + '[' + (sq[k] === undefined ? '' : sq[k]) + ']';
WriteMessage((sq.length - 1) + ' ' + s);
WriteMessage(['p', 'q', 'r'].join('') + ([].length - 1));
WriteMessage('ready');)",
         {u"6 [0][1][4][9][16][][99]", u"pqr-1", u"ready"}},
        {"frames as arrays and as pixels",
         uR"(Set f = QELFiles(1)
px = f.ReadFrame(1, 2)
WriteMessage LBound(px, 1) & ".." & UBound(px, 1) & " x " & LBound(px, 2) & ".." & UBound(px, 2)
sum = 0
For y = 0 To UBound(px, 2)
    For x = 0 To UBound(px, 1)
        sum = sum + px(x, y)
    Next
Next
WriteMessage "ReadFrame sum " & sum & ", (3, 2) = " & px(3, 2)
Set fr = f.Frames(2, 1)
sum = 0
For y = 0 To fr.Height - 1
    For x = 0 To fr.Width - 1
        sum = sum + fr.Pixel(x, y)
    Next
Next
WriteMessage "Pixel sum " & sum
WriteMessage "ready")",
         uR"(var f = QELFiles(1);
var px = new VBArray(f.ReadFrame(1, 2));
WriteMessage(px.lbound(1) + '..' + px.ubound(1) + ' x ' + px.lbound(2) + '..' + px.ubound(2));
var sum = 0, all = px.toArray();
for (var k = 0; k < all.length; k++)
    sum += all[k];
WriteMessage('ReadFrame sum ' + sum + ', (3, 2) = ' + px.getItem(3, 2));
var fr = f.Frames(2, 1);
sum = 0;
for (var y = 0; y < fr.Height; y++)
    for (var x = 0; x < fr.Width; x++)
        sum += fr.Pixel(x, y);
WriteMessage('Pixel sum ' + sum);
WriteMessage('ready');)",
         {frameSums[0], frameSums[1], frameSums[2], u"ready"}},
        {"recursion",
         uR"(Function Fib(n)
    If n < 2 Then
        Fib = n
    Else
        Fib = Fib(n - 1) + Fib(n - 2)
    End If
End Function
Function Fact(n)
    If n <= 1 Then Fact = 1 Else Fact = n * Fact(n - 1)
End Function
WriteMessage Fib(15) & " " & Fact(10)
WriteMessage "ready")",
         uR"(function Fib(n) {
    if (n < 2) return n;
    return Fib(n - 1) + Fib(n - 2);
}
function Fact(n) { return n <= 1 ? 1 : n * Fact(n - 1); }
WriteMessage(Fib(15) + ' ' + Fact(10));
WriteMessage('ready');)",
         {u"610 3628800", u"ready"}},
        {"the application's objects",
         uR"(Set f = QELFiles(1)
WriteMessage f.FrameCount & " frames, width " & f.ReadProperty("Frame Width")
If Not f.IsWorkspace Then WriteMessage "a data file"
If QELFiles(2) Is Nothing Then WriteMessage "no second file"
Set w = Workspaces(1)
If w.IsWorkspace Then WriteMessage "a workspace"
Set fr = w.Frames(1, 1)
fr.AddC 5
WriteMessage fr.Width & "x" & fr.Height & " " & fr.Pixel(2, 1) & " " & fr.Pixel(0, 0)
On Error Resume Next
n = f.Frames(99, 1).Width
WriteMessage Hex(Err.Number) & " " & Err.Description
WriteMessage "ready")",
         uR"(var f = QELFiles(1);
WriteMessage(f.FrameCount + ' frames, width ' + f.ReadProperty('Frame Width'));
if (!f.IsWorkspace) WriteMessage('a data file');
if (QELFiles(2) == null) WriteMessage('no second file');
var w = Workspaces(1);
if (w.IsWorkspace) WriteMessage('a workspace');
var fr = w.Frames(1, 1);
fr.AddC(5);
WriteMessage(fr.Width + 'x' + fr.Height + ' ' + fr.Pixel(2, 1) + ' ' + fr.Pixel(0, 0));
try { var n = f.Frames(99, 1).Width; }
catch (e) { WriteMessage((e.number >>> 0).toString(16).toUpperCase() + ' ' + e.message); }
WriteMessage('ready');)",
         {u"3 frames, width 6", u"a data file", u"no second file", u"a workspace",
          u"3x2 26 5", u"8000FFFF There is no such frame or channel.", u"ready"}},
        {"button procedures",
         uR"(Dim count
count = 0
Sub Application_Btn3_Click()
    count = count + 1
    WriteMessage "3:" & count
End Sub
Sub Application_Btn7_Click()
    WriteMessage "7:" & (count * 10)
End Sub
WriteMessage "ready")",
         uR"(var count = 0;
function Application_Btn3_Click() {
    count = count + 1;
    WriteMessage('3:' + count);
}
function Application_Btn7_Click() {
    WriteMessage('7:' + (count * 10));
}
WriteMessage('ready');)",
         {u"ready", u"3:1", u"3:2", u"7:20"},
         {3, 3, 7}},
        // The failing line is written alike in both languages.
        {"a run-time error in the global code",
         uR"(WriteMessage "before"
Set f = QELFiles(1)
n = f.Frames(99, 1).Width
WriteMessage "after")",
         uR"(WriteMessage('before');
var f = QELFiles(1);
n = f.Frames(99, 1).Width
WriteMessage('after');)",
         {u"before"}, {}, 2, u"There is no such frame or channel."},
        {"a run-time error in a button procedure",
         uR"(Sub Application_Btn2_Click()
    WriteMessage "pressed"
    x = QELFiles(1).Frames(1, 9).Width
End Sub
WriteMessage "ready")",
         uR"(function Application_Btn2_Click() {
    WriteMessage('pressed');
    x = QELFiles(1).Frames(1, 9).Width
}
WriteMessage('ready');)",
         {u"ready", u"pressed"}, {2}, 2, u"There is no such frame or channel."},
        {"a syntax error", u"WriteMessage \"never\"\ny = 2 +* 3\nz = 4",
         u"WriteMessage('never');\ny = 2 +* 3\nz = 4", {}, {}, 1},
    };

    // Each program runs in VBScript and then JScript on freshly created engines, and both must
    // write exactly the expected lines.
    for (const Program &p : programs) {
        SCOPED_TRACE(p.what);
        useEngine(CLSID_VBScript);
        const Outcome vbs = runProgram(p.vbs, p.buttons);
        useEngine(CLSID_JScript);
        const Outcome js = runProgram(p.js, p.buttons);
        for (const Outcome *o : {&vbs, &js}) {
            const char *language = o == &vbs ? "VBScript" : "JScript";
            EXPECT_EQ(o->lines, p.lines) << language;
            EXPECT_EQ(o->errors.size(), p.errorLine < 0 ? 0u : 1u) << language;
        }
        // Error details are compared only when each language reported exactly one error, so the
        // indexing below stays in range.
        if (p.errorLine >= 0 && vbs.errors.size() == 1 && js.errors.size() == 1) {
            EXPECT_EQ(vbs.errors[0].line, unsigned(p.errorLine));
            EXPECT_EQ(js.errors[0].line, unsigned(p.errorLine));
            EXPECT_EQ(vbs.errors[0].lineText, js.errors[0].lineText);
            EXPECT_EQ(vbs.errors[0].column, 1u);
            EXPECT_EQ(js.errors[0].column, 1u);
            for (const Outcome *o : {&vbs, &js}) {
                if (p.errorText)
                    EXPECT_EQ(o->errors[0].description, p.errorText);
                else
                    EXPECT_FALSE(o->errors[0].description.empty());
            }
        }
    }
}

// TypeName of the program's objects gives their classes' names, which
// they provide as class information; RegExp provides none and keeps its
// interface's name. JScript reads the same objects through their
// interfaces' type information, which names the interfaces as before.
TEST_F(ScriptLanguages, TypeNameGivesTheClassesOfTheProgramsObjects)
{
    // VBScript's TypeName shows the class names. New RegExp keeps its interface name.
    useEngine(CLSID_VBScript);
    const Outcome vbs = runProgram(uR"(Set f = QELFiles(1)
WriteMessage TypeName(Application) & " " & TypeName(f) & " " & TypeName(Workspaces(1))
WriteMessage TypeName(f.Frames(1, 1)) & " " & TypeName(New RegExp) & " " & f.Frames(1, 1).Width
WriteMessage "ready")",
                                   {});
    EXPECT_EQ(vbs.lines, (std::vector<std::u16string>{u"Application QELFile QELFile",
                                                      u"QELFrame IRegExp2 6", u"ready"}));
    EXPECT_TRUE(vbs.errors.empty());
    useEngine(CLSID_JScript);
    // JScript's typeof gives only "object", so the line checks that the objects still answer their
    // properties.
    const Outcome js = runProgram(uR"(var f = QELFiles(1);
WriteMessage(typeof f + ' ' + f.Frames(1, 1).Width + ' ' + f.FrameCount);
WriteMessage('ready');)",
                                  {});
    EXPECT_EQ(js.lines, (std::vector<std::u16string>{u"object 6 3", u"ready"}));
    EXPECT_TRUE(js.errors.empty());
}

// The debugger's side without widgets: the break reaches the GUI thread
// while the engine waits on the script thread and serves the requests.
class FakeDebugWindow : public IScriptDebugWindow
{
public:
    std::vector<unsigned> lines;
    std::vector<TScriptBreak> breaks;
    std::vector<std::u16string> output;
    std::vector<unsigned> BreakpointLines() override { return lines; }
    void OnBreak(const TScriptBreak &brk) override { breaks.push_back(brk); }
    void OnDebugOutput(const std::u16string &text) override { output.push_back(text); }
};

TEST_F(ScriptHost, DebuggedRunStopsAndServesTheDebugger)
{
    FakeDebugWindow debug;
    ScriptDebug::SetWindow(&debug);
    debug.lines = {2, 7}; // line 7 does not exist: no effect
    window.text = u"Debug.write('dbg');\nfunction Application_Btn1_Click() {\n  var x = 1;\n"
                  u"  WriteMessage('b1 ' + x);\n}";
    window.success = true;
    window.status = scsRunning;
    // Starts the run directly rather than through run(), because it needs SM_DEBUGGED_SCRIPT.
    AutoAppu::StartScript(SM_DEBUGGED_SCRIPT);
    // Lets the global code run, so Debug.write reaches OnDebugOutput before the press.
    serveFor(100ms);
    press(1);
    ASSERT_TRUE(waitFor([&] { return !debug.breaks.empty(); }));
    EXPECT_EQ(debug.output, std::vector<std::u16string>{u"dbg"});
    const TScriptBreak &brk = debug.breaks[0];
    EXPECT_EQ(brk.reason, ScriptBreakReason::Breakpoint);
    EXPECT_EQ(brk.line, 2u);
    ASSERT_FALSE(brk.frames.empty());
    EXPECT_EQ(brk.frames[0].procedure, u"Application_Btn1_Click");
    // Stopped at this break's serial holds until Resume, as the check after StepOver shows.
    EXPECT_TRUE(ScriptDebug::Stopped(brk.serial));

    // Requests while stopped, the Application call served while the GUI waits.
    std::u16string text;
    // The comma expression gives 6 * 7 as text. Its WriteMessage is served while this thread waits
    // on the stopped engine.
    EXPECT_TRUE(ScriptDebug::Evaluate(0, u"WriteMessage('eval'), 6 * 7", &text, nullptr));
    EXPECT_EQ(text, u"42");
    EXPECT_TRUE(hasMessage(u"eval"));
    // A failing evaluation returns false and leaves the text empty.
    EXPECT_FALSE(ScriptDebug::Evaluate(0, u"missing()", &text, nullptr));
    EXPECT_TRUE(text.empty());
    std::vector<ScriptVariable> vars;
    EXPECT_TRUE(ScriptDebug::Variables(0, u"", &vars));
    // Step over: the engine stops again on the next line, then goes on.
    EXPECT_TRUE(ScriptDebug::Resume(ScriptResumeAction::StepOver));
    EXPECT_FALSE(ScriptDebug::Stopped(brk.serial));
    ASSERT_TRUE(waitFor([&] { return debug.breaks.size() == 2; }));
    EXPECT_EQ(debug.breaks[1].reason, ScriptBreakReason::Step);
    EXPECT_EQ(debug.breaks[1].line, 3u);
    EXPECT_TRUE(ScriptDebug::SetVariable(0, u"x", u"5", nullptr)); // after its own assignment
    EXPECT_TRUE(ScriptDebug::Resume(ScriptResumeAction::Continue));
    ASSERT_TRUE(hasMessage(u"b1 5"));

    // The abort at a break ends the run: the message after it never comes.
    host.messages.clear();
    press(1);
    ASSERT_TRUE(waitFor([&] { return debug.breaks.size() == 3; }));
    AutoAppu::AbortScript();
    ASSERT_TRUE(ended());
    EXPECT_FALSE(window.lastRunSuccess);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(ScriptDebug::Stopped());
    // The debug window is a local, so it is unbound before it goes out of scope.
    ScriptDebug::SetWindow(nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    // Created before any test so that QCoreApplication::instance() exists, and its thread is this
    // main thread, which FakeWindow::MsgBox compares against.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

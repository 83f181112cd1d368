// The script host with a real script thread, the JScript engine and a fake
// script window; the test's main thread plays the GUI thread.

#include "platform/com/bstr.h"
#include "scripting/autoappu.h"
#include "scripting/iautomationhost.h"
#include "scripting/iscriptdebugwindow.h"
#include "scripting/iscriptwindow.h"
#include "scripting/tautoorlix.h"
#include "scripting/tscriptdebugclient.h"
#include "scripting/tscriptthread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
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

class FakeWindow : public IScriptWindow
{
public:
    std::u16string text;
    int endScripts = 0;
    bool success = true;
    bool lastRunSuccess = true;
    std::vector<ErrorReport> errors;
    std::vector<std::u16string> consoleResults;
    TScriptingStatus status = scsNoScript;
    bool boxOnGuiThread = false;

    std::u16string ScriptText() override { return text; }
    void EndScript() override
    {
        if (status != scsRunning)
            return; // no run in progress
        ++endScripts;
        lastRunSuccess = success;
        status = scsReady;
    }
    void SetScriptSuccess(bool s) override { success = s; }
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
    int MsgBox(const std::u16string &, int, const std::u16string &) override
    {
        boxOnGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        return 6; // vbYes
    }
    bool InputBox(const std::u16string &, const std::u16string &, const std::u16string &d,
                  std::u16string *result) override
    {
        *result = d + u"!";
        return true;
    }
};

class FakeHost : public IAutomationHost
{
public:
    std::vector<std::u16string> messages;
    std::vector<TJovFile *> OpenDocuments() const override { return {}; }
    std::vector<TJovFile *> WorkspaceEntries() const override { return {}; }
    void WriteMessage(const QString &msg) override
    {
        messages.emplace_back(reinterpret_cast<const char16_t *>(msg.utf16()), msg.size());
    }
};

class ScriptHost : public ::testing::Test
{
protected:
    int mainWindow = 0;
    ComPtr<TAutoOrlix> site = TAutoOrlix::Create(&mainWindow);
    FakeWindow window;
    FakeHost host;

    void SetUp() override
    {
        TAutoOrlix::SetHost(&host);
        TAutoOrlix::SetScriptWindow(&window);
        AutoAppu::Bind(site.get());
        AutoAppu::SetAppTerminates(false);
        AutoAppu::CreateScriptEngine(CLSID_JScript);
        ASSERT_EQ(window.status, scsReady);
    }
    void TearDown() override
    {
        AutoAppu::DestroyScriptEngine();
        AutoAppu::Bind(nullptr);
        TAutoOrlix::SetScriptWindow(nullptr);
        TAutoOrlix::SetHost(nullptr);
    }

    // Serves the GUI thread's queue until pred holds or the time is up.
    bool waitFor(const std::function<bool()> &pred, std::chrono::milliseconds limit = 10s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    void serveFor(std::chrono::milliseconds time)
    {
        waitFor([] { return false; }, time);
    }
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
    bool hasMessage(const std::u16string &m)
    {
        return waitFor([&] {
            return std::find(host.messages.begin(), host.messages.end(), m) != host.messages.end();
        });
    }
    void press(int n) { AutoAppu::FireEvent(n); }
};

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
    serveFor(200ms);
    EXPECT_EQ(host.messages,
              (std::vector<std::u16string>{u"started", u"10", u"1 start", u"1 end", u"5"}));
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
    int runs = 0;
    for (const auto &c : cases) {
        run(c.script);
        if (c.abort) {
            AutoAppu::StopScript(); // End Script waits for the code, which never returns
            serveFor(300ms);
            EXPECT_EQ(window.endScripts, runs);
            AutoAppu::AbortScript();
        }
        ASSERT_TRUE(ended(++runs));
        EXPECT_EQ(window.lastRunSuccess, c.success);
        EXPECT_TRUE(window.errors.empty()); // no error is reported for either
    }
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
    EXPECT_EQ(window.endScripts, 3); // the failed runs were ended once each

    // A run asked for while the failing one is still busy is not stopped by
    // the error: it runs and serves its buttons.
    run(u"WriteMessage('busy'); var t = Date.now(); while (Date.now() - t < 300) {}\nmissing();");
    ASSERT_TRUE(hasMessage(u"busy"));
    run(u"WriteMessage('queued'); function Application_Btn3_Click() { WriteMessage('b3'); }");
    ASSERT_TRUE(ended(4));
    ASSERT_EQ(window.errors.size(), 3u);
    EXPECT_EQ(window.errors[2].lineText, u"missing();");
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
        const char16_t *line;
        const char16_t *result; // null: any non-empty text (the engine's description)
    } cases[] = {
        {u"1+1", u"2"},
        {u"var y = 3", u""},
        {u"'a' + 'b'", u"ab"},
        {u"1 +* 2", nullptr},
    };
    size_t n = 0;
    for (const auto &c : cases) {
        site->ExecuteConsoleCommand(c.line);
        ASSERT_TRUE(waitFor([&] { return window.consoleResults.size() > n; }));
        if (c.result)
            EXPECT_EQ(window.consoleResults[n], c.result);
        else
            EXPECT_FALSE(window.consoleResults[n].empty());
        ++n;
    }
    EXPECT_TRUE(window.errors.empty());
    EXPECT_EQ(window.endScripts, 0);
}

TEST_F(ScriptHost, ExitDuringAnEndlessLoopEndsTheThreadInTime)
{
    run(u"while (true) {}");
    serveFor(200ms);
    const auto start = std::chrono::steady_clock::now();
    AutoAppu::DestroyScriptEngine();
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
    LCID lcid = 1;
    EXPECT_EQ(s->GetLCID(&lcid), S_OK);
    EXPECT_EQ(lcid, 0u);
    EXPECT_EQ(s->GetDocVersionString(nullptr), E_NOTIMPL);

    LONG pressed = 0;
    BStr typed;
    BOOL cancelled = TRUE;
    std::atomic<bool> done{false};
    std::thread scriptThread([&] {
        site->MsgBox(u"Go on?", 4 + 32, u"Question", &pressed);
        site->InputBox(u"Name", u"Title", u"x", typed.put(), &cancelled);
        done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    scriptThread.join();
    EXPECT_EQ(pressed, 6);
    EXPECT_TRUE(window.boxOnGuiThread);
    EXPECT_EQ(typed.str(), u"x!");
    EXPECT_FALSE(cancelled);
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
    AutoAppu::StartScript(SM_DEBUGGED_SCRIPT);
    serveFor(100ms);
    press(1);
    ASSERT_TRUE(waitFor([&] { return !debug.breaks.empty(); }));
    EXPECT_EQ(debug.output, std::vector<std::u16string>{u"dbg"});
    const TScriptBreak &brk = debug.breaks[0];
    EXPECT_EQ(brk.reason, ScriptBreakReason::Breakpoint);
    EXPECT_EQ(brk.line, 2u);
    ASSERT_FALSE(brk.frames.empty());
    EXPECT_EQ(brk.frames[0].procedure, u"Application_Btn1_Click");
    EXPECT_TRUE(ScriptDebug::Stopped(brk.serial));

    // Requests while stopped, the Application call served while the GUI waits.
    std::u16string text;
    EXPECT_TRUE(ScriptDebug::Evaluate(0, u"WriteMessage('eval'), 6 * 7", &text, nullptr));
    EXPECT_EQ(text, u"42");
    EXPECT_TRUE(hasMessage(u"eval"));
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
    ScriptDebug::SetWindow(nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

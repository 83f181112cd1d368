#include "scripting/tscriptthread.h"

#include "datafile/guithreadcall.h"
#include "platform/com/bstr.h"
#include "platform/com/comerror.h"
#include "platform/com/excepinfo.h"
#include "platform/com/utf.h"
#include "platform/com/variant.h"
#include "platform/script/threadstack.h"
#include "scripting/autoappu.h"
#include "scripting/iscriptdebugwindow.h"
#include "scripting/iscriptwindow.h"
#include "scripting/tautoorlix.h"

#include <string>
#include <type_traits>
#include <utility>

using namespace orlix::com;

namespace {

// The system default locale, as the button calls have always used.
constexpr LCID ButtonLocale = 0x0800;

// The script thread's stack. The engines keep within what is left of the
// stack they run on (VBScript also at 400 calls): 400 calls through class
// properties or Eval take about 0.75 MB, and about 8.2 MB with the
// sanitizer's far larger frames, so that the stack's size decides only for
// calls inside deeply nested blocks.
#ifdef ORLIX_SCRIPT_STACK_SANITIZED
constexpr uint ScriptStackSize = 64u << 20;
#else
constexpr uint ScriptStackSize = 16u << 20;
#endif

// Runs work on the GUI thread with the script window, when there is one.
void WithWindow(const std::function<void(IScriptWindow &)> &work)
{
    orlix::CallOnGuiThread([&] {
        if (IScriptWindow *window = TAutoOrlix::ScriptWindow())
            work(*window);
        return S_OK;
    });
}

} // namespace

TScriptThread::TScriptThread(bool bSuspended)
{
    setStackSize(ScriptStackSize);
    // A QThread runs only once started: the suspended state is its default.
    if (!bSuspended)
        start();
}

TScriptThread::~TScriptThread() = default;

void TScriptThread::SetAppAutoObject(TAutoOrlix *site, REFCLSID engine)
{
    threadAutoOrlix = ComPtr<TAutoOrlix>(site);
    bScriptingDone = false;
    executeScriptEvt.Reset();
    executeEventEvt.Reset();
    ComPtr<IActiveScript> created;
    // The error info of an earlier call must not pass as this engine's reason.
    SetErrorInfo(0, nullptr);
    m_engineError.clear();
    if (FAILED(orlix::script::CreateScriptEngine(engine, created.put()))) {
        created = nullptr;
        m_engineError = currentErrorDescription();
    }
    fbDebuggingAvailable = created && created.as<IScriptDebug>();
    std::lock_guard lock(m_engineMutex);
    m_pScriptEngine = created;
}

void TScriptThread::Interrupt(const EXCEPINFO *info)
{
    m_interruptedRun = m_startCount.load();
    // An engine stopped at a break ends too.
    m_debugClient.Interrupt();
    std::lock_guard lock(m_engineMutex);
    if (m_pScriptEngine)
        m_pScriptEngine->InterruptScriptThread(SCRIPTTHREADID_ALL, info, 0);
}

// The debug window's line numbers go to the engine as they are.
static_assert(std::is_same_v<ULONG, unsigned>);

void TScriptThread::SetBreakpoints(const std::vector<unsigned> &lines)
{
    std::lock_guard lock(m_engineMutex);
    if (m_debugLanguageEngine)
        m_debugLanguageEngine->SetBreakpoints(lines);
}

void TScriptThread::StopRun()
{
    m_stopCount = m_startCount.load();
}

bool TScriptThread::RunEnding() const
{
    return threadAutoOrlix->ScriptEnding() || m_stopCount.load() >= m_runId ||
           m_debugClient.AbortedAtBreak();
}

void TScriptThread::run()
{
    for (;;) {
        executeScriptEvt.Wait();
        if (threadAutoOrlix->bTerminateScripting)
            break;
        m_runId = m_startCount.load();
        m_errorReported = false;
        const bool console = threadAutoOrlix->fScriptMode == SM_CONSOLE_CMD;
        if (m_pScriptEngine) {
            if (console)
                EvaluateConsoleCommand();
            else
                RunScriptText();
            m_pScriptParser = nullptr;
            ppDisp = nullptr;
            AttachDebugger(false);
            m_pScriptEngine->SetScriptState(SCRIPTSTATE_UNINITIALIZED);
            m_pScriptEngine->SetScriptState(SCRIPTSTATE_CLOSED);
        }
        // A start request made during the run is kept: it runs next, and
        // the presses made for it since are kept with it.
        if (m_startCount.load() == m_runId)
            executeEventEvt.Reset();
        // A run that failed has been ended by its error report already.
        if (!console && !m_errorReported) {
            WithWindow([&](IScriptWindow &window) {
                if (!bScriptingDone)
                    window.EndScript();
            });
        }
        if (threadAutoOrlix->bTerminateScripting)
            break;
    }
    // The engine ends on the thread whose context it made.
    ComPtr<IActiveScript> engine;
    {
        std::lock_guard lock(m_engineMutex);
        engine = std::move(m_pScriptEngine);
    }
    if (engine)
        engine->Close();
    engine = nullptr;
    threadAutoOrlix = nullptr;
}

bool TScriptThread::PrepareRun(ComPtr<IActiveScriptParse> *parser)
{
    bScriptRunning = true;
    *parser = m_pScriptEngine.as<IActiveScriptParse>();
    AttachDebugger(threadAutoOrlix->fScriptMode == SM_DEBUGGED_SCRIPT);
    return *parser &&
           SUCCEEDED(m_pScriptEngine->SetScriptSite(
               static_cast<IActiveScriptSite *>(threadAutoOrlix.get()))) &&
           SUCCEEDED((*parser)->InitNew()) &&
           SUCCEEDED(m_pScriptEngine->SetScriptState(SCRIPTSTATE_INITIALIZED)) &&
           SUCCEEDED(m_pScriptEngine->AddNamedItem(u"QELFile", SCRIPTITEM_ISVISIBLE)) &&
           SUCCEEDED(m_pScriptEngine->AddNamedItem(u"Application", SCRIPTITEM_ISVISIBLE |
                                                                       SCRIPTITEM_GLOBALMEMBERS));
}

void TScriptThread::RunScriptText()
{
    if (!PrepareRun(&m_pScriptParser)) {
        // An engine that refuses a run's preparation ends it as a failed parse does.
        FailRun();
        return;
    }
    std::u16string text;
    WithWindow([&](IScriptWindow &window) { text = window.ScriptText(); });
    const HRESULT hr = m_pScriptParser->ParseScriptText(text.c_str(), nullptr, nullptr, nullptr, 0,
                                                        0, SCRIPTTEXT_ISVISIBLE, nullptr, nullptr);
    if (FAILED(hr)) {
        FailRun();
        return;
    }
    bppdispReady = false;
    UpdateBreakpoints();
    // An interrupt made before the engine began this run (which forgets
    // earlier ones) is passed on now, so that the run's code ends at once.
    if (m_interruptedRun.load() >= m_runId) {
        m_debugClient.Interrupt();
        m_pScriptEngine->InterruptScriptThread(SCRIPTTHREADID_ALL, nullptr, 0);
    }
    m_pScriptEngine->SetScriptState(SCRIPTSTATE_STARTED);
    m_pScriptEngine->SetScriptState(SCRIPTSTATE_CONNECTED);
    SCRIPTSTATE state = SCRIPTSTATE_UNINITIALIZED;
    m_pScriptEngine->GetScriptState(&state);
    if (state == SCRIPTSTATE_CONNECTED)
        EventLoop();
    bScriptRunning = false;
}

void TScriptThread::AttachDebugger(bool debugged)
{
    ComPtr<IScriptDebug> debug;
    if (fbDebuggingAvailable)
        debug = m_pScriptEngine.as<IScriptDebug>();
    if (!debug)
        return;
    // Only a debugged run stops; the engine of any other run never does.
    debug->SetDebugClient(debugged ? &m_debugClient : nullptr);
    if (debugged) {
        m_debugClient.BeginRun(debug.get());
    } else {
        debug->SetBreakpoints({});
        m_debugClient.EndRun();
    }
    std::lock_guard lock(m_engineMutex);
    m_debugLanguageEngine = debugged ? debug : nullptr;
}

void TScriptThread::UpdateBreakpoints()
{
    {
        std::lock_guard lock(m_engineMutex);
        if (!m_debugLanguageEngine)
            return;
    }
    std::vector<unsigned> lines;
    orlix::CallOnGuiThread([&] {
        if (IScriptDebugWindow *window = ScriptDebug::Window())
            lines = window->BreakpointLines();
        return S_OK;
    });
    SetBreakpoints(lines);
}

void TScriptThread::FailRun()
{
    // The error report has told the window already, and the window may have
    // started the next run since: only this run is stopped.
    if (!m_errorReported)
        WithWindow([](IScriptWindow &window) { window.SetScriptSuccess(false); });
    StopCurrentRun();
    bScriptRunning = false;
}

void TScriptThread::StopCurrentRun()
{
    unsigned stopped = m_stopCount.load();
    while (stopped < m_runId && !m_stopCount.compare_exchange_weak(stopped, m_runId)) {
    }
}

void TScriptThread::EventLoop()
{
    if (AutoAppu::bScriptStopped)
        return;
    bppdispReady = false;
    while (!RunEnding()) {
        executeEventEvt.Wait();
        if (!RunEnding())
            DispatchButton();
    }
}

void TScriptThread::DispatchButton()
{
    if (!bppdispReady) {
        ppDisp = nullptr;
        if (SUCCEEDED(m_pScriptEngine->GetScriptDispatch(nullptr, ppDisp.put())) && ppDisp) {
            for (int i = 1; i <= 10; ++i) {
                std::u16string name = u"Application_Btn" + toUtf16(std::to_string(i)) + u"_Click";
                LPOLESTR names[] = {name.data()};
                dispIDs[i] = DISPID_UNKNOWN;
                if (FAILED(ppDisp->GetIDsOfNames(GUID_NULL, names, 1, ButtonLocale, &dispIDs[i])))
                    dispIDs[i] = DISPID_UNKNOWN;
            }
            bppdispReady = true;
        }
    }
    const int n = threadAutoOrlix->evtArg;
    if (!bppdispReady || n < 1 || n > 10 || dispIDs[n] == DISPID_UNKNOWN)
        return;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    Variant ignored;
    ppDisp->Invoke(dispIDs[n], GUID_NULL, ButtonLocale, DISPATCH_METHOD, &none, &ignored, nullptr,
                   nullptr);
}

void TScriptThread::EvaluateConsoleCommand()
{
    ComPtr<IActiveScriptParse> parser;
    std::u16string text;
    if (PrepareRun(&parser)) {
        const std::u16string command = threadAutoOrlix->consoleCommand;
        Variant result;
        EXCEPINFO first{};
        HRESULT hr = parser->ParseScriptText(command.c_str(), nullptr, nullptr, nullptr, 0, 0,
                                             SCRIPTTEXT_ISEXPRESSION, &result, &first);
        clearExcepInfo(first);
        if (FAILED(hr)) {
            // A statement runs at once: the engine is started for it.
            m_pScriptEngine->SetScriptState(SCRIPTSTATE_STARTED);
            EXCEPINFO second{};
            result.clear();
            hr = parser->ParseScriptText(command.c_str(), nullptr, nullptr, nullptr, 0, 0, 0,
                                         nullptr, &second);
            const BStr description = BStr::adopt(std::exchange(second.bstrDescription, nullptr));
            clearExcepInfo(second);
            if (FAILED(hr))
                text = description.str();
        }
        if (SUCCEEDED(hr) && !result.isEmpty())
            text = result.toString().value_or(std::u16string());
    }
    bScriptRunning = false;
    WithWindow([&](IScriptWindow &window) { window.EndConsoleCommand(text); });
}

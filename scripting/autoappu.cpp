#include "scripting/autoappu.h"

#include "datafile/guithreadcall.h"
#include "platform/base/eventpump.h"
#include "platform/script/debugoutput.h"
#include "scripting/iscriptwindow.h"
#include "scripting/tautoorlix.h"
#include "scripting/tscriptdebugclient.h"
#include "scripting/tscriptthread.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>

namespace AutoAppu {

std::atomic<bool> bScriptStopped{false};

namespace {

TAutoOrlix *g_site = nullptr;
bool g_appTerminates = false;

// How long the end of the engine waits for the script thread.
constexpr std::chrono::milliseconds ThreadEndLimit{3000};

TScriptThread *thread()
{
    return g_site ? g_site->m_scriptThread.load() : nullptr;
}

void setStatus(TScriptingStatus status)
{
    if (IScriptWindow *window = TAutoOrlix::ScriptWindow())
        window->SetScriptingStatus(status);
}

} // namespace

TScriptThread *ScriptThread()
{
    return thread();
}

std::u16string EngineError()
{
    const TScriptThread *t = thread();
    return t ? t->EngineError() : std::u16string();
}

void Bind(TAutoOrlix *site)
{
    g_site = site;
}

void SetAppTerminates(bool terminates)
{
    g_appTerminates = terminates;
}

void CreateScriptEngine(REFCLSID engine)
{
    if (!g_site)
        return;
    // The script's debug output goes to the message pane.
    orlix::script::setDebugOutput([](std::u16string_view text) {
        const std::u16string line(text);
        orlix::CallOnGuiThread([&] {
            if (IScriptDebugWindow *window = ScriptDebug::Window())
                window->OnDebugOutput(line);
            return S_OK;
        });
    });
    g_site->bTerminateScripting = false;
    auto *t = new TScriptThread(true);
    g_site->m_scriptThread = t;
    t->SetAppAutoObject(g_site, engine);
    setStatus(t->HasEngine() ? scsReady : scsNoEngine);
    t->start();
}

void DestroyScriptEngine()
{
    TScriptThread *t = thread();
    if (!t)
        return;
    g_site->bTerminateScripting = true;
    t->bScriptingDone = true;
    // Running code ends at once, the event loop ends, the thread wakes.
    t->Interrupt(nullptr);
    StopScript();
    t->executeScriptEvt.Set();
    if (!g_appTerminates)
        setStatus(scsNoScript);
    // Its last hand-offs to this thread are served while it ends, through
    // the caller's pump; without one it is not waited for.
    QTimer tick;
    tick.start(20);
    const auto deadline = std::chrono::steady_clock::now() + ThreadEndLimit;
    while (!t->isFinished() && std::chrono::steady_clock::now() < deadline &&
           orlix::pumpEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents)) {
    }
    g_site->m_scriptThread = nullptr;
    // A thread that has not ended yet goes once it has.
    if (t->isFinished())
        delete t;
    else
        QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
}

void StartScript(TScriptMode mode)
{
    TScriptThread *t = thread();
    if (!t)
        return;
    bScriptStopped = false;
    g_site->SetScriptEnding(false);
    g_site->fScriptMode = mode;
    t->RunRequested();
    t->executeScriptEvt.Set();
}

void StopScript()
{
    bScriptStopped = true;
    if (!g_site)
        return;
    g_site->SetScriptEnding(true);
    if (TScriptThread *t = thread(); t && t->HasEngine()) {
        t->StopRun();
        t->executeEventEvt.Set();
        t->DebugClient().SkipBreaks();
    }
}

void FireEvent(int n)
{
    TScriptThread *t = thread();
    IScriptWindow *window = TAutoOrlix::ScriptWindow();
    if (!t || !window || window->ScriptingStatus() != scsRunning)
        return;
    g_site->evtArg = n;
    t->executeEventEvt.Set();
}

void InterruptScript(const EXCEPINFO *info)
{
    if (TScriptThread *t = thread())
        t->Interrupt(info);
}

void AbortScript()
{
    if (IScriptWindow *window = TAutoOrlix::ScriptWindow())
        window->SetScriptSuccess(false);
    // The interrupt first: an engine stopped at a break ends instead of going on.
    InterruptScript(nullptr);
    StopScript();
}

} // namespace AutoAppu

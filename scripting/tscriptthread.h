#pragma once
// TScriptThread: the thread that owns the script engine. It waits for a run
// or a console evaluation, performs it, serves the script's button
// procedures until the run ends, and reports the end to the script window
// on the GUI thread. Only the engine's interrupt is called from elsewhere.

#include "platform/com/comptr.h"
#include "platform/script/activscp.h"
#include "scripting/tautoresetevent.h"
#include "scripting/tscriptdebugclient.h"

#include <QThread>

#include <array>
#include <atomic>
#include <mutex>

class TAutoOrlix;

class TScriptThread : public QThread
{
public:
    explicit TScriptThread(bool bSuspended);
    ~TScriptThread() override;

    // Binds the site and creates the engine (on the GUI thread, before start).
    void SetAppAutoObject(TAutoOrlix *site, REFCLSID engine);
    bool HasEngine() const { return bool(m_pScriptEngine); }
    // Why the engine could not be made, as its class left it; empty when it
    // was made or when no engine of the class is there.
    const std::u16string &EngineError() const { return m_engineError; }
    bool DebuggingAvailable() const { return fbDebuggingAvailable; }

    // Any thread: ends running code at once.
    void Interrupt(const EXCEPINFO *info);
    // The current run's stop: the event loop ends when the code returns.
    void StopRun();
    // On the script thread: stops the run it is executing, never one
    // requested after it.
    void StopCurrentRun();
    // A run was requested (before executeScriptEvt is set).
    void RunRequested() { ++m_startCount; }
    // Called by the site's error report in a run (not a console evaluation).
    void ErrorReported() { m_errorReported = true; }
    bool ScriptRunning() const { return bScriptRunning; }
    // The debugger's side of the thread (debugged runs only).
    TScriptDebugClient &DebugClient() { return m_debugClient; }
    // Any thread: the lines (combined, from 0) a debugged run stops on, as
    // the debug window lists them.
    void SetBreakpoints(const std::vector<unsigned> &lines);

    std::atomic<bool> bScriptingDone{false};
    TAutoResetEvent executeScriptEvt;
    TAutoResetEvent executeEventEvt;

protected:
    void run() override; // Execute

private:
    bool PrepareRun(orlix::com::ComPtr<IActiveScriptParse> *parser);
    void RunScriptText();
    void FailRun();
    void EventLoop();
    void DispatchButton();
    void EvaluateConsoleCommand();
    bool RunEnding() const;
    void AttachDebugger(bool debugged);
    void UpdateBreakpoints();

    bool fbDebuggingAvailable = false;
    std::u16string m_engineError;
    bool bppdispReady = false;
    orlix::com::ComPtr<TAutoOrlix> threadAutoOrlix;
    std::array<DISPID, 11> dispIDs{}; // 1..10
    std::atomic<bool> bScriptRunning{false};
    orlix::com::ComPtr<IDispatch> ppDisp;
    mutable std::mutex m_engineMutex; // the engine as other threads reach it
    orlix::com::ComPtr<IActiveScript> m_pScriptEngine;
    orlix::com::ComPtr<IActiveScriptParse> m_pScriptParser;
    orlix::com::ComPtr<IScriptDebug> m_debugLanguageEngine; // of a debugged run
    TScriptDebugClient m_debugClient;

    // Runs requested and the last of them stopped: a stop ends the run that
    // is executing and never one requested after it.
    std::atomic<unsigned> m_startCount{0};
    std::atomic<unsigned> m_stopCount{0};
    std::atomic<unsigned> m_interruptedRun{0};
    unsigned m_runId = 0;
    std::atomic<bool> m_errorReported{false};
};

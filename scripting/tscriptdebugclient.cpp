/*
 * Hands a break from the script thread to the GUI thread and back. OnBreak numbers the break,
 * posts it to the debugger window without waiting, and blocks on a condition variable. The GUI
 * side either ends the stop through Resume, SkipBreaks or Interrupt, or passes one Request at a
 * time through Call. The script thread runs that request against the engine and marks it done
 * while the GUI thread pumps events. All shared state sits under m_mutex. The ScriptDebug
 * functions reach the client through the current script thread and answer false when there is
 * none.
 */
#include "scripting/tscriptdebugclient.h"

#include "platform/base/eventpump.h"

#include "platform/com/variant.h"
#include "scripting/autoappu.h"
#include "scripting/tscriptthread.h"

#include <QCoreApplication>

#include <atomic>
#include <exception>

using namespace orlix::com;

namespace {

// Process-wide counter, so every break gets its own serial; a posted break is shown only if the
// engine still stands at that serial when the GUI thread runs the work.
std::atomic<unsigned> g_breakSerial{0};
IScriptDebugWindow *g_window = nullptr;

// Runs work on the GUI thread later; the caller goes on at once.
template <class Work> void postToGui(Work &&work)
{
    // Without a QCoreApplication instance the work is dropped.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::forward<Work>(work), Qt::QueuedConnection);
}

// A GUI thread waiting in a local event loop for a request sees it done.
void wakeGui()
{
    // An empty queued call is enough to make pumpEvents, which waits for more events, return so
    // the caller checks done again.
    postToGui([] {});
}

} // namespace

struct TScriptDebugClient::Request
{
    enum Kind { Evaluate, Variables, SetVariable } kind = Evaluate;
    ULONG frame = 0;
    std::u16string name, value;
    bool ok = false;
    std::u16string text, error;
    std::vector<ScriptVariable> variables;
    // Atomic because the GUI thread polls it without the mutex while the script thread sets it.
    std::atomic<bool> done{false};
};

// Clears every per-run flag and any leftover resume action, so that action is not consumed at the
// new run's first break.
void TScriptDebugClient::BeginRun(IScriptDebug *debug)
{
    std::lock_guard lock(m_mutex);
    m_debug = debug;
    m_abort = false;
    m_skipBreaks = false;
    m_abortedAtBreak = false;
    m_resume.reset();
}

void TScriptDebugClient::EndRun()
{
    std::lock_guard lock(m_mutex);
    m_debug = nullptr;
    m_abortedAtBreak = false;
}

ScriptResumeAction TScriptDebugClient::OnBreak(ScriptBreakReason reason, ULONG line)
{
    TScriptBreak brk;
    // The serial is incremented first, so the first break gets 1 and 0 stays free to mean
    // "running".
    brk.serial = ++g_breakSerial;
    brk.reason = reason;
    brk.line = unsigned(line);
    {
        std::lock_guard lock(m_mutex);
        // An interrupted run, or a break outside BeginRun and EndRun, ends at once and is recorded
        // as aborted at a break.
        if (m_abort || !m_debug) {
            m_abortedAtBreak = true;
            return ScriptResumeAction::Abort;
        }
        if (m_skipBreaks)
            return ScriptResumeAction::ContinueNoBreaks;
        m_stoppedAt = brk.serial;
        m_resume.reset();
    }
    // The call stack is read outside the lock and on this thread, the only one that calls the
    // engine.
    m_debug->GetCallStack(&brk.frames);
    // brk is copied into the posted work because the window may run it after this break is over;
    // the Stopped check then drops it.
    postToGui([brk] {
        IScriptDebugWindow *window = ScriptDebug::Window();
        if (window && ScriptDebug::Stopped(brk.serial))
            window->OnBreak(brk);
    });

    std::unique_lock lock(m_mutex);
    for (;;) {
        // Wakes for an abort, a resume action or a waiting request; the predicate is checked again
        // after every wakeup.
        m_wake.wait(lock, [&] { return m_abort || m_resume || m_request; });
        if (m_request && !m_abort) {
            Request *request = m_request;
            // The lock is released while the engine works, so Interrupt, Resume and Stopped are
            // not held up meanwhile.
            lock.unlock();
            // An interrupt inside an evaluation may leave the engine by an
            // exception of its own: the waiting request is answered first.
            std::exception_ptr failure;
            try {
                Serve(*request);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            m_request = nullptr;
            // After Finish sets done, the caller may return and destroy the request, so it is not
            // touched again.
            Finish(*request, !failure && request->ok);
            // An exception from the engine ends the run: the waiting request has been answered,
            // the abort is recorded, the stop is cleared, and the exception goes on to the
            // engine's caller.
            if (failure) {
                m_abort = true;
                m_abortedAtBreak = true;
                m_stoppedAt = 0;
                lock.unlock();
                std::rethrow_exception(failure);
            }
            continue;
        }
        m_stoppedAt = 0;
        // A request that arrives together with an abort or a resume is answered false, so its
        // caller stops waiting.
        if (m_request) {
            Finish(*m_request, false);
            m_request = nullptr;
        }
        if (m_abort || m_resume == ScriptResumeAction::Abort) {
            m_abortedAtBreak = true;
            return ScriptResumeAction::Abort;
        }
        // The resume action is consumed, so it applies to this break only.
        const ScriptResumeAction action = *m_resume;
        m_resume.reset();
        return action;
    }
}

void TScriptDebugClient::Serve(Request &request)
{
    switch (request.kind) {
    case Request::Evaluate: {
        Variant result;
        request.ok =
            SUCCEEDED(m_debug->Evaluate(request.frame, request.name, &result, &request.error));
        if (request.ok)
            request.text = result.toString().value_or(std::u16string());
        break;
    }
    case Request::Variables:
        request.ok =
            SUCCEEDED(m_debug->GetVariables(request.frame, request.name, &request.variables));
        break;
    case Request::SetVariable:
        request.ok = SUCCEEDED(
            m_debug->SetVariable(request.frame, request.name, request.value, &request.error));
        break;
    }
}

void TScriptDebugClient::Finish(Request &request, bool ok)
{
    request.ok = ok;
    request.done = true; // the request belongs to its waiting caller from here on
    wakeGui();
}

void TScriptDebugClient::Interrupt()
{
    {
        std::lock_guard lock(m_mutex);
        m_abort = true;
    }
    m_wake.notify_all();
}

void TScriptDebugClient::SkipBreaks()
{
    {
        std::lock_guard lock(m_mutex);
        m_skipBreaks = true;
        // While stopped, the engine goes on with ContinueNoBreaks; otherwise the flag only makes
        // later breaks return at once.
        if (m_stoppedAt != 0) {
            m_stoppedAt = 0;
            m_resume = ScriptResumeAction::ContinueNoBreaks;
        }
    }
    m_wake.notify_all();
}

bool TScriptDebugClient::AbortedAtBreak() const
{
    std::lock_guard lock(m_mutex);
    return m_abortedAtBreak;
}

bool TScriptDebugClient::Stopped(unsigned serial) const
{
    std::lock_guard lock(m_mutex);
    // Serial 0 matches any break; serial 3 matches only while m_stoppedAt is 3.
    return m_stoppedAt != 0 && (serial == 0 || m_stoppedAt == serial);
}

bool TScriptDebugClient::Resume(ScriptResumeAction action)
{
    {
        std::lock_guard lock(m_mutex);
        // Only the first Resume after a break succeeds: it clears m_stoppedAt, so a second call
        // returns false.
        if (m_stoppedAt == 0)
            return false;
        m_stoppedAt = 0;
        m_resume = action;
    }
    m_wake.notify_all();
    return true;
}

bool TScriptDebugClient::Call(Request &request)
{
    // The request lives on this stack until the script thread is done with it.
    if (!orlix::canPumpEvents())
        return false;
    {
        std::lock_guard lock(m_mutex);
        // One request at a time, and only while stopped and not aborted.
        if (m_stoppedAt == 0 || m_request || m_abort)
            return false;
        m_request = &request;
    }
    m_wake.notify_all();
    // The expression may call the program's objects, whose work comes back
    // to this thread: the wait serves it, through the caller's pump.
    while (!request.done.load())
        orlix::pumpEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // Any queued GUI work, including work the expression hands back, runs in this loop until done
    // is set.
    return request.ok;
}

bool TScriptDebugClient::Evaluate(ULONG frame, const std::u16string &expression,
                                  std::u16string *text, std::u16string *error)
{
    Request request;
    request.kind = Request::Evaluate;
    request.frame = frame;
    request.name = expression;
    const bool ok = Call(request);
    // On failure the text is cleared, but any error text the engine wrote is still passed on.
    if (text)
        *text = ok ? request.text : std::u16string();
    if (error)
        *error = request.error;
    return ok;
}

bool TScriptDebugClient::Variables(ULONG frame, const std::u16string &parent,
                                   std::vector<ScriptVariable> *out)
{
    Request request;
    request.kind = Request::Variables;
    request.frame = frame;
    request.name = parent;
    const bool ok = Call(request);
    // The variables are moved out because request ends with this call.
    if (out)
        *out = ok ? std::move(request.variables) : std::vector<ScriptVariable>();
    return ok;
}

bool TScriptDebugClient::SetVariable(ULONG frame, const std::u16string &fullName,
                                     const std::u16string &value, std::u16string *error)
{
    Request request;
    request.kind = Request::SetVariable;
    request.frame = frame;
    request.name = fullName;
    request.value = value;
    const bool ok = Call(request);
    if (error)
        *error = request.error;
    return ok;
}

namespace ScriptDebug {

namespace {

TScriptDebugClient *client()
{
    // The client belongs to the current script thread, so every call below is refused when there
    // is none.
    TScriptThread *thread = AutoAppu::ScriptThread();
    return thread ? &thread->DebugClient() : nullptr;
}

} // namespace

void SetWindow(IScriptDebugWindow *window)
{
    g_window = window;
}

IScriptDebugWindow *Window()
{
    return g_window;
}

bool ScriptRunning()
{
    TScriptThread *thread = AutoAppu::ScriptThread();
    return thread && thread->ScriptRunning();
}

bool Stopped(unsigned serial)
{
    TScriptDebugClient *c = client();
    return c && c->Stopped(serial);
}

bool Resume(ScriptResumeAction action)
{
    TScriptDebugClient *c = client();
    return c && c->Resume(action);
}

bool Evaluate(ULONG frame, const std::u16string &expression, std::u16string *text,
              std::u16string *error)
{
    TScriptDebugClient *c = client();
    if (!c) {
        if (text)
            text->clear();
        return false;
    }
    return c->Evaluate(frame, expression, text, error);
}

bool Variables(ULONG frame, const std::u16string &parent, std::vector<ScriptVariable> *out)
{
    TScriptDebugClient *c = client();
    if (!c) {
        if (out)
            out->clear();
        return false;
    }
    return c->Variables(frame, parent, out);
}

bool SetVariable(ULONG frame, const std::u16string &fullName, const std::u16string &value,
                 std::u16string *error)
{
    TScriptDebugClient *c = client();
    return c && c->SetVariable(frame, fullName, value, error);
}

void UpdateBreakpoints()
{
    TScriptThread *thread = AutoAppu::ScriptThread();
    // Needs both a script thread and a debugger window, since the lines come from the window.
    if (!thread || !g_window)
        return;
    thread->SetBreakpoints(g_window->BreakpointLines());
}

} // namespace ScriptDebug

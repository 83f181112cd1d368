#pragma once
// The script thread's side of the debugger. In a debugged run it is the
// engine's debug client: a break is handed to the debugger window on the GUI
// thread without waiting, and the engine stays stopped on the script thread,
// which serves the window's requests (evaluation, variables, setting one)
// until the window resumes the run or the run is interrupted. The engine is
// only ever called on the script thread; the GUI thread waits for a request
// in a local event loop, so the work an expression hands back to it is done.

#include "platform/script/activscp.h"
#include "scripting/iscriptdebugwindow.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TScriptDebugClient final : public IScriptDebugClient
{
public:
    // Script thread: a debugged run begins (debug: the run's engine) or ends.
    void BeginRun(IScriptDebug *debug);
    void EndRun();
    ScriptResumeAction OnBreak(ScriptBreakReason reason, ULONG line) override;

    // Any thread: a stopped engine ends its run, and so does every later
    // break of this run.
    void Interrupt();
    // Any thread: the run is ending; a stopped engine goes on, and the
    // run's later breaks are passed over.
    void SkipBreaks();
    // The run was ended at a break (its event loop is not served further).
    bool AbortedAtBreak() const;
    // Any thread: the engine stands at the break with this serial (0: any).
    bool Stopped(unsigned serial = 0) const;
    // Any thread: false when the engine is not stopped.
    bool Resume(ScriptResumeAction action);

    // GUI thread, while stopped: false when the engine is not stopped, a
    // request is already waiting, or the engine refused it.
    bool Evaluate(ULONG frame, const std::u16string &expression, std::u16string *text,
                  std::u16string *error);
    bool Variables(ULONG frame, const std::u16string &parent, std::vector<ScriptVariable> *out);
    bool SetVariable(ULONG frame, const std::u16string &fullName, const std::u16string &value,
                     std::u16string *error);

private:
    struct Request;
    bool Call(Request &request);
    void Serve(Request &request);
    void Finish(Request &request, bool ok);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    IScriptDebug *m_debug = nullptr; // the run's engine, script thread only
    bool m_abort = false;
    bool m_skipBreaks = false;
    bool m_abortedAtBreak = false;
    unsigned m_stoppedAt = 0; // serial of the current break, 0 when running
    Request *m_request = nullptr;
    std::optional<ScriptResumeAction> m_resume;
};

// The debugger window's way to the script thread; GUI thread.
namespace ScriptDebug {

void SetWindow(IScriptDebugWindow *window);
IScriptDebugWindow *Window();

// The script thread executes a run or a console evaluation.
bool ScriptRunning();
// The engine stands at a break (serial 0: any).
bool Stopped(unsigned serial = 0);
bool Resume(ScriptResumeAction action);
// These three ask the engine stopped at a break and wait for its answer on
// the script thread, passing the queue through the caller's pump
// (platform/base/eventpump.h); without one they answer false at once.
bool Evaluate(ULONG frame, const std::u16string &expression, std::u16string *text,
              std::u16string *error);
bool Variables(ULONG frame, const std::u16string &parent, std::vector<ScriptVariable> *out);
bool SetVariable(ULONG frame, const std::u16string &fullName, const std::u16string &value,
                 std::u16string *error);
// The breakpoints changed during a run: the engine gets them again.
void UpdateBreakpoints();

} // namespace ScriptDebug

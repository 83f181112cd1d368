#pragma once
// The script host's procedures, called on the GUI thread: they create and end
// the script thread with its engine, start runs and console evaluations,
// stop a run and dispatch the main window's ten script buttons. They act on
// the main window's application object, which is the engine's site.

#include "platform/com/comtypes.h"
#include "scripting/tscriptingstatus.h"

#include <atomic>
#include <string>

class TAutoOrlix;
class TScriptThread;

namespace AutoAppu {

// The current run has been stopped or has failed: the event loop is not entered.
extern std::atomic<bool> bScriptStopped;

// The main window's application object (null: none, e.g. at the end).
void Bind(TAutoOrlix *site);
// The main window has begun to close (the end of the thread is not reported).
void SetAppTerminates(bool terminates);

// The script thread, while the engine exists (GUI thread).
TScriptThread *ScriptThread();

// Creates the script thread and its engine (VBScript or JScript by class id).
// The program registers the engines it offers first (the shell registers
// VBScript, and JScript as its module).
void CreateScriptEngine(REFCLSID engine);
// Why the thread's engine could not be made (empty when it was, or when no
// engine of the class is there).
std::u16string EngineError();
// Ends the thread: running code is interrupted, the thread woken and waited
// for at most a few seconds, its hand-offs to this thread served through the
// caller's pump (platform/base/eventpump.h); without one, or when it takes
// longer, the thread goes by itself once it has ended.
void DestroyScriptEngine();
void StartScript(TScriptMode mode);
// Ends the run once the code executing now returns (an endless loop goes on);
// an engine stopped at a break goes on without breaks.
void StopScript();
void FireEvent(int n);

// Ends running code at once, from any thread; no try or On Error sees it.
// With null or all-zero information no error is reported.
void InterruptScript(const EXCEPINFO *info);
// The abort key: the run ends at once as an unsuccessful one.
void AbortScript();

} // namespace AutoAppu

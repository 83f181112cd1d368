#pragma once
// Automation members do their work on the GUI thread. Called there, the work
// runs inline; called on another thread (a script's), the work is queued to
// the GUI thread and the caller blocks on its own completion without
// processing events. The error info the work left travels back to the
// caller's thread. Without a running application the work runs inline.
// Once the application's loop has ended, a caller still waiting for work
// that has not started, and every later caller, gets E_ABORT ("The program
// is closing.") instead of waiting for a loop that will not run again.

#include "platform/com/comtypes.h"

#include <functional>

namespace orlix {

HRESULT CallOnGuiThread(const std::function<HRESULT()> &work);
// Ends the waits as the application's loop does (aboutToQuit calls it).
void EndGuiThreadCalls();

} // namespace orlix

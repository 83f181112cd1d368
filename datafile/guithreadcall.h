#pragma once
// Automation members do their work on the GUI thread. Called there, the work
// runs inline; called on another thread (a script's), the work is queued to
// the GUI thread and the caller blocks on its own completion without
// processing events. The error info the work left travels back to the
// caller's thread. Without a running application the work runs inline.

#include "platform/com/comtypes.h"

#include <functional>

namespace orlix {

HRESULT CallOnGuiThread(const std::function<HRESULT()> &work);

} // namespace orlix

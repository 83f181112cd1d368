#pragma once
// The JScript engine as the program reaches it: a module of its own beside the
// program (liborlixjscript.so), loaded when the first JScript engine is made,
// so that SpiderMonkey is neither loaded nor relocated at every start.

#include "platform/script/activscp.h"

class QString;

namespace orlix::jscript {

// Enters CLSID_JScript in the engine table as the module in folder. The first
// engine made loads the module, which then stays; a module that cannot be
// loaded fails that engine with CO_E_ERRORINDLL and its reason ("The JScript
// engine cannot be loaded: ...") in the thread's error info, and the next
// engine tries again. Registering another folder makes the next engine come
// from there.
void registerEngineModule(const QString &folder);

} // namespace orlix::jscript

// The module's one entry point, OrlixCreateJScriptEngine: the engine factory.
using OrlixCreateJScriptEngineFunction = HRESULT(IActiveScript **engine);

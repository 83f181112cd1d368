// The entry point of the JScript engine's module (see jscriptmodule.h).

#include "platform/jscript/jscriptengine.h"
#include "platform/jscript/jscriptmodule.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) HRESULT
OrlixCreateJScriptEngine(IActiveScript **engine)
{
    return orlix::jscript::JScriptEngine::Create(engine);
}

// The entry point has the type the program resolves it as.
static_assert(std::is_same_v<decltype(OrlixCreateJScriptEngine), OrlixCreateJScriptEngineFunction>);

#pragma once
// Our VBScript engine behind the script engine interfaces: IActiveScript,
// IActiveScriptParse and the debugger interface IScriptDebug. registerEngine()
// enters it in the engine table under CLSID_VBScript; a program calls it once
// before it makes engines by class identifier.

#include "platform/script/activscp.h"

namespace orlix::vbscript {

HRESULT createEngine(IActiveScript **engine);
void registerEngine();

} // namespace orlix::vbscript

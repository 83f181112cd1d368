#pragma once
// Our VBScript engine behind the script engine interfaces: IActiveScript,
// IActiveScriptParse and the debugger interface IScriptDebug. It registers
// itself under CLSID_VBScript when its library loads; registerEngine() does
// the same for a program that wants to be sure the library is loaded.

#include "platform/script/activscp.h"

namespace orlix::vbscript {

HRESULT createEngine(IActiveScript **engine);
void registerEngine();

} // namespace orlix::vbscript

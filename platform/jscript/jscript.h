#pragma once
// The JScript engine's public side: it registers itself with the engine table
// (orlix::script::CreateScriptEngine with CLSID_JScript) when the library is
// loaded; these calls tune it for the whole process.

#include <functional>
#include <string_view>

namespace orlix::jscript {

// Registers the engine again (a no-op when the library's load already did).
void registerEngine();

// Where Debug.write and Debug.writeln go; standard error when none is set.
void setDebugOutput(std::function<void(std::u16string_view)> sink);

// Whether contexts made from now on compile scripts to machine code. The
// engine runs with its JITs on unless this says otherwise.
void setJitEnabled(bool enabled);

} // namespace orlix::jscript

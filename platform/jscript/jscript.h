#pragma once
// The JScript engine's public side: registering it with the engine table
// (orlix::script::CreateScriptEngine with CLSID_JScript), and the calls that
// tune it for the whole process.

#include <functional>
#include <string_view>

namespace orlix::jscript {

// Enters the engine under CLSID_JScript; a program calls it before it makes
// engines by class identifier (calling it again changes nothing).
void registerEngine();

// Where Debug.write and Debug.writeln go; standard error when none is set.
void setDebugOutput(std::function<void(std::u16string_view)> sink);

// Whether contexts made from now on compile scripts to machine code. The
// engine runs with its JITs on unless this says otherwise.
void setJitEnabled(bool enabled);

} // namespace orlix::jscript

#pragma once
// The JScript engine's public side for programs that link it: registering it
// with the engine table (orlix::script::CreateScriptEngine with CLSID_JScript)
// and the JIT switch for the whole process. Its debug output goes where
// orlix::script::setDebugOutput (debugoutput.h) says. The program itself
// loads the engine from its module at the first use instead (jscriptmodule.h).

namespace orlix::jscript {

// Enters the engine under CLSID_JScript; a program calls it before it makes
// engines by class identifier (calling it again changes nothing).
void registerEngine();

// Whether contexts made from now on compile scripts to machine code. The
// engine runs with its JITs on unless this says otherwise.
void setJitEnabled(bool enabled);

} // namespace orlix::jscript

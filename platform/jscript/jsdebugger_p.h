#pragma once
// The engine's debugger over SpiderMonkey's Debugger API: a second global in
// a compartment of its own runs the debugger script, which sets the line
// breakpoints, steps, and answers frames, evaluation and variables while the
// debuggee is stopped. Script thread only.

#include "platform/script/activscp.h"

#include <js/RootingAPI.h>
#include <jsapi.h>

#include <memory>
#include <string>
#include <vector>

namespace orlix::jscript {

class JScriptEngine;

class JsDebugger
{
public:
    explicit JsDebugger(JScriptEngine *engine);
    ~JsDebugger();

    // Makes the debugger global; false when SpiderMonkey refuses it.
    bool init();
    // Debugs the engine's current global (after InitNew); forgets it.
    void attach(JS::HandleObject debuggee);
    void detach();
    // Applies the engine's breakpoint lines (from 0).
    void setBreakpoints(const std::vector<ULONG> &lines);
    // Stops at the next statement that runs.
    void breakAtNextStatement();
    void newRun();

    bool callStack(std::vector<ScriptStackFrame> *frames);
    bool evaluate(ULONG frame, const std::u16string &expression, VARIANT *result,
                  std::u16string *error);
    bool variables(ULONG frame, const std::u16string &parent, std::vector<ScriptVariable> *out);
    bool setVariable(ULONG frame, const std::u16string &fullName, const std::u16string &value,
                     std::u16string *error);

private:
    bool call(const char *name, JS::HandleValueArray args, JS::MutableHandleValue result);
    // Calls the debugger global's function with a frame number and a text;
    // true when it answered an object (in the debugger global's realm).
    bool callOnFrame(const char *name, ULONG frame, const std::u16string &text,
                     JS::MutableHandleValue result);

    JScriptEngine *m_engine;
    std::unique_ptr<JS::PersistentRootedObject> m_global;
};

} // namespace orlix::jscript

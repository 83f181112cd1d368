#pragma once
// What the script thread needs from the script debugger's window side: the
// combined lines of the enabled breakpoints, the display of a break and the
// script's debug output. The debugger registers itself through
// ScriptDebug::SetWindow; the host calls it on the GUI thread only.

#include "platform/script/activscp.h"

#include <string>
#include <vector>

struct TScriptBreak
{
    unsigned serial = 0; // tells one break from the next
    ScriptBreakReason reason = ScriptBreakReason::Breakpoint;
    unsigned line = 0;                    // combined line, from 0
    std::vector<ScriptStackFrame> frames; // innermost first
};

class IScriptDebugWindow
{
public:
    // The lines (combined, from 0) of the enabled breakpoints, by the line
    // maps of the text assembled for the current run.
    virtual std::vector<unsigned> BreakpointLines() = 0;
    // The engine stopped; it stays stopped until ScriptDebug::Resume or an
    // interrupt. Shown without waiting for the user.
    virtual void OnBreak(const TScriptBreak &brk) = 0;
    // A line of the script's debug output (JScript's Debug.write).
    virtual void OnDebugOutput(const std::u16string &text) = 0;

protected:
    ~IScriptDebugWindow() = default;
};

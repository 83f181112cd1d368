/*
 * Drives SpiderMonkey's Debugger API through DebuggerSource, a script run in a global of its own.
 * JsDebugger's methods enter that global's realm, call one of the script's functions by name, and
 * turn the returned arrays into host structures. When the script pauses, it calls the native
 * hostBreak, which asks the engine's debug client for an action; the script then arms steps, skips
 * breakpoints or ends the run. Nothing works until init succeeds; each method uses the engine's
 * context.
 */
#include "platform/jscript/jsdebugger_p.h"

#include "platform/com/variant.h"
#include "platform/jscript/jsbridge_p.h"
#include "platform/jscript/jscriptengine.h"

#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/Debug.h>
#include <js/PropertyAndElement.h>
#include <js/SourceText.h>

using namespace orlix::com;

namespace orlix::jscript {

namespace {

// Lines in the debugger script count from 1; the interface's from 0.
constexpr char16_t DebuggerSource[] = uR"js(
var dbg = new Debugger();
var debuggee = null;
var lines = [];
var scripts = [];
var current = null;       // the frame stopped in
var skipBreaks = false;   // continue without breakpoints for this run
var resumedFrom = null;   // the frame and line a stop of a step left: no breakpoint there

function lineOf(frame) { return frame.script.getOffsetLocation(frame.offset).lineNumber - 1; }

function attach(g) {
    dbg.removeAllDebuggees();
    debuggee = dbg.addDebuggee(g);
    scripts = [];
    skipBreaks = false;
}
function detach() { dbg.removeAllDebuggees(); debuggee = null; scripts = []; current = null; }
function newRun() { skipBreaks = false; }

function resumedHere(frame) {
    return resumedFrom !== null && resumedFrom.frame === frame && resumedFrom.line === lineOf(frame);
}
var breakpointHandler = {
    hit: function (frame) { return skipBreaks || resumedHere(frame) ? undefined : pause(frame, 0); }
};

function applyTo(script) {
    script.clearAllBreakpoints();
    for (var i = 0; i < lines.length; i++) {
        var offsets = script.getLineOffsets(lines[i] + 1);
        for (var j = 0; j < offsets.length; j++) script.setBreakpoint(offsets[j], breakpointHandler);
    }
    var children = script.getChildScripts();
    for (var k = 0; k < children.length; k++) applyTo(children[k]);
}
function setBreakpoints(list) {
    lines = list;
    resumedFrom = null;
    for (var i = 0; i < scripts.length; i++) applyTo(scripts[i]);
}
dbg.onNewScript = function (script) { scripts.push(script); applyTo(script); };
dbg.onDebuggerStatement = function (frame) { return skipBreaks ? undefined : pause(frame, 2); };

function clearSteps() {
    dbg.onEnterFrame = undefined;
    for (var f = dbg.getNewestFrame(); f; f = f.older) { f.onStep = undefined; f.onPop = undefined; }
}
// Stops at the next statement whose line differs from the start, in frames
// accepted by `where` (a frame popping hands the step to its caller).
function stepFrom(frame, reason, enter) {
    var startLine = lineOf(frame);
    var startFrame = frame;
    function onStep() {
        if (this === startFrame && lineOf(this) === startLine) return undefined;
        return pause(this, reason);
    }
    function onPop(completion) {
        var older = this.older;
        if (older) { older.onStep = function () { return pause(this, reason); }; older.onPop = onPop; }
        return undefined;
    }
    frame.onStep = onStep;
    frame.onPop = onPop;
    if (enter) dbg.onEnterFrame = function (f) { f.onStep = function () { return pause(this, reason); }; f.onPop = onPop; };
}
function stepOut(frame, reason) {
    frame.onPop = function (completion) {
        var older = this.older;
        if (older) older.onStep = function () { return pause(this, reason); };
        return undefined;
    };
}
function breakNow() {
    var frame = dbg.getNewestFrame();
    if (frame) frame.onStep = function () { return pause(this, 3); };
    else dbg.onEnterFrame = function (f) { dbg.onEnterFrame = undefined; return pause(f, 3); };
}

// Actions: 0 continue, 1 into, 2 over, 3 out, 4 continue without breaks, 5 abort.
// A stop that no breakpoint made (a step's, a debugger statement's, a break
// request's) may come before the breakpoint of its statement: the run goes on
// from the statement it stopped at, without stopping there again, until it
// leaves the line.
function keepFromBreakingAgain(frame) {
    var line = lineOf(frame);
    resumedFrom = { frame: frame, line: line };
    frame.onStep = function () {
        if (lineOf(this) === line) return undefined;
        resumedFrom = null;
        this.onStep = undefined;
        return undefined;
    };
}
function pause(frame, reason) {
    clearSteps();
    resumedFrom = null;
    current = frame;
    var action = hostBreak(reason, lineOf(frame));
    current = null;
    if (reason !== 0) keepFromBreakingAgain(frame);
    switch (action) {
    case 1: stepFrom(frame, 1, true); break;
    case 2: stepFrom(frame, 1, false); break;
    case 3: stepOut(frame, 1); break;
    case 4: skipBreaks = true; break;
    case 5: return null; // ends the run; no catch sees it
    }
    return undefined;
}

function frameAt(n) {
    var f = current;
    while (f && n-- > 0) f = f.older;
    return f;
}
function stack() {
    var out = [];
    for (var f = current; f; f = f.older) {
        if (f.type === "eval" || f.type === "debugger") continue;
        out.push([f.callee ? (f.callee.name || "(anonymous)") : "", lineOf(f)]);
    }
    return out;
}
function typeName(v) {
    if (v === null) return "null";
    if (typeof v !== "object") return typeof v;
    return v.callable ? "function" : (v.class || "object");
}
function text(v) {
    if (v === null || typeof v !== "object") return String(v);
    if (v.callable) return "function " + (v.name || "");
    return "[object " + v.class + "]";
}
function evaluate(n, expr) {
    var f = frameAt(n);
    if (!f) return [false, "No such frame"];
    var c = f.eval(expr);
    if (c === null) return [false, "Evaluation ended"];
    if ("throw" in c) {
        var e = c["throw"];
        var msg = e;
        if (e !== null && typeof e === "object") {
            var m = e.getOwnPropertyDescriptor("message");
            msg = m && "value" in m ? m.value : text(e);
        }
        return [false, String(msg)];
    }
    var v = c["return"];
    return [true, (v !== null && typeof v === "object") ? text(v) : v];
}
function describe(f, name, full) {
    var c = f.eval(full);
    var v = c && "return" in c ? c["return"] : undefined;
    var children = v !== null && typeof v === "object" && !v.callable;
    return [name, full, typeName(v), text(v), children];
}
function variables(n, parent) {
    var f = frameAt(n);
    if (!f) return [];
    var out = [];
    if (parent === "") {
        var seen = {};
        for (var env = f.environment; env && env.type !== "object"; env = env.parent) {
            var names = env.names();
            for (var i = 0; i < names.length; i++) {
                if (seen[names[i]] || names[i] === "arguments") continue;
                seen[names[i]] = true;
                out.push(describe(f, names[i], names[i]));
            }
        }
        if (!f.older && f.environment) {
            // Global code: the script's own global variables and functions.
            for (var g = f.environment; g; g = g.parent) {
                if (g.type !== "object") continue;
                var own = g.object.getOwnPropertyNames();
                for (var j = 0; j < own.length; j++) {
                    var d = g.object.getOwnPropertyDescriptor(own[j]);
                    if (!d || !d.enumerable || seen[own[j]]) continue;
                    seen[own[j]] = true;
                    out.push(describe(f, own[j], own[j]));
                }
            }
        }
        return out;
    }
    var c = f.eval(parent);
    var obj = c && "return" in c ? c["return"] : undefined;
    if (obj === null || typeof obj !== "object") return out;
    var keys = obj.getOwnPropertyNames();
    for (var k = 0; k < keys.length; k++) {
        if (keys[k] === "length" && obj.class === "Array") continue;
        var isIndex = /^[0-9]+$/.test(keys[k]);
        out.push(describe(f, keys[k], parent + (isIndex ? "[" + keys[k] + "]" : "." + keys[k])));
    }
    return out;
}
)js";

// Called by the script's pause(frame, reason) with the reason and a zero-based line. It returns
// the client's ScriptResumeAction as an integer that pause reads by its own table: 0 continue, 1
// into, 2 over, 3 out, 4 continue without breaks, 5 abort.
bool hostBreak(JSContext *cx, unsigned argc, JS::Value *vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    // The context's private pointer is taken as the engine; if it is null, no client is asked and
    // the action is Continue.
    auto *engine = static_cast<JScriptEngine *>(JS_GetContextPrivate(cx));
    int32_t reason = 0, line = 0;
    // A failed conversion leaves its exception pending and fails the native call.
    if (!JS::ToInt32(cx, args.get(0), &reason) || !JS::ToInt32(cx, args.get(1), &line))
        return false;
    ScriptResumeAction action = ScriptResumeAction::Continue;
    // With no debug client the stop is answered with Continue, so the run goes on as if it had not
    // paused.
    if (IScriptDebugClient *client = engine ? engine->debugClient() : nullptr)
        action = client->OnBreak(ScriptBreakReason(reason), ULONG(line));
    // Besides pause returning null, Abort sets the engine's interrupt flag, so the engine sees the
    // run end as an interrupt ends it.
    if (action == ScriptResumeAction::Abort && engine)
        engine->abortRun();
    args.rval().setInt32(int32_t(action));
    return true;
}

// Reads element i as UTF-16 text; a failed read gives an empty string instead of failing the
// caller.
std::u16string stringAt(JSContext *cx, JS::HandleObject arr, uint32_t i)
{
    JS::RootedValue v(cx);
    if (!JS_GetElement(cx, arr, i, &v))
        return {};
    return toU16(cx, v);
}

} // namespace

JsDebugger::JsDebugger(JScriptEngine *engine) : m_engine(engine) {}

JsDebugger::~JsDebugger() = default;

// Builds the debugger's global in a new compartment and zone, since a Debugger cannot debug
// globals in its own compartment. DontFireOnNewGlobalHook keeps debuggers' onNewGlobalObject hooks
// from hearing of it.
bool JsDebugger::init()
{
    JSContext *cx = m_engine->context();
    JS::RealmOptions options;
    options.creationOptions().setNewCompartmentAndZone();
    static const JSClass debuggerGlobalClass = {"DebuggerGlobal", JSCLASS_GLOBAL_FLAGS,
                                                &JS::DefaultGlobalClassOps};
    JS::RootedObject global(cx, JS_NewGlobalObject(cx, &debuggerGlobalClass, nullptr,
                                                   JS::DontFireOnNewGlobalHook, options));
    if (!global)
        return false;
    JSAutoRealm ar(cx, global);
    // Gives the script its standard classes, the Debugger constructor and hostBreak, which takes
    // two arguments.
    if (!JS::InitRealmStandardClasses(cx) || !JS_DefineDebuggerObject(cx, global) ||
        !JS_DefineFunction(cx, global, "hostBreak", hostBreak, 2, 0))
        return false;
    JS::CompileOptions opts(cx);
    opts.setFileAndLine("<debugger>", 1);
    JS::SourceText<char16_t> src;
    JS::RootedValue rval(cx);
    // Borrowed is enough because DebuggerSource is a static array that outlives the compile; the
    // length excludes the terminating zero.
    if (!src.init(cx, DebuggerSource, std::char_traits<char16_t>::length(DebuggerSource),
                  JS::SourceOwnership::Borrowed) ||
        !JS::Evaluate(cx, opts, src, &rval)) {
        // The exception is cleared so the engine's context carries none. m_global stays null, so
        // every later method does nothing or returns false.
        JS_ClearPendingException(cx);
        return false;
    }
    // A persistent root keeps the debugger global, and with it the script's state, alive across
    // garbage collections.
    m_global = std::make_unique<JS::PersistentRootedObject>(cx, global);
    return true;
}

// Calls a function of the debugger script. Any exception it throws is cleared and reported only as
// false.
bool JsDebugger::call(const char *name, JS::HandleValueArray args, JS::MutableHandleValue result)
{
    if (!m_global)
        return false;
    JSContext *cx = m_engine->context();
    // Arguments and result live in the debugger global's realm, so callers build them after
    // entering it.
    JSAutoRealm ar(cx, *m_global);
    JS::RootedObject global(cx, *m_global);
    if (!JS_CallFunctionName(cx, global, name, args, result)) {
        JS_ClearPendingException(cx);
        return false;
    }
    return true;
}

// The debuggee is wrapped into the debugger's compartment before the script's attach adds it.
// attach also forgets known scripts and clears skipBreaks.
void JsDebugger::attach(JS::HandleObject debuggee)
{
    if (!m_global)
        return;
    JSContext *cx = m_engine->context();
    JSAutoRealm ar(cx, *m_global);
    JS::RootedObject wrapped(cx, debuggee);
    // A failed wrap leaves the debugger without a debuggee; nothing else changes.
    if (!JS_WrapObject(cx, &wrapped)) {
        JS_ClearPendingException(cx);
        return;
    }
    JS::RootedValueArray<1> args(cx);
    args[0].setObject(*wrapped);
    JS::RootedValue ignored(cx);
    call("attach", args, &ignored);
}

// Removes every debuggee and forgets the known scripts and the paused frame.
void JsDebugger::detach()
{
    JS::RootedValue ignored(m_engine->context());
    call("detach", JS::HandleValueArray::empty(), &ignored);
}

// Clears skipBreaks, so breakpoints stop again after a "continue without breaks" in the previous
// run.
void JsDebugger::newRun()
{
    JS::RootedValue ignored(m_engine->context());
    call("newRun", JS::HandleValueArray::empty(), &ignored);
}

// If a frame is running, breakNow arms its onStep; otherwise it arms onEnterFrame for the next
// frame. Either way the pause has reason 3.
void JsDebugger::breakAtNextStatement()
{
    JS::RootedValue ignored(m_engine->context());
    call("breakNow", JS::HandleValueArray::empty(), &ignored);
}

void JsDebugger::setBreakpoints(const std::vector<ULONG> &lines)
{
    if (!m_global)
        return;
    JSContext *cx = m_engine->context();
    JSAutoRealm ar(cx, *m_global);
    JS::RootedObject arr(cx, JS::NewArrayObject(cx, lines.size()));
    if (!arr)
        return;
    // If one element cannot be set, the script is not called and the breakpoints already applied
    // stay.
    for (uint32_t i = 0; i < lines.size(); ++i) {
        if (!JS_SetElement(cx, arr, i, double(lines[i])))
            return;
    }
    JS::RootedValueArray<1> args(cx);
    args[0].setObject(*arr);
    JS::RootedValue ignored(cx);
    call("setBreakpoints", args, &ignored);
}

// The script's stack walks from the paused frame, so outside a pause it gives no frames and the
// call still succeeds. eval and debugger frames are skipped. Global code has an empty name, and an
// unnamed function has "(anonymous)".
bool JsDebugger::callStack(std::vector<ScriptStackFrame> *frames)
{
    JSContext *cx = m_engine->context();
    JS::RootedValue result(cx);
    if (!call("stack", JS::HandleValueArray::empty(), &result) || !result.isObject())
        return false;
    // call leaves the debugger realm on return, so it is entered again to read the result.
    JSAutoRealm ar(cx, *m_global);
    JS::RootedObject arr(cx, &result.toObject());
    uint32_t n = 0;
    JS::GetArrayLength(cx, arr, &n);
    for (uint32_t i = 0; i < n; ++i) {
        JS::RootedValue item(cx);
        // A malformed entry fails the call; entries already pushed stay in frames.
        if (!JS_GetElement(cx, arr, i, &item) || !item.isObject())
            return false;
        JS::RootedObject pair(cx, &item.toObject());
        JS::RootedValue line(cx);
        JS_GetElement(cx, pair, 1, &line);
        // A line that is not a number becomes 0.
        frames->push_back({stringAt(cx, pair, 0), ULONG(line.isNumber() ? line.toNumber() : 0)});
    }
    return true;
}

// Frame indexes count from the paused frame: 0 is the newest, 1 its caller, and so on. Success
// needs the script to return an object, the array it builds.
bool JsDebugger::callOnFrame(const char *name, ULONG frame, const std::u16string &text,
                             JS::MutableHandleValue result)
{
    if (!m_global)
        return false;
    JSContext *cx = m_engine->context();
    JSAutoRealm ar(cx, *m_global);
    JS::RootedValueArray<2> args(cx);
    args[0].setNumber(double(frame));
    JSString *str = newString(cx, text);
    if (!str) {
        JS_ClearPendingException(cx);
        return false;
    }
    args[1].setString(str);
    return call(name, args, result) && result.isObject();
}

bool JsDebugger::evaluate(ULONG frame, const std::u16string &expression, VARIANT *result,
                          std::u16string *error)
{
    JSContext *cx = m_engine->context();
    JS::RootedValue out(cx);
    // The expression is first rewritten by withTypeofCalls, as the engine compiles script text.
    // The script gives [ok, value]; object results come back as text such as "[object Array]" or
    // "function f", so only primitives reach valueToVariant.
    if (!callOnFrame("evaluate", frame, m_engine->withTypeofCalls(expression), &out))
        return false;
    JSAutoRealm ar(cx, &out.toObject());
    JS::RootedObject pair(cx, &out.toObject());
    JS::RootedValue ok(cx), value(cx);
    JS_GetElement(cx, pair, 0, &ok);
    JS_GetElement(cx, pair, 1, &value);
    // On failure the value is the message: a thrown object's own message property, otherwise its
    // text. It is "No such frame" for a bad index and "Evaluation ended" when the evaluation was
    // terminated.
    if (!ok.toBoolean()) {
        if (error)
            *error = toU16(cx, value);
        return false;
    }
    Variant v;
    if (!valueToVariant(cx, value, &v)) {
        JS_ClearPendingException(cx);
        return false;
    }
    // result is optional; detachTo hands the converted value's ownership to it.
    if (result)
        v.detachTo(result);
    return true;
}

// With an empty parent, the script lists the frame's non-object scopes innermost first, skipping
// shadowed names and "arguments". For a frame with no caller, it adds the enumerable own
// properties of global objects. Otherwise it evaluates parent and lists its own keys; for example,
// parent "a" with keys 0 and x gives full names "a[0]" and "a.x". An Array's length is skipped.
bool JsDebugger::variables(ULONG frame, const std::u16string &parent,
                           std::vector<ScriptVariable> *out)
{
    JSContext *cx = m_engine->context();
    JS::RootedValue result(cx);
    if (!callOnFrame("variables", frame, parent, &result))
        return false;
    JSAutoRealm ar(cx, &result.toObject());
    JS::RootedObject arr(cx, &result.toObject());
    uint32_t n = 0;
    JS::GetArrayLength(cx, arr, &n);
    for (uint32_t i = 0; i < n; ++i) {
        JS::RootedValue item(cx);
        if (!JS_GetElement(cx, arr, i, &item) || !item.isObject())
            return false;
        JS::RootedObject row(cx, &item.toObject());
        JS::RootedValue children(cx);
        JS_GetElement(cx, row, 4, &children);
        // Each row is [name, full name, type name, text, has children]; has children is true only
        // for objects that are not callable.
        out->push_back({stringAt(cx, row, 0), stringAt(cx, row, 1), stringAt(cx, row, 2),
                        stringAt(cx, row, 3), children.isBoolean() && children.toBoolean()});
    }
    return true;
}

// Evaluates "fullName = (value)" in the frame. The parentheses keep value one expression: "x" and
// "1, 2" give "x = (1, 2)", which assigns 2. Errors come back as evaluate reports them.
bool JsDebugger::setVariable(ULONG frame, const std::u16string &fullName,
                             const std::u16string &value, std::u16string *error)
{
    // The variant is initialized before and cleared after, so whatever evaluate stores in it is
    // released.
    VARIANT ignored;
    VariantInit(&ignored);
    const bool ok = evaluate(frame, fullName + u" = (" + value + u")", &ignored, error);
    VariantClear(&ignored);
    return ok;
}

} // namespace orlix::jscript

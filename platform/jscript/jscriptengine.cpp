/*
 * Runs JScript text on SpiderMonkey behind the IActiveScript interface. Create initializes
 * SpiderMonkey once per process. InitNew makes a context on the calling thread and a global
 * holding the standard classes, VBArray, Debug, the runtime functions and the bound named items.
 * ParseScriptText rewrites each typeof into an __orlixTypeof call in a separate global, compiles
 * the text, and either runs it through enterFromHost or queues it until SetScriptState starts the
 * engine. InterruptScriptThread and SetBreakpoints may be called from other threads; they write
 * shared state under mutexes and request the interrupt callback, which stops the script or syncs
 * the debugger on the script thread.
 */
#include "platform/jscript/jscriptengine.h"

#include "platform/base/linebreaks.h"
#include "platform/com/bstr.h"
#include "platform/com/comerror.h"
#include "platform/com/dispatchcall.h"
#include "platform/jscript/jsbridge_p.h"
#include "platform/jscript/jscript.h"
#include "platform/jscript/jsdebugger_p.h"
#include "platform/script/debugoutput.h"
#include "platform/script/scripterror.h"
#include "platform/script/threadstack.h"

#include <js/CompilationAndEvaluation.h>
#include <js/Context.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/GlobalObject.h>
#include <js/Initialization.h>
#include <js/Interrupt.h>
#include <js/PropertyAndElement.h>
#include <js/SourceText.h>
#include <js/Stack.h>
#include <jsapi.h>
#include <jsfriendapi.h>

#include <cstdlib>
#include <mutex>
#include <optional>

using namespace orlix::com;

namespace orlix::jscript {

namespace {

// The stack kept free below SpiderMonkey's limit: its own frames between two
// of its checks, the report of "too much recursion" and the host's code a
// script calls. The sanitizer's frames (in our code) are several times larger.
#ifdef ORLIX_SCRIPT_STACK_SANITIZED
constexpr std::size_t StackReserve = std::size_t(512) << 10;
#else
// 128 << 10 is 131072 bytes (128 KiB); the sanitized build keeps 512 << 10, 524288 bytes.
constexpr std::size_t StackReserve = std::size_t(128) << 10;
#endif
// Where the thread's stack is unknown.
constexpr std::size_t UnknownStackQuota = std::size_t(1) << 20;

// The native stack SpiderMonkey may use on the calling thread: what is left
// of the thread's stack, less the reserve. SpiderMonkey counts it from the
// stack's top, which lies above this frame.
std::size_t nativeStackQuota()
{
    // Zero means the stack's low end is unknown, and the fixed 1 << 20 (1 MiB) quota is used
    // instead.
    const std::uintptr_t low = orlix::script::threadStackLow();
    if (!low)
        return UnknownStackQuota;
    // The current frame's address stands for how far the stack has already grown. For example,
    // with here 1 MiB above low and a 128 KiB reserve, the quota is 896 KiB. When 128 KiB or less
    // is left, the quota is 1, the smallest nonzero value, so any deeper script call fails as too
    // much recursion.
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    // A quota of 0 would mean no limit at all.
    return here > low + StackReserve + 1 ? here - low - StackReserve : 1;
}

// ensureContext reads this only when it makes a context, so a change affects later contexts only.
std::atomic<bool> g_jitEnabled{true};

// Counts contexts made by ensureContext that are not yet destroyed. The destructor only decrements
// it when it runs on the context's own thread, so a context left behind keeps the count above zero
// and the exit handler then skips JS_ShutDown.
std::atomic<int> g_liveContexts{0};

bool initSpiderMonkey()
{
    // A function-local static runs the lambda once, and its initialization is thread-safe. If
    // JS_Init fails, ok stays false for every later Create, and JS_Init is not tried again.
    static const bool ok = [] {
        if (!JS_Init())
            return false;
        // SpiderMonkey's own statics must not outlive it: shut it down at exit
        // when every context has ended (a context left alive keeps it up).
        std::atexit([] {
            // The handler is registered once, inside the one-time initializer, so JS_ShutDown runs
            // at most once.
            if (g_liveContexts.load() == 0)
                JS_ShutDown();
        });
        return true;
    }();
    return ok;
}

// ensureContext stores the engine as the context's private pointer. A context that never had one
// set gives null, which the callers check.
JScriptEngine *engineOf(JSContext *cx)
{
    return static_cast<JScriptEngine *>(JS_GetContextPrivate(cx));
}

// ---- the global object: standard classes and the global members of named items ----

bool globalMemberGet(JSContext *cx, unsigned argc, JS::Value *vp)
{
    // The accessor getter that globalResolve installs. Reserved slot 0 holds the item's wrapper
    // and slot 1 the member's name string. The value goes straight into rval; the found flag is
    // not looked at.
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JS::RootedObject callee(cx, &args.callee());
    JS::RootedObject wrapper(cx, &js::GetFunctionNativeReserved(callee, 0).toObject());
    const std::u16string name = toU16(cx, js::GetFunctionNativeReserved(callee, 1).toString());
    bool found = false;
    return dispatchGet(cx, wrapper, name, args.rval(), &found);
}

// The setter returns undefined. args.get(0) is undefined when the setter is called without an
// argument.
bool globalMemberSet(JSContext *cx, unsigned argc, JS::Value *vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JS::RootedObject callee(cx, &args.callee());
    JS::RootedObject wrapper(cx, &js::GetFunctionNativeReserved(callee, 0).toObject());
    const std::u16string name = toU16(cx, js::GetFunctionNativeReserved(callee, 1).toString());
    args.rval().setUndefined();
    return dispatchPut(cx, wrapper, name, args.get(0));
}

// Declared ahead because globalOps needs globalResolve, which is defined after
// JScriptEngine::Rooted.
bool globalResolve(JSContext *cx, JS::HandleObject obj, JS::HandleId id, bool *resolved);
std::vector<JS::PersistentRootedObject *> engineGlobalMembers(JScriptEngine *engine);

// Standard classes are enumerated and resolved lazily. Names they do not cover go to
// globalResolve. The global trace hook marks the global's own slots.
const JSClassOps globalOps = {
    nullptr, nullptr, nullptr, JS_NewEnumerateStandardClasses, globalResolve, nullptr,
    nullptr, nullptr, nullptr, JS_GlobalObjectTraceHook};
const JSClass globalClass = {"global", JSCLASS_GLOBAL_FLAGS, &globalOps};

// ActiveXObject and GetObject: no outside objects are created by scripts.
bool refuseObject(JSContext *cx, unsigned, JS::Value *)
{
    // Ignores its arguments and always throws error 429 as a negative HRESULT number.
    // JSFUN_CONSTRUCTOR in the spec lets `new ActiveXObject(...)` reach this function as well.
    return throwError(cx, JSERR_CANT_CREATE_OBJECT, u"Automation server can't create object");
}

// Each argument goes through ToString and the results are joined with no separator. An argument
// whose conversion fails adds nothing. For example, Debug.write("a", 1) outputs "a1", and writeln
// adds '\n' after it.
bool debugWrite(JSContext *cx, unsigned argc, JS::Value *vp, bool line)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    std::u16string text;
    for (unsigned i = 0; i < args.length(); ++i)
        text += toU16(cx, args[i]);
    if (line)
        text += u'\n';
    orlix::script::writeDebugOutput(text);
    args.rval().setUndefined();
    return true;
}
bool debugWriteText(JSContext *cx, unsigned argc, JS::Value *vp)
{
    return debugWrite(cx, argc, vp, false);
}
bool debugWriteLine(JSContext *cx, unsigned argc, JS::Value *vp)
{
    return debugWrite(cx, argc, vp, true);
}

// typeof as the engine compiles it (TypeofSource): __orlixTypeof(type,
// value) gives "unknown" for a safe array as an automation member handed it
// over, as scripts test (typeof a == "unknown"); type is typeof's own, or
// null for the value's. Native, so that the debugger never steps into it.
bool typeofValue(JSContext *cx, unsigned argc, JS::Value *vp)
{
    // Argument 0 is typeof's own result string, or null when the rewrite sent a non-identifier
    // operand. A string is passed through as it is unless the value is a handed-over safe array.
    // Otherwise the type name is computed here.
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    const JS::HandleValue value = args.get(1);
    if (!(value.isObject() && isHandedOverArray(&value.toObject())) && args.get(0).isString()) {
        args.rval().set(args[0]);
        return true;
    }
    // The names in the order of JSType.
    static const char *const names[] = {"undefined", "object", "function", "string",
                                        "number",    "boolean", "symbol",   "bigint"};
    // JS_TypeOfValue's result indexes names[]. Any type past the table's end is reported as
    // "object".
    const JSType type = JS_TypeOfValue(cx, value);
    // A handed-over array gives "unknown" even though typeof itself said "object". For example,
    // __orlixTypeof("object", a) returns "unknown" for such an a.
    const char *name = value.isObject() && isHandedOverArray(&value.toObject()) ? "unknown"
                       : std::size_t(type) < std::size(names)                    ? names[type]
                                                                                 : "object";
    JSString *text = JS_NewStringCopyZ(cx, name);
    if (!text)
        return false;
    args.rval().setString(text);
    return true;
}

// ActiveXObject declares one parameter and GetObject two; both refuse.
const JSFunctionSpec globalFunctions[] = {
    JS_FN("ActiveXObject", refuseObject, 1, JSFUN_CONSTRUCTOR),
    JS_FN("GetObject", refuseObject, 2, JSFUN_CONSTRUCTOR), JS_FS_END};
// The members of the global Debug object.
const JSFunctionSpec debugFunctions[] = {JS_FN("write", debugWriteText, 1, 0),
                                         JS_FN("writeln", debugWriteLine, 1, 0), JS_FS_END};

// The language's own functions written in it: Enumerator over arrays,
// VBArrays and collections with Count and Item, and the engine's name and
// version (JScript 5.8, the last of the classic engine).
constexpr char16_t RuntimeSource[] = uR"js((function (g) {
function Enumerator(c) {
    if (!(this instanceof Enumerator)) return new Enumerator(c);
    var items = [];
    if (c instanceof VBArray) items = c.toArray();
    else if (c !== undefined && c !== null && typeof c.length === "number")
        for (var i = 0; i < c.length; i++) items.push(c[i]);
    else if (c !== undefined && c !== null && typeof c.Count === "number")
        for (var j = 0; j < c.Count; j++) items.push(c.Item(j));
    this._items = items;
    this._pos = 0;
}
Enumerator.prototype.atEnd = function () { return this._pos >= this._items.length; };
Enumerator.prototype.item = function () { return this._items[this._pos]; };
Enumerator.prototype.moveFirst = function () { this._pos = 0; };
Enumerator.prototype.moveNext = function () { if (this._pos < this._items.length) this._pos++; };
Object.defineProperty(g, "Enumerator", { value: Enumerator, writable: true, configurable: true });
var version = {
    ScriptEngine: function ScriptEngine() { return "JScript"; },
    ScriptEngineMajorVersion: function ScriptEngineMajorVersion() { return 5; },
    ScriptEngineMinorVersion: function ScriptEngineMinorVersion() { return 8; },
    ScriptEngineBuildVersion: function ScriptEngineBuildVersion() { return 16384; }
};
for (var name in version)
    Object.defineProperty(g, name, { value: version[name], writable: true, configurable: true });
})(this);)js";

// Each typeof of a script's text made a call of __orlixTypeof (typeofValue).
// It runs in a global of its own, which no debugger watches.
constexpr char16_t TypeofSource[] = uR"js(
// typeof name: the name is read only where it names an object, so that an
// undeclared name stays "undefined"; typeof anything else: one evaluation.
// The text keeps its lines (the operand's text is kept once, the name added
// on its line); a text that does not parse is left as it is, for the
// compiler to report.
function rewriteTypeof(text) {
    var tree;
    try { tree = Reflect.parse(text, { loc: true }); } catch (e) { return text; }
    var starts = [0];
    for (var i = 0; i < text.length; i++) {
        var c = text.charCodeAt(i);
        if (c === 13 && text.charCodeAt(i + 1) === 10) i++;
        if (c === 10 || c === 13 || c === 0x2028 || c === 0x2029) starts.push(i + 1);
    }
    function offset(p) { return starts[p.line - 1] + p.column; }
    // The end of a name's parentheses: count closing ones from its end.
    var closing = /\s+|\/\*[\s\S]*?\*\/|\/\/[^\n\r\u2028\u2029]*|\)/y;
    function afterParens(from, count) {
        while (count > 0) {
            closing.lastIndex = from;
            var m = closing.exec(text);
            if (!m) break;
            from = closing.lastIndex;
            if (m[0] === ")") count--;
        }
        return from;
    }
    var edits = [], nodes = [tree];
    while (nodes.length) {
        var n = nodes.pop();
        if (n.type === "UnaryExpression" && n.operator === "typeof") {
            var s = offset(n.loc.start), e = offset(n.argument.loc.end);
            if (n.argument.type === "Identifier") {
                var opened = text.slice(s + 6, offset(n.argument.loc.start))
                                 .replace(/\/\*[\s\S]*?\*\/|\/\/[^\n\r\u2028\u2029]*/g, "");
                e = afterParens(e, opened.split("(").length - 1);
                var name = n.argument.name;
                edits.push([s, e - s, "__orlixTypeof(typeof" + text.slice(s + 6, e) + ", typeof " +
                                      name + ' === "object" ? ' + name + " : null)"]);
            } else {
                edits.push([s, 6, "__orlixTypeof(null,"], [e, 0, ")"]);
            }
        }
        for (var k in n) {
            var v = n[k];
            if (k !== "loc" && v !== null && typeof v === "object") nodes.push(v);
        }
    }
    edits.sort(function (a, b) { return a[0] - b[0]; });
    var out = [], from = 0;
    for (var j = 0; j < edits.length; j++) {
        out.push(text.slice(from, edits[j][0]), edits[j][2]);
        from = edits[j][0] + edits[j][1];
    }
    out.push(text.slice(from));
    return out.join("");
}
rewriteTypeof;)js";

// The typeof rewriter's global uses the default class ops and none of the engine's named-item
// resolution.
const JSClass typeofGlobalClass = {"TypeofGlobal", JSCLASS_GLOBAL_FLAGS,
                                   &JS::DefaultGlobalClassOps};

// TypeofSource's function in a global and compartment of its own.
JSObject *makeTypeofRewrite(JSContext *cx)
{
    // A new compartment and zone keep the rewriter's objects apart from the script's global.
    // DontFireOnNewGlobalHook keeps this global hidden from debuggers, which hear of new globals
    // only through that hook.
    JS::RealmOptions options;
    options.creationOptions().setNewCompartmentAndZone();
    JS::RootedObject global(cx, JS_NewGlobalObject(cx, &typeofGlobalClass, nullptr,
                                                   JS::DontFireOnNewGlobalHook, options));
    if (!global)
        return nullptr;
    // The rewriter calls Reflect.parse, so the standard classes and Reflect.parse are set up
    // first. TypeofSource ends with the expression `rewriteTypeof;`, so rval is the function. A
    // non-object rval returns null without a pending exception; the caller clears any pending
    // exception either way.
    JSAutoRealm ar(cx, global);
    JS::CompileOptions opts(cx);
    opts.setFileAndLine("<typeof>", 1);
    JS::SourceText<char16_t> src;
    JS::RootedValue rval(cx);
    if (!JS::InitRealmStandardClasses(cx) || !JS_InitReflectParse(cx, global) ||
        !src.init(cx, TypeofSource, std::char_traits<char16_t>::length(TypeofSource),
                  JS::SourceOwnership::Borrowed) ||
        !JS::Evaluate(cx, opts, src, &rval) || !rval.isObject())
        return nullptr;
    // The result is unrooted; the caller stores it in a PersistentRootedObject immediately.
    return &rval.toObject();
}

} // namespace

// The persistent roots tied to one global. makeGlobal creates this only after every setup step
// succeeds, and dropGlobal destroys it. A null m_rooted therefore means there is no usable global.
struct JScriptEngine::Rooted
{
    explicit Rooted(JSContext *cx) : global(cx), rewriteTypeof(cx) {}
    JS::PersistentRootedObject global;
    JS::PersistentRootedObject rewriteTypeof; // TypeofSource's function, in its own global
    // Scripts compiled before the engine was started. runPending runs them in the order they were
    // parsed.
    std::vector<std::unique_ptr<JS::PersistentRootedScript>> pending;
    // Wrappers of items added with SCRIPTITEM_GLOBALMEMBERS, in bind order. globalResolve asks
    // them in this order, so the earliest item that knows a name wins it.
    std::vector<std::unique_ptr<JS::PersistentRootedObject>> globalMembers;
};

namespace {

// Standard classes come first. Symbol and integer ids are left unresolved. A string name is looked
// up with getDispId on each global-members wrapper, and the first one that knows it gets a
// getter/setter pair on the global. A name nobody knows stays unresolved, so every lookup of it
// asks the items again.
bool globalResolve(JSContext *cx, JS::HandleObject obj, JS::HandleId id, bool *resolved)
{
    *resolved = false;
    if (!JS_ResolveStandardClass(cx, obj, id, resolved))
        return false;
    if (*resolved || !id.isString())
        return true;
    JScriptEngine *engine = engineOf(cx);
    // Without an engine, or without global-members items, nothing beyond the standard classes
    // resolves.
    const std::vector<JS::PersistentRootedObject *> members =
        engine ? engineGlobalMembers(engine) : std::vector<JS::PersistentRootedObject *>{};
    if (members.empty())
        return true;
    // The name string is rooted: it is stored in both functions' reserved slots after the
    // allocations below, which could otherwise move or free it.
    JS::RootedString nameString(cx, id.toString());
    const std::u16string name = toU16(cx, nameString);
    for (JS::PersistentRootedObject *member : members) {
        JS::RootedObject wrapper(cx, *member);
        DISPID dispid = DISPID_UNKNOWN;
        // A failing getDispId means this item does not know the name, so the next one is asked.
        if (FAILED(getDispId(unwrapDispatch(wrapper), name, &dispid)))
            continue;
        // The getter takes 0 parameters and the setter 1. If the getter cannot be made, the setter
        // is not attempted; either failure returns false with the allocation's exception pending.
        JSFunction *get = js::NewFunctionWithReserved(cx, globalMemberGet, 0, 0, nullptr);
        JSFunction *set =
            get ? js::NewFunctionWithReserved(cx, globalMemberSet, 1, 0, nullptr) : nullptr;
        if (!set)
            return false;
        JS::RootedObject getter(cx, JS_GetFunctionObject(get));
        JS::RootedObject setter(cx, JS_GetFunctionObject(set));
        // Both accessors carry the same wrapper and name, so reads and writes go to the same
        // member.
        for (JSObject *fn : {getter.get(), setter.get()}) {
            js::SetFunctionNativeReserved(fn, 0, JS::ObjectValue(*wrapper));
            js::SetFunctionNativeReserved(fn, 1, JS::StringValue(nameString));
        }
        // Configurable, so that the script's own declarations may take the name.
        if (!JS_DefinePropertyById(cx, obj, id, getter, setter, 0))
            return false;
        *resolved = true;
        // Only the first item that knows the name is bound.
        return true;
    }
    return true;
}

} // namespace

namespace {
// Gives the resolve hook the engine's wrappers. The pointers stay valid only while m_rooted lives.
std::vector<JS::PersistentRootedObject *> engineGlobalMembers(JScriptEngine *engine)
{
    return engine->globalMemberWrappers();
}
} // namespace

namespace {

// Line `n` (from 0) of a text; CRLF, CR and LF each end one line.
std::optional<std::u16string> lineOf(std::u16string_view text, unsigned n)
{
    // Walks forward one line per step. For example, for "a\r\nb\nc" with n 2, start moves 0 → 3 →
    // 5 and the result is "c". A text with fewer lines gives nullopt.
    size_t start = 0;
    for (unsigned line = 0; line < n; ++line) {
        start = orlix::lines::lineAt(text, start).next;
        if (start == orlix::lines::npos)
            return std::nullopt;
    }
    return std::u16string(text.substr(start, orlix::lines::lineAt(text, start).end - start));
}

} // namespace

// ---- the engine ----

HRESULT JScriptEngine::Create(IActiveScript **engine)
{
    // E_POINTER for a null out pointer. E_FAIL when SpiderMonkey's one-time initialization failed,
    // now or on an earlier call.
    if (!engine)
        return E_POINTER;
    *engine = nullptr;
    if (!initSpiderMonkey())
        return E_FAIL;
    *engine = static_cast<IActiveScript *>(new JScriptEngine());
    return S_OK;
}

JScriptEngine::JScriptEngine() = default;

// dropGlobal runs while m_cx still exists, because it detaches the debugger and collects garbage
// on it. m_cxShared is cleared under the interrupt mutex before the context is destroyed, so
// another thread's InterruptScriptThread or SetBreakpoints never requests a callback on a
// destroyed context.
JScriptEngine::~JScriptEngine()
{
    dropGlobal();
    m_debugger.reset();
    if (m_cx) {
        {
            std::lock_guard lock(m_interruptMutex);
            m_cxShared = nullptr;
        }
        // A context must end on the thread that made it; elsewhere it is left
        // to the process's end rather than torn down from the wrong thread.
        if (std::this_thread::get_id() == m_thread) {
            JS_DestroyContext(m_cx);
            --g_liveContexts;
        }
    }
}

// Raw pointers into m_rooted's list; the result is empty when there is no global.
std::vector<JS::PersistentRootedObject *> JScriptEngine::globalMemberWrappers() const
{
    std::vector<JS::PersistentRootedObject *> out;
    if (m_rooted) {
        for (const auto &m : m_rooted->globalMembers)
            out.push_back(m.get());
    }
    return out;
}

JSObject *JScriptEngine::global() const
{
    return m_rooted ? m_rooted->global.get() : nullptr;
}

// Once a context exists, the result is true only on the thread that made it, so InitNew from any
// other thread returns E_FAIL. Any failure leaves m_cx null, and the next call tries again.
bool JScriptEngine::ensureContext()
{
    if (m_cx)
        return std::this_thread::get_id() == m_thread;
    JSContext *cx = JS_NewContext(JS::DefaultHeapMaxBytes);
    if (!cx)
        return false;
    // The debugger's job queue needs the internal queues, set before anything runs.
    if (!js::UseInternalJobQueues(cx) || !JS::InitSelfHostedCode(cx)) {
        JS_DestroyContext(cx);
        return false;
    }
    // The context runs on this thread only: its quota follows this thread's stack.
    JS_SetNativeStackQuota(cx, nativeStackQuota());
    JS_SetContextPrivate(cx, this);
    // The one callback serves both InterruptScriptThread, which stops the script, and debugger
    // sync from SetBreakpoints.
    JS_AddInterruptCallback(cx, &JScriptEngine::interruptCallback);
    // With the JITs switched off, all three tiers are off, leaving only the interpreter.
    if (!g_jitEnabled.load()) {
        JS_SetGlobalJitCompilerOption(cx, JSJITCOMPILER_BASELINE_INTERPRETER_ENABLE, 0);
        JS_SetGlobalJitCompilerOption(cx, JSJITCOMPILER_BASELINE_ENABLE, 0);
        JS_SetGlobalJitCompilerOption(cx, JSJITCOMPILER_ION_ENABLE, 0);
    }
    m_cx = cx;
    ++g_liveContexts;
    m_thread = std::this_thread::get_id();
    // m_cxShared is published last and under the mutex, so other threads only see a context that
    // is fully set up.
    std::lock_guard lock(m_interruptMutex);
    m_cxShared = cx;
    return true;
}

// Returning false with no pending exception ends the script uncatchably. reportFailure then finds
// no exception and reports the interrupt's own information. Otherwise the callback only applies
// pending breakpoint and break requests.
bool JScriptEngine::interruptCallback(JSContext *cx)
{
    JScriptEngine *engine = engineOf(cx);
    if (engine && engine->m_interrupt.load())
        return false; // ends the running code; no catch block sees it
    if (engine)
        engine->syncDebugger();
    return true;
}

// The new-global hook is fired here, unlike for the typeof rewriter's global.
bool JScriptEngine::makeGlobal()
{
    JSContext *cx = m_cx;
    JS::RealmOptions options;
    JS::RootedObject global(
        cx, JS_NewGlobalObject(cx, &globalClass, nullptr, JS::FireOnNewGlobalHook, options));
    if (!global)
        return false;
    JSAutoRealm ar(cx, global);
    // __orlixTypeof is read-only and permanent, so a script cannot replace the function its
    // rewritten typeof expressions call.
    if (!JS::InitRealmStandardClasses(cx) || !defineVBArray(cx, global) ||
        !JS_DefineFunctions(cx, global, globalFunctions) ||
        !JS_DefineFunction(cx, global, "__orlixTypeof", typeofValue, 2,
                           JSPROP_READONLY | JSPROP_PERMANENT))
        return false;
    // Debug is defined with attributes 0, so scripts may overwrite or delete it.
    JS::RootedObject debug(cx, JS_NewPlainObject(cx));
    if (!debug || !JS_DefineFunctions(cx, debug, debugFunctions) ||
        !JS_DefineProperty(cx, global, "Debug", debug, 0))
        return false;
    // RuntimeSource is a function called with the global as `this`. It defines Enumerator and the
    // ScriptEngine* functions as writable, configurable globals.
    JS::CompileOptions opts(cx);
    opts.setFileAndLine("<runtime>", 1);
    JS::SourceText<char16_t> src;
    JS::RootedValue rval(cx);
    if (!src.init(cx, RuntimeSource, std::char_traits<char16_t>::length(RuntimeSource),
                  JS::SourceOwnership::Borrowed) ||
        !JS::Evaluate(cx, opts, src, &rval))
        return false;
    // m_rooted is made only after every step succeeded. On failure the new global is left unrooted
    // for the garbage collector, m_rooted stays null, and ParseScriptText then answers
    // E_UNEXPECTED.
    m_rooted = std::make_unique<Rooted>(cx);
    m_rooted->global = global;
    return true;
}

// Every ObjectDispatch is dropped first, so from then on each answers E_UNEXPECTED. The source
// chunks kept for error reports go together with the global they were compiled for.
void JScriptEngine::dropGlobal()
{
    for (ObjectDispatch *d : m_dispatches)
        dropObjectDispatch(d);
    if (m_debugger && onScriptThread())
        m_debugger->detach();
    m_chunks.clear();
    // A collection runs only on the script thread with a live context. Elsewhere the roots are
    // only released, and the objects wait for a later collection.
    if (m_rooted && m_cx && onScriptThread()) {
        m_rooted.reset();
        // Finalizes the wrappers of host objects now, so their references go.
        JS_GC(m_cx);
    } else {
        m_rooted.reset();
    }
}

// The set of live ObjectDispatch objects that dropGlobal will drop.
void JScriptEngine::track(ObjectDispatch *d)
{
    m_dispatches.insert(d);
}
void JScriptEngine::untrack(ObjectDispatch *d)
{
    m_dispatches.erase(d);
}

// Ids are positions from 1 in a growing list, searched linearly with exact, case-sensitive
// comparison. For example, "x" gives 1, "y" gives 2, and "x" again gives 1. Names are never
// removed, not even by dropGlobal.
DISPID JScriptEngine::dispIdOf(std::u16string_view name)
{
    for (size_t i = 0; i < m_dispNames.size(); ++i) {
        if (m_dispNames[i] == name)
            return DISPID(i + 1);
    }
    m_dispNames.emplace_back(name);
    return DISPID(m_dispNames.size());
}

// Ids below 1 or beyond the list give an empty string.
std::u16string JScriptEngine::nameOfDispId(DISPID id) const
{
    return id >= 1 && size_t(id) <= m_dispNames.size() ? m_dispNames[size_t(id - 1)]
                                                       : std::u16string();
}

// The site is accepted only once. A second call gets E_UNEXPECTED until Close clears the site.
HRESULT JScriptEngine::SetScriptSite(IActiveScriptSite *pass)
{
    if (!pass)
        return E_POINTER;
    if (m_site)
        return E_UNEXPECTED;
    m_site = ComPtr<IActiveScriptSite>(pass);
    return S_OK;
}

// With no site, the result is S_FALSE and a null out pointer.
HRESULT JScriptEngine::GetScriptSite(REFIID riid, void **ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = nullptr;
    if (!m_site)
        return S_FALSE;
    return m_site->QueryInterface(riid, ppvObject);
}

// The steps run in order: context, drop the old global, clear the interrupt, make the new global,
// attach the debugger, then rebind every recorded item. Items outlive InitNew and Close clears
// them, so each new global gets the current items again.
HRESULT JScriptEngine::InitNew()
{
    return guarded(u"JScript", [&]() -> HRESULT {
        if (!ensureContext())
            return E_FAIL;
        dropGlobal();
        clearInterrupt(); // a new run: an earlier interrupt is not for it
        if (!makeGlobal()) {
            // The failed setup's pending exception is cleared so that later calls do not find it.
            JS_ClearPendingException(m_cx);
            return E_FAIL;
        }
        m_state = SCRIPTSTATE_INITIALIZED;
        if (m_debugClient) {
            // The debugger is made once and kept across InitNew calls. If its init fails, the
            // engine runs without one, and the next InitNew tries again.
            if (!m_debugger) {
                m_debugger = std::make_unique<JsDebugger>(this);
                if (!m_debugger->init())
                    m_debugger.reset();
            }
            if (m_debugger) {
                JS::RootedObject global(m_cx, m_rooted->global);
                m_debugger->attach(global);
                // Marking the breakpoints as changed makes syncDebugger send them to the newly
                // attached global.
                m_breakpointsChanged = true;
                syncDebugger();
            }
        }
        for (const NamedItem &item : m_items)
            bindNamedItem(item.name, item.flags);
        return S_OK;
    });
}

// Items that are neither visible nor global-members, or that the site cannot supply as IDispatch,
// are skipped silently. A visible item becomes a read-only, permanent global property under its
// name. A global-members item is appended to the list globalResolve searches.
void JScriptEngine::bindNamedItem(const std::u16string &name, DWORD flags)
{
    if (!m_site || !m_rooted || !(flags & (SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS)))
        return;
    ComPtr<IUnknown> unk;
    if (FAILED(m_site->GetItemInfo(name.c_str(), SCRIPTINFO_IUNKNOWN, unk.put(), nullptr)) || !unk)
        return;
    ComPtr<IDispatch> disp = unk.as<IDispatch>();
    if (!disp)
        return;
    JSContext *cx = m_cx;
    // The wrapper is created inside the script's global's realm.
    JSAutoRealm ar(cx, m_rooted->global);
    JS::RootedObject wrapper(cx, wrapDispatch(cx, disp.get()));
    if (!wrapper) {
        JS_ClearPendingException(cx);
        return;
    }
    if (flags & SCRIPTITEM_ISVISIBLE) {
        JS::RootedValue v(cx, JS::ObjectValue(*wrapper));
        // A failed definition is swallowed; the item then has no global property.
        if (!JS_DefineUCProperty(cx, m_rooted->global, name.data(), name.size(), v,
                                 JSPROP_READONLY | JSPROP_PERMANENT))
            JS_ClearPendingException(cx);
    }
    if (flags & SCRIPTITEM_GLOBALMEMBERS)
        m_rooted->globalMembers.push_back(
            std::make_unique<JS::PersistentRootedObject>(cx, wrapper));
}

// Every item is recorded so that InitNew can bind it again. It is bound at once only when a global
// exists and the call is on the script thread; otherwise binding waits for the next InitNew.
HRESULT JScriptEngine::AddNamedItem(LPCOLESTR pstrName, DWORD dwFlags)
{
    if (!pstrName)
        return E_POINTER;
    return guarded(u"JScript", [&]() -> HRESULT {
        m_items.push_back({pstrName, dwFlags});
        if (onScriptThread() && m_rooted)
            bindNamedItem(m_items.back().name, dwFlags);
        return S_OK;
    });
}

// Each call appends a chunk named after the count so far (script0, script1, ...), even when the
// compile fails. firstLine counts from 0 while SpiderMonkey counts from 1. For example, a starting
// line of 10 reports errors in the text's first line as lineno 11, which reportFailure turns back
// into 10.
JSScript *JScriptEngine::compile(std::u16string_view code, ULONG firstLine, EXCEPINFO *excepInfo)
{
    JSContext *cx = m_cx;
    // The chunk keeps the original text, not the rewritten one, so lineText shows the script's own
    // line. The rewrite keeps line breaks, so the numbers still match.
    Chunk chunk{"script" + std::to_string(m_chunks.size()), std::u16string(code), firstLine};
    m_chunks.push_back(chunk);
    JS::CompileOptions opts(cx);
    opts.setFileAndLine(m_chunks.back().file.c_str(), firstLine + 1);
    const std::u16string source = withTypeofCalls(m_chunks.back().text);
    JS::SourceText<char16_t> src;
    // Failure here returns null without a report, so ParseScriptText returns its error code with
    // an empty EXCEPINFO.
    if (!src.init(cx, source.data(), source.size(), JS::SourceOwnership::Borrowed))
        return nullptr;
    JSScript *script = JS::Compile(cx, opts, src);
    if (!script)
        reportFailure(true, excepInfo);
    return script;
}

// The text as the compiler takes it: each typeof a call of __orlixTypeof
// (TypeofSource). A text without the word is left as it is.
std::u16string JScriptEngine::withTypeofCalls(const std::u16string &text)
{
    // "typeof" inside a comment or string still goes through the rewriter, which changes only
    // actual typeof operators.
    if (text.find(u"typeof") == std::u16string::npos)
        return text;
    JSContext *cx = m_cx;
    // Made at the first text that needs it: most scripts never do.
    if (!m_rooted->rewriteTypeof) {
        m_rooted->rewriteTypeof = makeTypeofRewrite(cx);
        if (!m_rooted->rewriteTypeof) {
            JS_ClearPendingException(cx);
            return text;
        }
    }
    // The text becomes a string in the rewriter's compartment, and the call runs in that realm.
    JSAutoRealm ar(cx, m_rooted->rewriteTypeof);
    JS::RootedValue rewrite(cx, JS::ObjectValue(*m_rooted->rewriteTypeof)), result(cx);
    JS::RootedValueArray<1> args(cx);
    JSString *argument = newString(cx, text);
    if (argument)
        args[0].setString(argument);
    // On any failure the original text is compiled, so its typeof keeps the plain language
    // behavior.
    if (!argument || !JS_CallFunctionValue(cx, nullptr, rewrite, args, &result) ||
        !result.isString()) {
        JS_ClearPendingException(cx);
        return text;
    }
    return toU16(cx, result.toString());
}

std::u16string JScriptEngine::lineText(const char *filename, unsigned line0) const
{
    for (const Chunk &c : m_chunks) {
        if (filename && c.file == filename && line0 >= c.firstLine) {
            if (auto text = lineOf(c.text, line0 - c.firstLine))
                return *text;
        }
    }
    return {};
}

// Two sources feed the report. With no exception pending, the script was ended by an interrupt and
// the caller's EXCEPINFO data is used. Otherwise the pending exception is taken off the context
// and described.
void JScriptEngine::reportFailure(bool compiling, EXCEPINFO *excepInfo)
{
    JSContext *cx = m_cx;
    std::u16string source, description;
    HRESULT scode = E_FAIL;
    ULONG line = 0;
    LONG column = 0;
    std::optional<std::u16string> text;
    if (!JS_IsExceptionPending(cx)) {
        // Ended by InterruptScriptThread: reported only with the caller's information.
        std::lock_guard lock(m_interruptMutex);
        // An interrupt given without any information is reported nowhere, neither in EXCEPINFO nor
        // to the site.
        if (m_interruptSource.empty() && m_interruptDescription.empty() && m_interruptScode == 0)
            return;
        source = m_interruptSource;
        description = m_interruptDescription;
        scode = m_interruptScode;
    } else {
        // Stealing leaves no exception pending on the context.
        JS::ExceptionStack stack(cx);
        if (!JS::StealPendingExceptionStack(cx, &stack))
            return;
        JS::RootedValue exc(cx, stack.exception());
        JS::ErrorReportBuilder builder(cx);
        if (!builder.init(cx, stack, JS::ErrorReportBuilder::NoSideEffects)) {
            JS_ClearPendingException(cx);
            return;
        }
        const JSErrorReport *report = builder.report();
        source = compiling ? u"JScript compilation error" : u"JScript runtime error";
        // A thrown object's numeric "number" overrides the default code, truncated to 32 bits. For
        // example, throwError's 429 arrives as -2146827859 and becomes 0x800A01AD again; `throw
        // {number: 5}` gives scode 5.
        scode = compiling ? JSERR_SYNTAX : JSERR_EXCEPTION;
        if (exc.isObject()) {
            JS::RootedObject obj(cx, &exc.toObject());
            JS::RootedValue v(cx);
            if (JS_GetProperty(cx, obj, "number", &v) && v.isNumber())
                scode = HRESULT(int32_t(static_cast<int64_t>(v.toNumber())));
            if (JS_GetProperty(cx, obj, "message", &v) && v.isString())
                description = toU16(cx, v.toString());
            JS_ClearPendingException(cx);
        }
        // The description falls back first to the report's UTF-8 message, then, for a thrown
        // primitive, to its ToString.
        if (description.empty() && report && report->message())
            description = BStr::fromUtf8(report->message().c_str()).str();
        if (description.empty() && !exc.isObject())
            description = toU16(cx, exc);
        // The report's line counts from 1; the error report and lineText count from 0.
        if (report && report->lineno > 0) {
            line = report->lineno - 1;
            column = LONG(report->column);
            text = lineText(report->filename, line);
        }
    }
    // BStr owns both strings. ScriptErrorReport keeps its own copies. When the caller passed an
    // EXCEPINFO, ownership moves to the caller through detach; otherwise BStr frees them.
    BStr sourceText(source), descriptionText(description);
    EXCEPINFO info{};
    info.bstrSource = sourceText.get();
    info.bstrDescription = descriptionText.get();
    info.scode = scode;
    // The report keeps copies; the strings themselves are the caller's.
    const auto error =
        makeObject<orlix::script::ScriptErrorReport>(info, 0, line, column, std::move(text));
    if (excepInfo) {
        *excepInfo = info;
        sourceText.detach();
        descriptionText.detach();
    }
    // The site hears of the error whether or not the caller also asked for EXCEPINFO.
    if (m_site)
        m_site->OnScriptError(error.get());
}

// m_depth counts nested entries, such as a script calling the host, which calls back into script.
// Only the outermost entry resets the interrupt outcome, syncs the debugger, arms a pending
// interrupt and notifies the site. A failure is reported at every level where body fails.
bool JScriptEngine::enterFromHost(const std::function<bool()> &body, EXCEPINFO *excepInfo)
{
    if (m_depth == 0) {
        m_endedByInterrupt = false;
        syncDebugger();
        // An interrupt that came while nothing ran ends this code at its start.
        if (interrupted())
            JS_RequestInterruptCallback(m_cx);
    }
    ++m_depth;
    if (m_site && m_depth == 1)
        m_site->OnEnterScript();
    const bool ok = body();
    if (!ok)
        reportFailure(false, excepInfo);
    if (m_site && m_depth == 1)
        m_site->OnLeaveScript();
    --m_depth;
    if (m_depth == 0) {
        // An interrupt ends the code running when it comes, or the next code
        // to run when none does; once it has ended code, it is spent.
        if (!ok && interrupted()) {
            m_endedByInterrupt = true;
            clearInterrupt();
        }
        // Queued jobs such as promise reactions run only after the outermost code returns.
        js::RunJobs(m_cx);
    }
    return ok;
}

// Locked because InterruptScriptThread writes these fields from other threads.
void JScriptEngine::clearInterrupt()
{
    std::lock_guard lock(m_interruptMutex);
    m_interrupt = false;
    m_interruptSource.clear();
    m_interruptDescription.clear();
    m_interruptScode = 0;
}

// The queue is moved out, so it is empty while its scripts run. At the first failure the loop
// stops and the remaining scripts are discarded. The result is still S_OK, and the failure reaches
// only the site.
HRESULT JScriptEngine::runPending()
{
    if (!m_rooted)
        return S_OK;
    JSContext *cx = m_cx;
    JSAutoRealm ar(cx, m_rooted->global);
    auto pending = std::move(m_rooted->pending);
    for (auto &script : pending) {
        JS::RootedScript s(cx, *script);
        JS::RootedValue rval(cx);
        if (!enterFromHost([&] { return JS_ExecuteScript(cx, s, &rval); }, nullptr))
            break;
    }
    return S_OK;
}

// STARTED and CONNECTED need a global; they tell the site, then run the queued scripts.
// UNINITIALIZED discards the queue but keeps the global. CLOSED goes through Close. Any other
// value gets E_INVALIDARG.
HRESULT JScriptEngine::SetScriptState(SCRIPTSTATE ss)
{
    return guarded(u"JScript", [&]() -> HRESULT {
        switch (ss) {
        case SCRIPTSTATE_STARTED:
        case SCRIPTSTATE_CONNECTED:
            if (!m_rooted)
                return E_UNEXPECTED;
            m_state = ss;
            if (m_site)
                m_site->OnStateChange(ss);
            return runPending();
        case SCRIPTSTATE_UNINITIALIZED:
        case SCRIPTSTATE_INITIALIZED:
        case SCRIPTSTATE_DISCONNECTED:
            m_state = ss;
            if (ss == SCRIPTSTATE_UNINITIALIZED && m_rooted)
                m_rooted->pending.clear();
            return S_OK;
        case SCRIPTSTATE_CLOSED:
            return Close();
        }
        return E_INVALIDARG;
    });
}

HRESULT JScriptEngine::GetScriptState(SCRIPTSTATE *pssState)
{
    if (!pssState)
        return E_POINTER;
    *pssState = m_state;
    return S_OK;
}

// Drops the global, forgets the items and releases the site, so SetScriptSite accepts a new one.
// The context is kept for a later InitNew.
HRESULT JScriptEngine::Close()
{
    return guarded(u"JScript", [&]() -> HRESULT {
        dropGlobal();
        m_items.clear();
        m_site = nullptr;
        m_state = SCRIPTSTATE_CLOSED;
        return S_OK;
    });
}

// Only the global object is offered: a null or empty item name. Any other name gets E_INVALIDARG.
HRESULT JScriptEngine::GetScriptDispatch(LPCOLESTR pstrItemName, IDispatch **ppdisp)
{
    if (!ppdisp)
        return E_POINTER;
    *ppdisp = nullptr;
    if (pstrItemName && *pstrItemName)
        return E_INVALIDARG;
    if (!m_rooted || !onScriptThread())
        return E_UNEXPECTED;
    JSAutoRealm ar(m_cx, m_rooted->global);
    JS::RootedObject global(m_cx, m_rooted->global);
    return newObjectDispatch(this, global, ppdisp);
}

// The single script thread is always reported as id 0.
HRESULT JScriptEngine::GetCurrentScriptThreadID(SCRIPTTHREADID *pstidThread)
{
    if (!pstidThread)
        return E_POINTER;
    *pstidThread = 0;
    return S_OK;
}

HRESULT JScriptEngine::GetScriptThreadID(DWORD, SCRIPTTHREADID *pstidThread)
{
    if (!pstidThread)
        return E_POINTER;
    *pstidThread = 0;
    return S_OK;
}

// Running while any host-entered code is on the stack, at any depth.
HRESULT JScriptEngine::GetScriptThreadState(SCRIPTTHREADID, SCRIPTTHREADSTATE *pstsState)
{
    if (!pstsState)
        return E_POINTER;
    *pstsState = m_depth > 0 ? SCRIPTTHREADSTATE_RUNNING : SCRIPTTHREADSTATE_NOTINSCRIPT;
    return S_OK;
}

// May be called from any thread, so all state changes happen under m_interruptMutex. A debug
// interrupt only requests a break. Otherwise the caller's information is stored; scode falls back
// to wCode, so scode 0 with wCode 1001 stores 1001. If nothing is running, enterFromHost arms the
// interrupt at the next entry.
HRESULT JScriptEngine::InterruptScriptThread(SCRIPTTHREADID, const EXCEPINFO *pexcepinfo,
                                             DWORD dwFlags)
{
    std::lock_guard lock(m_interruptMutex);
    if (dwFlags & SCRIPTINTERRUPT_DEBUG) {
        // A break at the next statement, for the debugger.
        m_breakRequested = true;
    } else {
        m_interruptSource.clear();
        m_interruptDescription.clear();
        m_interruptScode = 0;
        if (pexcepinfo) {
            m_interruptSource = BStr::copyOf(pexcepinfo->bstrSource).str();
            m_interruptDescription = BStr::copyOf(pexcepinfo->bstrDescription).str();
            m_interruptScode = pexcepinfo->scode ? pexcepinfo->scode : HRESULT(pexcepinfo->wCode);
        }
        m_interrupt = true;
    }
    // m_cxShared is read under the same lock the destructor uses to clear it.
    if (m_cxShared)
        JS_RequestInterruptCallback(m_cxShared);
    return S_OK;
}

// The out parameters are emptied first, so every early return leaves them defined.
HRESULT JScriptEngine::ParseScriptText(LPCOLESTR pstrCode, LPCOLESTR, IUnknown *, LPCOLESTR,
                                       ULONGLONG dwSourceContextCookie, ULONG ulStartingLineNumber,
                                       DWORD dwFlags, VARIANT *pvarResult, EXCEPINFO *pexcepinfo)
{
    if (pvarResult)
        VariantInit(pvarResult);
    if (pexcepinfo)
        *pexcepinfo = EXCEPINFO{};
    return guarded(u"JScript", [&]() -> HRESULT {
        if (!m_rooted || !onScriptThread())
            return E_UNEXPECTED;
        JSContext *cx = m_cx;
        JSAutoRealm ar(cx, m_rooted->global);
        // A null code pointer compiles as an empty script.
        const std::u16string_view code(pstrCode ? pstrCode : u"");
        JS::RootedScript script(cx, compile(code, ulStartingLineNumber, pexcepinfo));
        // With an EXCEPINFO, the error is in it (DISP_E_EXCEPTION); without one, the site alone
        // was told (SCRIPT_E_REPORTED).
        if (!script)
            return pexcepinfo ? DISP_E_EXCEPTION : SCRIPT_E_REPORTED;
        // An expression runs even before the engine is started; plain statements wait for STARTED
        // or CONNECTED.
        const bool runNow = (dwFlags & SCRIPTTEXT_ISEXPRESSION) || m_state == SCRIPTSTATE_STARTED ||
                            m_state == SCRIPTSTATE_CONNECTED;
        if (!runNow) {
            // A queued script produces no result value.
            m_rooted->pending.push_back(std::make_unique<JS::PersistentRootedScript>(cx, script));
            return S_OK;
        }
        JS::RootedValue rval(cx);
        const bool ok =
            enterFromHost([&] { return JS_ExecuteScript(cx, script, &rval); }, pexcepinfo);
        if (!ok) {
            // An interrupt that ended this code gives E_ABORT rather than an exception code.
            if (m_endedByInterrupt)
                return E_ABORT;
            return pexcepinfo ? DISP_E_EXCEPTION : SCRIPT_E_REPORTED;
        }
        if (pvarResult && (dwFlags & SCRIPTTEXT_ISEXPRESSION)) {
            Variant out;
            // A value that cannot become a VARIANT leaves a pending exception, which is cleared
            // before returning DISP_E_TYPEMISMATCH.
            if (!valueToVariant(cx, rval, &out)) {
                JS_ClearPendingException(cx);
                return DISP_E_TYPEMISMATCH;
            }
            out.detachTo(pvarResult);
        }
        return S_OK;
    });
}

// ---- the debugger interface ----

void JScriptEngine::syncDebugger()
{
    if (!m_debugger || !onScriptThread())
        return;
    if (m_breakpointsChanged.exchange(false)) {
        std::vector<ULONG> lines;
        {
            std::lock_guard lock(m_breakMutex);
            lines = m_breakpoints;
        }
        m_debugger->setBreakpoints(lines);
    }
    if (m_breakRequested.exchange(false))
        m_debugger->breakAtNextStatement();
}

// The debugger is only made in InitNew, so a client set later takes effect at the next InitNew.
HRESULT JScriptEngine::SetDebugClient(IScriptDebugClient *client)
{
    m_debugClient = client;
    return S_OK;
}

// Callable from any thread: the whole set is replaced, marked changed, and a running script
// applies it at its next interrupt check. Otherwise it is applied at the next entry from the host.
HRESULT JScriptEngine::SetBreakpoints(const std::vector<ULONG> &lines)
{
    {
        std::lock_guard lock(m_breakMutex);
        m_breakpoints = lines;
    }
    m_breakpointsChanged = true;
    // Running code picks the lines up at its next interrupt check.
    std::lock_guard lock(m_interruptMutex);
    if (m_cxShared)
        JS_RequestInterruptCallback(m_cxShared);
    return S_OK;
}

// Like every debugger query here, this needs the debugger and the script thread; otherwise
// E_UNEXPECTED, with the list already cleared.
HRESULT JScriptEngine::GetCallStack(std::vector<ScriptStackFrame> *frames)
{
    if (!frames)
        return E_POINTER;
    frames->clear();
    if (!m_debugger || !onScriptThread())
        return E_UNEXPECTED;
    return m_debugger->callStack(frames) ? S_OK : E_FAIL;
}

// A failed evaluation gives JSERR_EXCEPTION, with its message in error.
HRESULT JScriptEngine::Evaluate(ULONG frame, const std::u16string &expression, VARIANT *result,
                                std::u16string *error)
{
    if (result)
        VariantInit(result);
    if (!m_debugger || !onScriptThread())
        return E_UNEXPECTED;
    return m_debugger->evaluate(frame, expression, result, error) ? S_OK : JSERR_EXCEPTION;
}

HRESULT JScriptEngine::GetVariables(ULONG frame, const std::u16string &parentFullName,
                                    std::vector<ScriptVariable> *variables)
{
    if (!variables)
        return E_POINTER;
    variables->clear();
    if (!m_debugger || !onScriptThread())
        return E_UNEXPECTED;
    return m_debugger->variables(frame, parentFullName, variables) ? S_OK : E_FAIL;
}

HRESULT JScriptEngine::SetVariable(ULONG frame, const std::u16string &fullName,
                                   const std::u16string &valueExpression, std::u16string *error)
{
    if (!m_debugger || !onScriptThread())
        return E_UNEXPECTED;
    return m_debugger->setVariable(frame, fullName, valueExpression, error) ? S_OK
                                                                            : JSERR_EXCEPTION;
}

// ---- registration and process-wide settings ----

void registerEngine()
{
    // Entering the same factory again under the same class identifier changes nothing, per the
    // header.
    orlix::script::registerScriptEngine(CLSID_JScript, &JScriptEngine::Create);
}

void setJitEnabled(bool enabled)
{
    // Only contexts made afterwards read this; existing ones keep their JIT settings.
    g_jitEnabled = enabled;
}

} // namespace orlix::jscript

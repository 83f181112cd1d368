#pragma once
// The script engines' interfaces: the host (site) and engine calls of Active
// Scripting in the runtime's COM shape, and one debugger interface that both
// engines implement. Both engines, our VBScript interpreter and the JScript
// engine over SpiderMonkey, are made through CreateScriptEngine by the class
// identifiers scripts have always used.
//
// Threads: an engine is made on any thread, then used by one script thread
// only (SpiderMonkey contexts belong to the thread that made them), except
// InterruptScriptThread and IScriptDebug::SetBreakpoints, which any thread may
// call at any time. Line numbers count from 0 everywhere.

#include "platform/com/interfaces.h"

#include <string>
#include <vector>

// Engine class identifiers.
inline constexpr CLSID CLSID_VBScript = makeGuid("{B54F3741-5B07-11CF-A4B0-00AA004A55E8}");
inline constexpr CLSID CLSID_JScript = makeGuid("{F414C260-6AC0-11CF-B6D1-00AA00BBBB58}");

enum SCRIPTSTATE : int {
    SCRIPTSTATE_UNINITIALIZED = 0,
    SCRIPTSTATE_STARTED = 1,
    SCRIPTSTATE_CONNECTED = 2,
    SCRIPTSTATE_DISCONNECTED = 3,
    SCRIPTSTATE_CLOSED = 4,
    SCRIPTSTATE_INITIALIZED = 5,
};

enum SCRIPTTHREADSTATE : int {
    SCRIPTTHREADSTATE_NOTINSCRIPT = 0,
    SCRIPTTHREADSTATE_RUNNING = 1,
};

using SCRIPTTHREADID = DWORD;
inline constexpr SCRIPTTHREADID SCRIPTTHREADID_CURRENT = 0xFFFFFFFD;
inline constexpr SCRIPTTHREADID SCRIPTTHREADID_BASE = 0xFFFFFFFE;
inline constexpr SCRIPTTHREADID SCRIPTTHREADID_ALL = 0xFFFFFFFF;

// AddNamedItem flags.
inline constexpr DWORD SCRIPTITEM_ISVISIBLE = 0x00000002;
inline constexpr DWORD SCRIPTITEM_ISSOURCE = 0x00000004;
inline constexpr DWORD SCRIPTITEM_GLOBALMEMBERS = 0x00000008;
inline constexpr DWORD SCRIPTITEM_ISPERSISTENT = 0x00000040;
inline constexpr DWORD SCRIPTITEM_CODEONLY = 0x00000200;
inline constexpr DWORD SCRIPTITEM_NOCODE = 0x00000400;

// GetItemInfo masks.
inline constexpr DWORD SCRIPTINFO_IUNKNOWN = 0x00000001;
inline constexpr DWORD SCRIPTINFO_ITYPEINFO = 0x00000002;

// ParseScriptText flags.
inline constexpr DWORD SCRIPTTEXT_DELAYEXECUTION = 0x00000001;
inline constexpr DWORD SCRIPTTEXT_ISVISIBLE = 0x00000002;
inline constexpr DWORD SCRIPTTEXT_ISEXPRESSION = 0x00000020;
inline constexpr DWORD SCRIPTTEXT_ISPERSISTENT = 0x00000040;

// InterruptScriptThread flags.
inline constexpr DWORD SCRIPTINTERRUPT_DEBUG = 0x00000001;
inline constexpr DWORD SCRIPTINTERRUPT_RAISEEXCEPTION = 0x00000002;

// Results of the engines.
inline constexpr HRESULT OLESCRIPT_S_PENDING = 0x00040001;
inline constexpr HRESULT SCRIPT_E_REPORTED = static_cast<HRESULT>(0x80020101);
inline constexpr HRESULT SCRIPT_E_RECORDED = static_cast<HRESULT>(0x86664004);

class IActiveScriptError : public IUnknown
{
public:
    static constexpr IID iid = makeGuid("{EAE1BA61-A4ED-11CF-8F20-00805F2CD064}");
    using Base = IUnknown;

    virtual HRESULT GetExceptionInfo(EXCEPINFO *pexcepinfo) = 0;
    // pdwSourceContext: the context given to ParseScriptText; pulLineNumber
    // counts from 0; plCharacterPosition from 0 within the line.
    virtual HRESULT GetSourcePosition(DWORD *pdwSourceContext, ULONG *pulLineNumber,
                                      LONG *plCharacterPosition) = 0;
    // The text of the failing line without its break; E_FAIL when unknown.
    virtual HRESULT GetSourceLineText(BSTR *pbstrSourceLine) = 0;

protected:
    ~IActiveScriptError() = default;
};

// The host's side, called by the engine on the script thread.
class IActiveScriptSite : public IUnknown
{
public:
    static constexpr IID iid = makeGuid("{DB01A1E3-A42B-11CF-8F20-00805F2CD064}");
    using Base = IUnknown;

    virtual HRESULT GetLCID(LCID *plcid) = 0;
    virtual HRESULT GetItemInfo(LPCOLESTR pstrName, DWORD dwReturnMask, IUnknown **ppiunkItem,
                                ITypeInfo **ppti) = 0;
    virtual HRESULT GetDocVersionString(BSTR *pbstrVersion) = 0;
    virtual HRESULT OnScriptTerminate(const VARIANT *pvarResult, const EXCEPINFO *pexcepinfo) = 0;
    virtual HRESULT OnStateChange(SCRIPTSTATE ssScriptState) = 0;
    virtual HRESULT OnScriptError(IActiveScriptError *pscripterror) = 0;
    virtual HRESULT OnEnterScript() = 0;
    virtual HRESULT OnLeaveScript() = 0;

protected:
    ~IActiveScriptSite() = default;
};

// Optional on the site; HWND stands for the platform's window identifier.
class IActiveScriptSiteWindow : public IUnknown
{
public:
    static constexpr IID iid = makeGuid("{D10F6761-83E9-11CF-8F20-00805F2CD064}");
    using Base = IUnknown;

    virtual HRESULT GetWindow(ULONGLONG *phwnd) = 0;
    virtual HRESULT EnableModeless(BOOL fEnable) = 0;

protected:
    ~IActiveScriptSiteWindow() = default;
};

// Our own, optional on the site: the boxes a script shows (VBScript's MsgBox
// and InputBox, JScript has none). The site shows them on the GUI thread while
// the script thread waits. Texts as the script gave them.
class IActiveScriptSiteUI : public IUnknown
{
public:
    static constexpr IID iid = makeGuid("{0B9A4C7E-2F61-4E8B-A3D5-7C1E9F20B644}");
    using Base = IUnknown;

    // buttons: the language's box style (vbOKOnly, vbYesNo + vbQuestion, ...);
    // *result: the button pressed (vbOK 1 ... vbNo 7).
    virtual HRESULT MsgBox(LPCOLESTR prompt, LONG buttons, LPCOLESTR title, LONG *result) = 0;
    // *result: the text typed, or an empty string (not null) on Cancel;
    // *cancelled tells the two apart.
    virtual HRESULT InputBox(LPCOLESTR prompt, LPCOLESTR title, LPCOLESTR defaultText,
                             BSTR *result, BOOL *cancelled) = 0;

protected:
    ~IActiveScriptSiteUI() = default;
};

class IActiveScript : public IUnknown
{
public:
    static constexpr IID iid = makeGuid("{BB1A2AE1-A4F9-11CF-8F20-00805F2CD064}");
    using Base = IUnknown;

    virtual HRESULT SetScriptSite(IActiveScriptSite *pass) = 0;
    virtual HRESULT GetScriptSite(REFIID riid, void **ppvObject) = 0;
    virtual HRESULT SetScriptState(SCRIPTSTATE ss) = 0;
    virtual HRESULT GetScriptState(SCRIPTSTATE *pssState) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT AddNamedItem(LPCOLESTR pstrName, DWORD dwFlags) = 0;
    virtual HRESULT AddTypeLib(REFGUID rguidTypeLib, DWORD dwMajor, DWORD dwMinor,
                               DWORD dwFlags) = 0;
    // pstrItemName null: the global object, whose names are the script's
    // global procedures and variables.
    virtual HRESULT GetScriptDispatch(LPCOLESTR pstrItemName, IDispatch **ppdisp) = 0;
    virtual HRESULT GetCurrentScriptThreadID(SCRIPTTHREADID *pstidThread) = 0;
    virtual HRESULT GetScriptThreadID(DWORD dwWin32ThreadId, SCRIPTTHREADID *pstidThread) = 0;
    virtual HRESULT GetScriptThreadState(SCRIPTTHREADID stidThread,
                                         SCRIPTTHREADSTATE *pstsState) = 0;
    // Any thread, any time: running code ends at its next statement or loop
    // step. The code cannot catch it (On Error, try). With an all-zero
    // EXCEPINFO no error is reported to the site.
    virtual HRESULT InterruptScriptThread(SCRIPTTHREADID stidThread, const EXCEPINFO *pexcepinfo,
                                          DWORD dwFlags) = 0;
    virtual HRESULT Clone(IActiveScript **ppscript) = 0;

protected:
    ~IActiveScript() = default;
};

class IActiveScriptParse : public IUnknown
{
public:
    static constexpr IID iid = makeGuid("{C7EF7658-E1EE-480E-97EA-D52CB4D76D17}");
    using Base = IUnknown;

    virtual HRESULT InitNew() = 0;
    virtual HRESULT AddScriptlet(LPCOLESTR pstrDefaultName, LPCOLESTR pstrCode,
                                 LPCOLESTR pstrItemName, LPCOLESTR pstrSubItemName,
                                 LPCOLESTR pstrEventName, LPCOLESTR pstrDelimiter,
                                 ULONGLONG dwSourceContextCookie, ULONG ulStartingLineNumber,
                                 DWORD dwFlags, BSTR *pbstrName, EXCEPINFO *pexcepinfo) = 0;
    // The whole text is parsed before any of it runs. In the connected state
    // (or with SCRIPTTEXT_ISEXPRESSION) the text runs at once; before, global
    // code runs when the state becomes started or connected.
    virtual HRESULT ParseScriptText(LPCOLESTR pstrCode, LPCOLESTR pstrItemName,
                                    IUnknown *punkContext, LPCOLESTR pstrDelimiter,
                                    ULONGLONG dwSourceContextCookie, ULONG ulStartingLineNumber,
                                    DWORD dwFlags, VARIANT *pvarResult,
                                    EXCEPINFO *pexcepinfo) = 0;

protected:
    ~IActiveScriptParse() = default;
};

// ---- The debugger interface both engines implement ----

enum class ScriptBreakReason : int {
    Breakpoint = 0, // a line breakpoint
    Step = 1,       // a step ended
    DebuggerStatement = 2, // JScript `debugger;`
    Interrupt = 3,  // a break requested with SCRIPTINTERRUPT_DEBUG
};

enum class ScriptResumeAction : int {
    Continue = 0,       // run to the next breakpoint
    StepInto = 1,       // stop at the next statement, entering calls
    StepOver = 2,       // stop at the next statement of this frame or its callers
    StepOut = 3,        // stop after the current procedure returns
    ContinueNoBreaks = 4, // run to the end, breakpoints ignored for this run
    Abort = 5,          // end the run as InterruptScriptThread does
};

struct ScriptStackFrame
{
    std::u16string procedure; // empty for global code
    ULONG line = 0;           // line of the frame's current statement, from 0
};

struct ScriptVariable
{
    std::u16string name;     // short name shown in a tree
    std::u16string fullName; // expression that names it from the frame ("a(2)", "o.x")
    std::u16string typeName; // as TypeName / typeof gives it
    std::u16string value;    // value as text
    bool hasChildren = false; // arrays and objects: expanded on demand
};

// Implemented by the host; the engine calls it on the script thread when it
// stops. OnBreak returns the action to resume with; while it runs, the host
// may call IScriptDebug's frame methods from the same (script) thread only.
class IScriptDebugClient
{
public:
    virtual ScriptResumeAction OnBreak(ScriptBreakReason reason, ULONG line) = 0;

protected:
    ~IScriptDebugClient() = default;
};

// Reached through QueryInterface on the engine.
class IScriptDebug : public IUnknown
{
public:
    static constexpr IID iid = makeGuid("{6E0B8B62-51D3-4D3A-9F3E-0C6A7B2D4E11}");
    using Base = IUnknown;

    // Null detaches; the engine then never stops.
    virtual HRESULT SetDebugClient(IScriptDebugClient *client) = 0;
    // Any thread: the lines (from 0) on which the next statement stops.
    virtual HRESULT SetBreakpoints(const std::vector<ULONG> &lines) = 0;
    // While stopped (inside OnBreak), on the script thread. Frame 0 is the
    // innermost; the last is the global code.
    virtual HRESULT GetCallStack(std::vector<ScriptStackFrame> *frames) = 0;
    // Evaluates an expression in a frame. On failure the result is the
    // language's error HRESULT and *error its description.
    virtual HRESULT Evaluate(ULONG frame, const std::u16string &expression, VARIANT *result,
                             std::u16string *error) = 0;
    // The frame's variables (parentFullName empty), or the members or
    // elements of one of them.
    virtual HRESULT GetVariables(ULONG frame, const std::u16string &parentFullName,
                                 std::vector<ScriptVariable> *variables) = 0;
    // Assigns an expression's value to a variable named by its full name.
    virtual HRESULT SetVariable(ULONG frame, const std::u16string &fullName,
                                const std::u16string &valueExpression, std::u16string *error) = 0;

protected:
    ~IScriptDebug() = default;
};

namespace orlix::script {

using EngineFactory = HRESULT (*)(IActiveScript **engine);

// An engine library's registerEngine() enters its class identifier here; a
// second registration of the same identifier replaces the first.
void registerScriptEngine(REFCLSID clsid, EngineFactory factory);

// REGDB_E_CLASSNOTREG for an unknown identifier.
HRESULT CreateScriptEngine(REFCLSID clsid, IActiveScript **engine);

} // namespace orlix::script

#pragma once
// JScriptEngine: IActiveScript over one SpiderMonkey context. The context is
// made by the first thread that parses or runs (the script thread) and is
// used by it alone; InterruptScriptThread and SetBreakpoints come from any
// thread. Each InitNew starts a fresh global; named items appear on it, and
// the members of a SCRIPTITEM_GLOBALMEMBERS item answer unknown global names.

#include "platform/com/comobject.h"
#include "platform/script/activscp.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <js/RootingAPI.h>

struct JSContext;
class JSObject;
class JSScript;

namespace orlix::jscript {

class ObjectDispatch;
class JsDebugger;

class JScriptEngine
    : public orlix::com::ComObject<JScriptEngine, IActiveScript, IActiveScriptParse, IScriptDebug>
{
public:
    static HRESULT Create(IActiveScript **engine);

    // IActiveScript
    HRESULT SetScriptSite(IActiveScriptSite *pass) override;
    HRESULT GetScriptSite(REFIID riid, void **ppvObject) override;
    HRESULT SetScriptState(SCRIPTSTATE ss) override;
    HRESULT GetScriptState(SCRIPTSTATE *pssState) override;
    HRESULT Close() override;
    HRESULT AddNamedItem(LPCOLESTR pstrName, DWORD dwFlags) override;
    HRESULT AddTypeLib(REFGUID, DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT GetScriptDispatch(LPCOLESTR pstrItemName, IDispatch **ppdisp) override;
    HRESULT GetCurrentScriptThreadID(SCRIPTTHREADID *pstidThread) override;
    HRESULT GetScriptThreadID(DWORD dwWin32ThreadId, SCRIPTTHREADID *pstidThread) override;
    HRESULT GetScriptThreadState(SCRIPTTHREADID stidThread, SCRIPTTHREADSTATE *pstsState) override;
    HRESULT InterruptScriptThread(SCRIPTTHREADID stidThread, const EXCEPINFO *pexcepinfo,
                                  DWORD dwFlags) override;
    HRESULT Clone(IActiveScript **) override { return E_NOTIMPL; }

    // IActiveScriptParse
    HRESULT InitNew() override;
    HRESULT AddScriptlet(LPCOLESTR, LPCOLESTR, LPCOLESTR, LPCOLESTR, LPCOLESTR, LPCOLESTR,
                         ULONGLONG, ULONG, DWORD, BSTR *, EXCEPINFO *) override
    {
        return E_NOTIMPL;
    }
    HRESULT ParseScriptText(LPCOLESTR pstrCode, LPCOLESTR pstrItemName, IUnknown *punkContext,
                            LPCOLESTR pstrDelimiter, ULONGLONG dwSourceContextCookie,
                            ULONG ulStartingLineNumber, DWORD dwFlags, VARIANT *pvarResult,
                            EXCEPINFO *pexcepinfo) override;

    // IScriptDebug
    HRESULT SetDebugClient(IScriptDebugClient *client) override;
    HRESULT SetBreakpoints(const std::vector<ULONG> &lines) override;
    HRESULT GetCallStack(std::vector<ScriptStackFrame> *frames) override;
    HRESULT Evaluate(ULONG frame, const std::u16string &expression, VARIANT *result,
                     std::u16string *error) override;
    HRESULT GetVariables(ULONG frame, const std::u16string &parentFullName,
                         std::vector<ScriptVariable> *variables) override;
    HRESULT SetVariable(ULONG frame, const std::u16string &fullName,
                        const std::u16string &valueExpression, std::u16string *error) override;

    // For the bridge and the debugger.
    IScriptDebugClient *debugClient() const { return m_debugClient; }
    // The debugger's Abort: the run ends as an interrupt ends it.
    void abortRun() { m_interrupt = true; }
    JSContext *context() const { return m_cx; }
    JSObject *global() const;
    bool onScriptThread() const { return m_cx && std::this_thread::get_id() == m_thread; }
    bool interrupted() const { return m_interrupt.load(); }
    DISPID dispIdOf(std::u16string_view name);
    std::u16string nameOfDispId(DISPID id) const;
    void track(ObjectDispatch *d);
    void untrack(ObjectDispatch *d);
    // Script code entered from outside (a host call on GetScriptDispatch's object).
    // Runs body (which returns false on a failed call) and reports a failure.
    bool enterFromHost(const std::function<bool()> &body, EXCEPINFO *excepInfo);
    // The site's line text for an error: chunk named by filename, line from 0.
    std::u16string lineText(const char *filename, unsigned line0) const;
    std::vector<JS::PersistentRootedObject *> globalMemberWrappers() const;

    // A text as the engine compiles it: each typeof a call that gives
    // "unknown" for a safe array the host handed over.
    std::u16string withTypeofCalls(const std::u16string &text);

    // The site's error report of the pending exception (or of an interrupt).
    void reportFailure(bool compiling, EXCEPINFO *excepInfo);

private:
    JScriptEngine();
    ~JScriptEngine() override;

    bool ensureContext();
    bool makeGlobal();
    void dropGlobal();
    void bindNamedItem(const std::u16string &name, DWORD flags);
    HRESULT runPending();
    // Compiles a chunk; on a syntax error reports it and returns null.
    JSScript *compile(std::u16string_view code, ULONG firstLine, EXCEPINFO *excepInfo);
    static bool interruptCallback(JSContext *cx);
    // Brings the debugger up to date (script thread).
    void syncDebugger();
    void clearInterrupt();

    struct NamedItem
    {
        std::u16string name;
        DWORD flags;
    };
    struct Chunk
    {
        std::string file; // the name the compiler knows it by
        std::u16string text;
        ULONG firstLine;
    };
    struct Rooted;

    orlix::com::ComPtr<IActiveScriptSite> m_site;
    SCRIPTSTATE m_state = SCRIPTSTATE_UNINITIALIZED;
    std::vector<NamedItem> m_items;
    std::vector<Chunk> m_chunks;
    std::vector<std::u16string> m_dispNames; // DISPID n+1 names m_dispNames[n]
    std::set<ObjectDispatch *> m_dispatches;

    JSContext *m_cx = nullptr;
    std::thread::id m_thread;
    std::unique_ptr<Rooted> m_rooted;
    int m_depth = 0;
    bool m_endedByInterrupt = false; // the last outermost call

    std::atomic<bool> m_interrupt{false};
    // Guards what other threads see: the context to interrupt and the
    // information of the interrupt.
    std::mutex m_interruptMutex;
    JSContext *m_cxShared = nullptr;
    std::u16string m_interruptSource, m_interruptDescription;
    HRESULT m_interruptScode = 0;

    IScriptDebugClient *m_debugClient = nullptr;
    std::unique_ptr<JsDebugger> m_debugger;
    std::mutex m_breakMutex; // the lines SetBreakpoints gives from any thread
    std::vector<ULONG> m_breakpoints;
    std::atomic<bool> m_breakpointsChanged{false};
    std::atomic<bool> m_breakRequested{false};
};

} // namespace orlix::jscript

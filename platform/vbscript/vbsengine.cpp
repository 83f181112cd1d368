/*
 * Implements a VBScript engine on the script host interfaces. Engine takes a host site and parses
 * text into programs that its Interpreter keeps, then runs each program at once or queues it until
 * the host sets the state to started or connected. Runs started from parsing, from the queue and
 * from the global object all go through enter. enter wraps the run in the site's OnEnterScript and
 * OnLeaveScript calls, turns exceptions into reported errors and handles interrupts that
 * InterruptScriptThread requested. report turns a ScriptError into an EXCEPINFO and an error
 * report for the site. GlobalObject exposes procedures and globals through IDispatch, using
 * one-based positions in the engine's shared name list, which forgetCode empties.
 */
#include "platform/vbscript/vbsengine.h"

#include "platform/com/comobject.h"
#include "platform/com/excepinfo.h"
#include "platform/com/latebound.h"
#include "platform/script/scripterror.h"
#include "platform/vbscript/vbsinterpreter.h"
#include "platform/vbscript/vbslocale.h"
#include "platform/vbscript/vbsparser.h"
#include "platform/vbscript/vbsvalue.h"

#include <mutex>
#include <optional>
#include <unistd.h>
#include <sys/syscall.h>

namespace orlix::vbscript {

using orlix::com::BStr;
using orlix::com::clearExcepInfo;
using orlix::com::ComObject;
using orlix::com::ComPtr;
using orlix::com::copyExcepInfo;
using orlix::com::LateBoundDispatch;
using orlix::script::ScriptErrorReport;

namespace {

// Returns the caller's kernel thread id from the Linux gettid system call, cut down to a DWORD,
// and serves as the script thread id.
DWORD currentThreadId()
{
    return DWORD(::syscall(SYS_gettid));
}

// True when neither code nor either string is set, meaning the host gave no error of its own with
// an interrupt; enter then ends the run quietly.
bool isZero(const EXCEPINFO &ei)
{
    return ei.wCode == 0 && ei.scode == 0 && !ei.bstrDescription && !ei.bstrSource;
}

class Engine;

// The script's global object: its procedures and variables by name.
class GlobalObject : public LateBoundDispatch<GlobalObject>
{
public:
    // Takes a reference on the engine, and the destructor drops it, so the engine outlives each
    // dispatch object handed out by GetScriptDispatch.
    explicit GlobalObject(Engine *engine);
    ~GlobalObject() override;
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override;
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                   EXCEPINFO *excep, UINT *argErr) override;

private:
    Engine *m_engine;
};

// One engine instance; m_state changes only through changeState, which tells the site about each
// real change.
class Engine : public ComObject<Engine, IActiveScript, IActiveScriptParse, IScriptDebug>
{
public:
    // The locale is reset with 0 before any site exists, and SetScriptSite may replace it with the
    // host's. The interpreter's host callbacks capture this engine.
    Engine()
    {
        resetScriptLocale(0);
        m_vm.setCallbacks(callbacks());
    }
    // Frees any host error strings still held from an interrupt.
    ~Engine() override { clearInterruptInfo(); }

    // IActiveScript
    HRESULT SetScriptSite(IActiveScriptSite *pass) override
    {
        if (!pass)
            return E_POINTER;
        // A site can be set only once; Close drops it, and after that SetScriptSite can be called
        // again.
        if (m_site)
            return E_UNEXPECTED;
        m_site = ComPtr<IActiveScriptSite>(pass);
        m_threadId = currentThreadId();
        // Texts of dates and numbers follow the host's locale when it names one.
        if (LCID lcid = 0; SUCCEEDED(pass->GetLCID(&lcid)))
            resetScriptLocale(lcid);
        return S_OK;
    }
    HRESULT GetScriptSite(REFIID riid, void **ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // With no site yet the result is S_FALSE with a null pointer, not an error.
        if (!m_site)
            return S_FALSE;
        return m_site->QueryInterface(riid, ppv);
    }
    HRESULT SetScriptState(SCRIPTSTATE ss) override
    {
        HRESULT hr = S_OK;
        switch (ss) {
        case SCRIPTSTATE_STARTED:
        case SCRIPTSTATE_CONNECTED:
            // Starting is refused from closed or uninitialized. After the state change, the
            // programs queued by ParseScriptText run in order, and the first failure's HRESULT is
            // returned.
            if (m_state == SCRIPTSTATE_CLOSED || m_state == SCRIPTSTATE_UNINITIALIZED)
                return E_UNEXPECTED;
            changeState(ss);
            hr = runPending();
            return hr;
        case SCRIPTSTATE_DISCONNECTED:
            // Disconnecting keeps both the code and the queue; statements parsed while
            // disconnected still run at once.
            changeState(ss);
            return S_OK;
        case SCRIPTSTATE_INITIALIZED:
            // Going back to initialized drops the queued programs and any pending interrupt but
            // keeps code already added to the interpreter.
            m_pending.clear();
            m_vm.clearInterrupt();
            changeState(ss);
            return S_OK;
        case SCRIPTSTATE_UNINITIALIZED:
            // Uninitialized throws away all code and all dispatch names.
            forgetCode();
            changeState(ss);
            return S_OK;
        case SCRIPTSTATE_CLOSED:
            return Close();
        }
        // Reached only for a value outside the listed states.
        return E_INVALIDARG;
    }
    HRESULT GetScriptState(SCRIPTSTATE *ps) override
    {
        if (!ps)
            return E_POINTER;
        *ps = m_state;
        return S_OK;
    }
    HRESULT Close() override
    {
        // Close forgets the code and also releases the site.
        forgetCode();
        changeState(SCRIPTSTATE_CLOSED);
        m_site = nullptr;
        return S_OK;
    }
    HRESULT AddNamedItem(LPCOLESTR name, DWORD flags) override
    {
        if (!name)
            return E_INVALIDARG;
        // Only the name and the global-members flag are stored; the namedItem callback fetches the
        // object from the site later.
        m_vm.addNamedItem(name, (flags & SCRIPTITEM_GLOBALMEMBERS) != 0);
        return S_OK;
    }
    HRESULT AddTypeLib(REFGUID, DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT GetScriptDispatch(LPCOLESTR item, IDispatch **ppdisp) override
    {
        if (!ppdisp)
            return E_POINTER;
        *ppdisp = nullptr;
        // Only the global object, named by a null or empty item, is served; a named item's
        // dispatch is refused.
        if (item && *item)
            return E_INVALIDARG;
        *ppdisp = new GlobalObject(this);
        return S_OK;
    }
    HRESULT GetCurrentScriptThreadID(SCRIPTTHREADID *p) override
    {
        if (!p)
            return E_POINTER;
        *p = currentThreadId();
        return S_OK;
    }
    HRESULT GetScriptThreadID(DWORD win32, SCRIPTTHREADID *p) override
    {
        if (!p)
            return E_POINTER;
        *p = win32;
        return S_OK;
    }
    HRESULT GetScriptThreadState(SCRIPTTHREADID, SCRIPTTHREADSTATE *p) override
    {
        if (!p)
            return E_POINTER;
        *p = m_depth.load() > 0 ? SCRIPTTHREADSTATE_RUNNING : SCRIPTTHREADSTATE_NOTINSCRIPT;
        return S_OK;
    }
    HRESULT InterruptScriptThread(SCRIPTTHREADID, const EXCEPINFO *ei, DWORD flags) override
    {
        // A debug interrupt only asks the interpreter to break and leaves the stored host error
        // untouched.
        if (flags & SCRIPTINTERRUPT_DEBUG) {
            m_vm.requestBreak();
            return S_OK;
        }
        {
            // The host's error is replaced under the mutex because enter reads it when the
            // interrupt arrives. A null ei leaves it cleared, so that run ends quietly.
            std::lock_guard lock(m_interruptMutex);
            clearExcepInfo(m_interruptInfo);
            if (ei)
                copyExcepInfo(*ei, m_interruptInfo);
        }
        m_vm.interrupt();
        return S_OK;
    }
    HRESULT Clone(IActiveScript **pp) override
    {
        // The output is cleared even though cloning is not supported.
        if (pp)
            *pp = nullptr;
        return E_NOTIMPL;
    }

    // IActiveScriptParse
    HRESULT InitNew() override
    {
        forgetCode();
        changeState(SCRIPTSTATE_INITIALIZED);
        return S_OK;
    }
    HRESULT AddScriptlet(LPCOLESTR, LPCOLESTR, LPCOLESTR, LPCOLESTR, LPCOLESTR, LPCOLESTR,
                         ULONGLONG, ULONG, DWORD, BSTR *name, EXCEPINFO *) override
    {
        if (name)
            *name = nullptr;
        return E_NOTIMPL;
    }
    HRESULT ParseScriptText(LPCOLESTR code, LPCOLESTR, IUnknown *, LPCOLESTR, ULONGLONG cookie,
                            ULONG firstLine, DWORD flags, VARIANT *result,
                            EXCEPINFO *excep) override
    {
        // Outputs are reset first, so paths that don't fill them leave them empty.
        if (result)
            VariantInit(result);
        if (excep)
            *excep = EXCEPINFO{};
        if (m_state == SCRIPTSTATE_CLOSED)
            return E_UNEXPECTED;
        const bool asExpression = (flags & SCRIPTTEXT_ISEXPRESSION) != 0;
        // A null code pointer parses as empty text. firstLine and the cookie are stored on the
        // program so report can give host line numbers and the source context.
        ParseResult pr = parseProgram(code ? std::u16string_view(code) : std::u16string_view(),
                                      asExpression);
        pr.program->firstLine = int(firstLine);
        pr.program->sourceContext = cookie;
        // A parse error reaches the site and excep through report, and nothing is added to the
        // interpreter.
        if (pr.error) {
            report(*pr.error, excep);
            return SCRIPT_E_REPORTED;
        }
        Program *prog = nullptr;
        try {
            // addProgram may reject the program with a VbsException, which is reported the same
            // way. On success the interpreter holds the program and prog points into it.
            prog = &m_vm.addProgram(std::move(pr.program));
        } catch (const VbsException &e) {
            report(e.error, excep);
            return SCRIPT_E_REPORTED;
        }
        // An expression is evaluated at once in any state except closed, and its value moves into
        // result when result is given.
        if (asExpression) {
            return enter(
                [&] {
                    Variant v = m_vm.evaluate(*prog);
                    if (result)
                        v.detachTo(result);
                },
                excep);
        }
        // Statements run now only once the engine has started; until then they wait in m_pending
        // for SetScriptState.
        if (m_state == SCRIPTSTATE_STARTED || m_state == SCRIPTSTATE_CONNECTED ||
            m_state == SCRIPTSTATE_DISCONNECTED)
            return enter([&] { m_vm.run(*prog); }, excep);
        m_pending.push_back(prog);
        return S_OK;
    }

    // IScriptDebug
    HRESULT SetDebugClient(IScriptDebugClient *client) override
    {
        m_vm.setDebugClient(client);
        return S_OK;
    }
    HRESULT SetBreakpoints(const std::vector<ULONG> &lines) override
    {
        m_vm.setBreakpoints(lines);
        return S_OK;
    }
    HRESULT GetCallStack(std::vector<ScriptStackFrame> *frames) override
    {
        if (!frames)
            return E_POINTER;
        *frames = m_vm.callStack();
        return S_OK;
    }
    HRESULT Evaluate(ULONG frame, const std::u16string &expression, VARIANT *result,
                     std::u16string *error) override
    {
        if (!result)
            return E_POINTER;
        VariantInit(result);
        // Debugger evaluation runs outside enter: the site gets no OnEnterScript, and errors come
        // back as text and an HRESULT instead of going to the site.
        try {
            m_vm.evaluateIn(frame, expression).detachTo(result);
            return S_OK;
        } catch (const VbsException &e) {
            if (error)
                *error = e.error.description;
            // Uses the error's own HRESULT when it is set, otherwise one derived from its number.
            return e.error.hresult ? HRESULT(e.error.hresult) : HRESULT(errorHResult(e.error.number));
        }
    }
    HRESULT GetVariables(ULONG frame, const std::u16string &parent,
                         std::vector<ScriptVariable> *variables) override
    {
        if (!variables)
            return E_POINTER;
        try {
            *variables = m_vm.variablesIn(frame, parent);
        } catch (const VbsException &) {
            variables->clear();
        }
        return S_OK;
    }
    HRESULT SetVariable(ULONG frame, const std::u16string &fullName,
                        const std::u16string &valueExpression, std::u16string *error) override
    {
        try {
            m_vm.assignIn(frame, fullName, valueExpression);
            return S_OK;
        } catch (const VbsException &e) {
            if (error)
                *error = e.error.description;
            return e.error.hresult ? HRESULT(e.error.hresult) : HRESULT(errorHResult(e.error.number));
        }
    }

    // For the global object.
    Interpreter &vm() { return m_vm; }
    // GlobalObject's one-based DISPIDs index this list.
    std::vector<std::u16string> &dispNames() { return m_dispNames; }

    // Runs body as script code: errors go to the site, an interrupt ends it.
    template <class F> HRESULT enter(F &&body, EXCEPINFO *excep)
    {
        // Counts nesting for GetScriptThreadState; the destructor lowers the count on every way
        // out of this function.
        struct Depth
        {
            explicit Depth(std::atomic<int> &d) : m_d(d) { ++m_d; }
            ~Depth() { --m_d; }
            std::atomic<int> &m_d;
        } depth(m_depth);
        if (m_site)
            m_site->OnEnterScript();
        HRESULT hr = S_OK;
        try {
            body();
        } catch (const VbsException &e) {
            report(e.error, excep);
            hr = SCRIPT_E_REPORTED;
        } catch (const VbsInterrupt &) {
            EXCEPINFO info{};
            {
                std::lock_guard lock(m_interruptMutex);
                // Copied under the lock so InterruptScriptThread cannot replace the strings during
                // the read; the local copy is freed below.
                copyExcepInfo(m_interruptInfo, info);
            }
            if (!isZero(info)) {
                // The host's own error for the interruption.
                if (m_site) {
                    auto r = orlix::com::makeObject<ScriptErrorReport>(info, 0, 0, 0, std::nullopt);
                    m_site->OnScriptError(r.get());
                }
                if (excep)
                    copyExcepInfo(info, *excep);
                hr = SCRIPT_E_REPORTED;
            }
            clearExcepInfo(info);
        } catch (const std::bad_alloc &) {
            // Memory exhaustion becomes the language's out-of-memory error with its table text.
            ScriptError e;
            e.number = vbeOutOfMemory;
            e.description = errorText(vbeOutOfMemory);
            report(e, excep);
            hr = SCRIPT_E_REPORTED;
        } catch (const std::exception &) {
            // A fault of ours never ends the program: the run ends with the language's own error.
            ScriptError e;
            e.number = 51;
            e.description = errorText(51);
            report(e, excep);
            hr = SCRIPT_E_REPORTED;
        }
        // The site gets OnLeaveScript after each caught error as well as after success.
        if (m_site)
            m_site->OnLeaveScript();
        return hr;
    }

    void report(const ScriptError &e, EXCEPINFO *excep)
    {
        EXCEPINFO ei{};
        // Same HRESULT rule as the debugger calls. An empty source gets the compilation or runtime
        // label, chosen by isCompileError.
        ei.scode = e.hresult ? HRESULT(e.hresult) : HRESULT(errorHResult(e.number));
        std::u16string source = e.source;
        if (source.empty())
            source = isCompileError(e.number) ? u"VBScript compilation error"
                                              : u"VBScript runtime error";
        ei.bstrSource = BStr(source).detach();
        ei.bstrDescription = BStr(e.description).detach();
        // The caller's EXCEPINFO is cleared, then gets its own copy; ei keeps its strings for the
        // site's report.
        if (excep) {
            clearExcepInfo(*excep);
            copyExcepInfo(ei, *excep);
        }
        ULONG line = 0;
        std::optional<std::u16string> text;
        DWORD context = 0;
        if (e.program && e.line >= 0) {
            line = ULONG(e.program->firstLine + e.line);
            context = DWORD(e.program->sourceContext);
            if (std::size_t(e.line) < e.program->lines.size())
                text = e.program->lines[std::size_t(e.line)];
        }
        if (m_site) {
            auto r = orlix::com::makeObject<ScriptErrorReport>(ei, context, line, LONG(e.column),
                                                               std::move(text));
            m_site->OnScriptError(r.get());
        }
        // Frees ei's strings once both copies are made.
        clearExcepInfo(ei);
    }

private:
    HostCallbacks callbacks()
    {
        HostCallbacks h;
        // Asks the site for the item's IUnknown and queries IDispatch; with no site, a failed call
        // or a null result the pointer stays empty.
        h.namedItem = [this](const std::u16string &name) {
            ComPtr<IDispatch> d;
            if (!m_site)
                return d;
            ComPtr<IUnknown> unk;
            if (SUCCEEDED(m_site->GetItemInfo(name.c_str(), SCRIPTINFO_IUNKNOWN, unk.put(), nullptr)) &&
                unk)
                d = unk.as<IDispatch>();
            return d;
        };
        h.msgBox = [this](const std::u16string &prompt, long buttons, const std::u16string &title) {
            // With no UI interface on the site, MsgBox returns 1 and shows nothing; a failing host
            // call raises error 70.
            auto ui = m_site ? m_site.as<IActiveScriptSiteUI>() : ComPtr<IActiveScriptSiteUI>();
            LONG r = 1;
            if (ui && FAILED(ui->MsgBox(prompt.c_str(), buttons, title.c_str(), &r)))
                raise(70);
            return long(r);
        };
        h.inputBox = [this](const std::u16string &prompt, const std::u16string &title,
                            const std::u16string &def) {
            // No UI gives an empty string, and so does cancel, so the script cannot tell cancel
            // from empty input.
            auto ui = m_site ? m_site.as<IActiveScriptSiteUI>() : ComPtr<IActiveScriptSiteUI>();
            if (!ui)
                return std::u16string();
            BStr r;
            BOOL cancelled = FALSE;
            if (FAILED(ui->InputBox(prompt.c_str(), title.c_str(), def.c_str(), r.put(), &cancelled)))
                raise(70);
            return cancelled ? std::u16string() : r.str();
        };
        // Errors the interpreter reports itself go to the site only, since there is no EXCEPINFO
        // to fill.
        h.reportError = [this](const ScriptError &e) { report(e, nullptr); };
        return h;
    }

    void changeState(SCRIPTSTATE ss)
    {
        // The site is told only about real changes.
        if (m_state == ss)
            return;
        m_state = ss;
        if (m_site)
            m_site->OnStateChange(ss);
    }

    HRESULT runPending()
    {
        HRESULT hr = S_OK;
        while (!m_pending.empty()) {
            Program *p = m_pending.front();
            // Each program leaves the queue before it runs, so programs run in parse order. With
            // excep null, errors reach only the site, and the first failure drops the rest.
            m_pending.erase(m_pending.begin());
            hr = enter([&] { m_vm.run(*p); }, nullptr);
            if (FAILED(hr)) {
                m_pending.clear();
                break;
            }
        }
        return hr;
    }

    void forgetCode()
    {
        // Also clears the dispatch names, so DISPIDs handed out earlier make Invoke return
        // DISP_E_MEMBERNOTFOUND.
        m_pending.clear();
        m_dispNames.clear();
        m_vm.reset();
        m_vm.clearInterrupt();
        clearInterruptInfo();
    }

    void clearInterruptInfo()
    {
        std::lock_guard lock(m_interruptMutex);
        clearExcepInfo(m_interruptInfo);
    }

    Interpreter m_vm;
    ComPtr<IActiveScriptSite> m_site;
    SCRIPTSTATE m_state = SCRIPTSTATE_UNINITIALIZED;
    // Programs parsed before start, in parse order; they point into m_vm, which holds them.
    std::vector<Program *> m_pending;
    std::vector<std::u16string> m_dispNames;
    // Nesting depth of active enter calls.
    std::atomic<int> m_depth{0};
    DWORD m_threadId = 0;
    std::mutex m_interruptMutex;
    // Host error for the current interrupt, guarded by m_interruptMutex.
    EXCEPINFO m_interruptInfo{};
};

GlobalObject::GlobalObject(Engine *engine) : m_engine(engine)
{
    m_engine->AddRef();
}

GlobalObject::~GlobalObject()
{
    m_engine->Release();
}

// Only names[0] is looked up, and only among procedures and globals. Each later name, the argument
// names by IDispatch convention, gets DISPID_UNKNOWN and makes the result DISP_E_UNKNOWNNAME.
HRESULT GlobalObject::GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids)
{
    if (!names || !ids)
        return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        if (!names[i]) {
            hr = DISP_E_UNKNOWNNAME;
            continue;
        }
        // Lookups and the name list use the folded form, so names that fold alike share one
        // DISPID.
        const std::u16string n = foldName(names[i]);
        if (i > 0 || (!m_engine->vm().procedure(n) && m_engine->vm().globalIndex(n) < 0)) {
            hr = DISP_E_UNKNOWNNAME;
            continue;
        }
        auto &list = m_engine->dispNames();
        auto it = std::find(list.begin(), list.end(), n);
        // A new name is appended, and its DISPID is its position plus one, so the first name
        // resolved gets 1. Repeated lookups find the same entry, so ids stay stable until
        // forgetCode.
        if (it == list.end())
            it = list.insert(list.end(), n);
        ids[i] = DISPID(it - list.begin() + 1);
    }
    return hr;
}

HRESULT GlobalObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params,
                             VARIANT *result, EXCEPINFO *excep, UINT *)
{
    auto &list = m_engine->dispNames();
    // Ids outside 1 to the list size, including DISPID_UNKNOWN, are not members.
    if (id < 1 || std::size_t(id) > list.size())
        return DISP_E_MEMBERNOTFOUND;
    // Copied because the call below can add to the list and move its storage.
    const std::u16string name = list[std::size_t(id - 1)];
    Interpreter &vm = m_engine->vm();
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (!params)
        params = &none;
    // A procedure wins over a global of the same name.
    if (const Procedure *proc = vm.procedure(name)) {
        if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)))
            return DISP_E_MEMBERNOTFOUND;
        if (params->cNamedArgs)
            return DISP_E_NONAMEDARGS;
        // The argument count must match the declared parameters exactly.
        if (params->cArgs != proc->params.size())
            return DISP_E_BADPARAMCOUNT;
        std::vector<VARIANT *> args;
        // DISPPARAMS holds arguments last first, so walking backwards gives declaration order;
        // with two arguments, rgvarg[1] is pushed first.
        for (UINT i = params->cArgs; i-- > 0;)
            args.push_back(&params->rgvarg[i]);
        const HRESULT hr = m_engine->enter(
            [&] {
                Variant r = vm.callProcedure(*proc, args);
                if (result)
                    r.detachTo(result);
            },
            excep);
        // A script error has already gone to the site and excep; IDispatch callers expect
        // DISP_E_EXCEPTION for it.
        return hr == SCRIPT_E_REPORTED ? DISP_E_EXCEPTION : hr;
    }
    const int g = vm.globalIndex(name);
    if (g < 0)
        return DISP_E_MEMBERNOTFOUND;
    // Put and putref are handled alike: exactly one argument, stored through plainValue.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        if (params->cArgs != 1)
            return DISP_E_BADPARAMCOUNT;
        vm.global(g) = plainValue(params->rgvarg[0]);
        return S_OK;
    }
    // A read takes no arguments; the result is a VariantCopy, and its HRESULT is returned.
    if (params->cArgs)
        return DISP_E_BADPARAMCOUNT;
    if (result)
        return VariantCopy(result, &vm.global(g));
    return S_OK;
}

} // namespace

// Hands out a new engine in the uninitialized state; the caller sets a site next.
HRESULT createEngine(IActiveScript **engine)
{
    if (!engine)
        return E_POINTER;
    *engine = new Engine();
    return S_OK;
}

void registerEngine()
{
    orlix::script::registerScriptEngine(CLSID_VBScript, &createEngine);
}

} // namespace orlix::vbscript

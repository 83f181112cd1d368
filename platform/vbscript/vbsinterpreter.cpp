#include "platform/vbscript/vbsinterpreter.h"

#include "platform/com/excepinfo.h"
#include "platform/com/releasedrain.h"
#include "platform/vbscript/vbsbuiltins.h"
#include "platform/vbscript/vbsobject.h"
#include "platform/vbscript/vbsparser.h"
#include "platform/vbscript/vbsstack.h"
#include "platform/vbscript/vbsvalue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace orlix::vbscript {

using orlix::com::ComPtr;

namespace {

constexpr LCID kLocale = 0x0800;

// The guard's stack limit for the calling thread while a debugger's request
// runs in a frame of the script.
struct ThreadStackLimit
{
    explicit ThreadStackLimit(std::uintptr_t &limit) : m_limit(limit), m_saved(limit)
    {
        limit = stackLimit();
    }
    ~ThreadStackLimit() { m_limit = m_saved; }
    std::uintptr_t &m_limit;
    std::uintptr_t m_saved;
};

// Every run of script code (a text, a procedure, an Eval) enters a frame: the
// guard's stack limit is the calling thread's, as a host may call in from
// any thread.
struct FrameGuard
{
    FrameGuard(std::vector<Interpreter::Frame> &frames, Interpreter::Frame *&current,
               std::uintptr_t &stackLimit, Interpreter::Frame f)
        : m_frames(frames), m_current(current), m_saved(current), m_stackLimit(stackLimit),
          m_savedLimit(stackLimit)
    {
        // Frames never move: pointers to them stay valid while they run.
        const std::uintptr_t limit = vbscript::stackLimit();
        if (m_frames.size() == m_frames.capacity() || stackExhausted(limit))
            raise(vbeOutOfStack);
        m_frames.push_back(f);
        m_current = &m_frames.back();
        m_stackLimit = limit;
    }
    ~FrameGuard()
    {
        m_frames.pop_back();
        m_current = m_saved;
        m_stackLimit = m_savedLimit;
    }
    std::vector<Interpreter::Frame> &m_frames;
    Interpreter::Frame *&m_current;
    Interpreter::Frame *m_saved;
    std::uintptr_t &m_stackLimit;
    std::uintptr_t m_savedLimit;
};

// The bound of a dimension 0 To ub; total counts the elements so far. An
// array larger than memory is refused before its allocation is tried (which
// may fail earlier, with the same error).
SAFEARRAYBOUND upperBound(long ub, std::size_t &total)
{
    if (ub < -1)
        raise(vbeSubscript);
    if (__builtin_mul_overflow(total, std::size_t(ub + 1), &total) ||
        total > memoryBound() / sizeof(VARIANT))
        raise(vbeOutOfMemory);
    return {ULONG(ub + 1), 0};
}

// Dim a(2, 3) makes a fixed array, Dim a() a dynamic one without elements.
Variant newArray(const std::vector<long> &upperBounds, bool fixed)
{
    Variant nv;
    nv.vt = VT_ARRAY | VT_VARIANT;
    nv.parray = nullptr;
    if (!fixed)
        return nv;
    std::vector<SAFEARRAYBOUND> bounds;
    std::size_t total = 1;
    for (long ub : upperBounds)
        bounds.push_back(upperBound(ub, total));
    SAFEARRAY *psa = SafeArrayCreate(VT_VARIANT, UINT(bounds.size()), bounds.data());
    if (!psa)
        raise(vbeOutOfMemory);
    psa->fFeatures |= FADF_FIXEDSIZE;
    nv.parray = psa;
    return nv;
}

SAFEARRAY *arrayOf(const VARIANT &v)
{
    const VARIANT &d = direct(v);
    if (!(d.vt & VT_ARRAY))
        return nullptr;
    return (d.vt & VT_BYREF) ? (d.pparray ? *d.pparray : nullptr) : d.parray;
}

// The value of an element at p of a safe array of element type vt.
Variant elementValue(VARTYPE vt, const void *p, UINT size)
{
    switch (vt) {
    case VT_VARIANT:
        return plainValue(*static_cast<const VARIANT *>(p));
    case VT_BSTR: {
        BSTR s = *static_cast<const BSTR *>(p);
        return Variant(std::u16string_view(s ? s : u"", SysStringLen(s)));
    }
    case VT_DISPATCH:
        return Variant(*static_cast<IDispatch *const *>(p));
    case VT_UNKNOWN:
        return Variant(*static_cast<IUnknown *const *>(p));
    default: {
        Variant r;
        r.vt = vt;
        std::memcpy(&r.llVal, p, std::min<UINT>(size, 16));
        return r;
    }
    }
}

ScriptError dispatchError(HRESULT hr, EXCEPINFO &ei, const std::u16string &name)
{
    ScriptError e;
    if (hr == DISP_E_EXCEPTION) {
        if (ei.pfnDeferredFillIn)
            ei.pfnDeferredFillIn(&ei);
        const HRESULT code = ei.scode ? ei.scode : (ei.wCode ? HRESULT(0x80040000 + ei.wCode) : E_FAIL);
        if ((unsigned(code) & 0xFFFF0000u) == 0x800A0000u)
            e.number = long(unsigned(code) & 0xFFFF);
        else
            e.number = long(code);
        e.hresult = code;
        if (ei.bstrDescription)
            e.description.assign(ei.bstrDescription, SysStringLen(ei.bstrDescription));
        if (e.description.empty())
            e.description = errorText(e.number);
        if (ei.bstrSource)
            e.source.assign(ei.bstrSource, SysStringLen(ei.bstrSource));
    } else {
        long n;
        switch (hr) {
        case DISP_E_MEMBERNOTFOUND:
        case DISP_E_UNKNOWNNAME: n = vbeNoMember; break;
        case DISP_E_BADPARAMCOUNT:
        case DISP_E_PARAMNOTOPTIONAL: n = vbeWrongArgs; break;
        case DISP_E_TYPEMISMATCH: n = vbeTypeMismatch; break;
        case DISP_E_OVERFLOW: n = vbeOverflow; break;
        case DISP_E_BADINDEX: n = vbeSubscript; break;
        case E_OUTOFMEMORY: n = vbeOutOfMemory; break;
        case E_INVALIDARG: n = vbeInvalidCall; break;
        default: n = long(hr); break;
        }
        e.number = n;
        e.hresult = n == long(hr) ? hr : 0;
        e.description = errorText(n);
        if (n == vbeNoMember && !name.empty())
            e.description += u": '" + name + u"'";
    }
    com::clearExcepInfo(ei);
    return e;
}

} // namespace

Interpreter::Interpreter()
{
    m_frames.reserve(kMaxCallDepth + 8);
}

Interpreter::~Interpreter()
{
    detachObjects();
}

void Interpreter::addNamedItem(const std::u16string &name, bool globalMembers)
{
    NamedItem it;
    it.name = foldName(name);
    it.spelled = name;
    it.globalMembers = globalMembers;
    m_items.push_back(std::move(it));
}

Interpreter::NamedItem &Interpreter::item(int index)
{
    NamedItem &it = m_items[std::size_t(index)];
    if (!it.fetched) {
        it.fetched = true;
        if (m_host.namedItem)
            it.object = m_host.namedItem(it.spelled);
    }
    return it;
}

void Interpreter::reset()
{
    m_frames.clear();
    m_frame = nullptr;
    m_with.clear();
    m_dynamicLocals = false;
    // What the globals held goes first, with its Class_Terminate, while the
    // script's procedures and items still stand; then every object left
    // (held by another or from outside) is cut off.
    for (Variant &g : m_globals)
        g.clear();
    detachObjects();
    m_globals.clear();
    m_globalIndex.clear();
    m_constants.clear();
    m_procedures.clear();
    m_programs.clear();
    m_items.clear();
    m_classes.clear();
    m_err = {};
    m_steps = 0;
}

// The variable a Dim or Const of the running code declares: a local of the
// procedure, one that Execute declared in it, or a global.
VARIANT &Interpreter::declared(const std::u16string &name)
{
    if (m_frame->proc) {
        auto it = m_frame->proc->slots.find(name);
        if (it != m_frame->proc->slots.end())
            return m_frame->slots[it->second].get();
        if (VARIANT *d = dynamicLocal(name))
            return *d;
    }
    return newGlobal(name);
}

// The variable of a Local or Global binding. A variable that Execute declared
// in the running procedure's call hides a global of its name, as a Dim in the
// procedure would; the binding, made once for every call, cannot know it.
[[gnu::hot]] VARIANT &Interpreter::boundVariable(const Expr &e)
{
    if (e.binding == Binding::Local)
        return m_frame->slots[e.index].get();
    if (m_dynamicLocals)
        if (VARIANT *d = dynamicLocal(e.name))
            return *d;
    return m_globals[std::size_t(e.index)];
}

VARIANT *Interpreter::dynamicLocal(const std::u16string &name)
{
    if (!m_frame->locals || !*m_frame->locals)
        return nullptr;
    auto it = (*m_frame->locals)->find(name);
    return it == (*m_frame->locals)->end() ? nullptr : &it->second;
}

// A variable that Execute declared in the running call, where the name is
// bound to something outside the procedure (a global, a procedure, a
// constant, a name of the host): the call's variable hides it, as a Dim in
// the procedure would.
VARIANT *Interpreter::declaredHiding(const Expr &e)
{
    if (!m_frame->proc || e.binding == Binding::Local || e.binding == Binding::Member ||
        e.binding == Binding::Err)
        return nullptr;
    return dynamicLocal(e.name);
}

void Interpreter::detachObjects()
{
    std::vector<ComPtr<ScriptObject>> all;
    all.reserve(m_objects.size());
    for (ScriptObject *o : m_objects)
        all.emplace_back(o);
    m_objects.clear();
    for (auto &o : all)
        o->detach();
    for (auto &o : all)
        o->dropValues();
}

Program &Interpreter::addProgram(std::unique_ptr<Program> program)
{
    for (const auto &c : program->classes)
        if (m_classes.count(c->name))
            raise(vbeNameRedefined);
    for (const std::u16string &n : program->globalNames)
        if (!m_globalIndex.count(n))
            newGlobal(n);
    for (const std::u16string &n : program->implicitNames) {
        // An implicit variable never hides what the host or the script defines.
        if (m_globalIndex.count(n) || m_procedures.count(n))
            continue;
        Expr probe;
        probe.kind = ExprKind::Access;
        probe.name = n;
        probe.spelled = n;
        bind(probe);
        if (probe.binding == Binding::Unbound)
            newGlobal(n);
    }
    for (const auto &p : program->procedures)
        m_procedures[p->name] = p.get();
    for (const auto &c : program->classes)
        m_classes[c->name] = c.get();
    m_programs.push_back(std::move(program));
    return *m_programs.back();
}

VARIANT &Interpreter::newGlobal(const std::u16string &name)
{
    auto it = m_globalIndex.find(name);
    if (it != m_globalIndex.end())
        return m_globals[std::size_t(it->second)];
    m_globalIndex.emplace(name, int(m_globals.size()));
    m_globals.emplace_back();
    return m_globals.back();
}

int Interpreter::globalIndex(const std::u16string &folded) const
{
    auto it = m_globalIndex.find(folded);
    return it == m_globalIndex.end() ? -1 : it->second;
}

const Procedure *Interpreter::procedure(const std::u16string &folded) const
{
    auto it = m_procedures.find(folded);
    return it == m_procedures.end() ? nullptr : it->second;
}

void Interpreter::run(const Program &program)
{
    if (m_frames.empty()) {
        m_noBreaks = false;
        m_resume = ScriptResumeAction::Continue;
        m_steps = 0;
    }
    FrameGuard g(m_frames, m_frame, m_stackLimit,
                 Frame{nullptr, &program, nullptr, 0, false, nullptr, m_with.size()});
    execBlock(program.global);
}

Variant Interpreter::evaluate(const Program &program)
{
    if (m_frames.empty())
        m_steps = 0;
    if (m_interrupted.load())
        throw VbsInterrupt{};
    FrameGuard g(m_frames, m_frame, m_stackLimit, Frame{nullptr, &program, nullptr, 0, false});
    try {
        return plainValue(eval(*program.expression));
    } catch (VbsException &e) {
        if (e.error.line < 0) {
            e.error.line = program.expression->line;
            e.error.program = &program;
        }
        throw;
    }
}

std::vector<Interpreter::Slot> Interpreter::slotsFor(const Procedure &proc, std::size_t argCount)
{
    if (argCount != proc.params.size())
        raise(vbeWrongArgs, proc.spelled);
    if (m_frames.size() >= std::size_t(kMaxCallDepth))
        raise(vbeOutOfStack);
    return std::vector<Slot>(proc.slotNames.size());
}

Variant Interpreter::runProcedure(const Procedure &proc, std::vector<Slot> &slots, ClassInstance *me)
{
    // Me stays alive while its procedure runs, whatever the procedure releases.
    ComPtr<IDispatch> hold(me);
    std::unique_ptr<DynamicLocals> locals;
    FrameGuard g(
        m_frames, m_frame, m_stackLimit,
        Frame{&proc, proc.program, slots.data(), proc.line, false, me, m_with.size(), &locals});
    execBlock(proc.body);
    return std::move(slots[0].value);
}

// Arguments a caller outside the script hands over: a VT_BYREF variant is a
// reference for a ByRef parameter, a missing one stays Empty.
void Interpreter::bindArgs(const Procedure &proc, std::vector<VARIANT *> &args, std::vector<Slot> &slots)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        VARIANT *a = args[i];
        if (!proc.params[i].byVal && a->vt == (VT_BYREF | VT_VARIANT) && a->pvarVal)
            slots[i + 1].ref = a->pvarVal;
        else if (!(a->vt == VT_ERROR && a->scode == DISP_E_PARAMNOTFOUND))
            slots[i + 1].value = plainValue(*a);
    }
}

Variant Interpreter::callProcedure(const Procedure &proc, std::vector<VARIANT *> &args)
{
    const orlix::com::ReleaseBoundary boundary; // the caller may be freeing a graph
    std::vector<Slot> slots = slotsFor(proc, args.size());
    bindArgs(proc, args, slots);
    return runProcedure(proc, slots);
}

// ---- statements ----

// The functions every statement and expression of a loop passes through are
// marked hot, here and in the value rules: they are laid out together, so
// that the loop's speed does not hang on where the rest of the library's
// code happens to fall.
[[gnu::hot]] void Interpreter::statementHook(const Stmt &s)
{
    m_frame->line = s.line;
    if (m_interrupted.load(std::memory_order_relaxed))
        throw VbsInterrupt{};
    if (m_stepBudget && ++m_steps > m_stepBudget)
        throw VbsInterrupt{};
    // Text run by Execute has no lines of the script; Stop breaks by itself.
    if (m_debugClient && !m_inDebugger && !m_frame->program->dynamic && s.kind != StmtKind::Stop)
        debugStop(s.line + m_frame->program->firstLine);
}

[[gnu::hot]] Interpreter::Flow Interpreter::execBlock(const Block &b)
{
    // Every nesting of statements enters a block.
    if (stackExhausted(m_stackLimit))
        raise(vbeOutOfStack);
    for (const auto &s : b) {
        const Flow f = exec(*s);
        if (f != Flow::Normal)
            return f;
    }
    return Flow::Normal;
}

[[gnu::hot]] Interpreter::Flow Interpreter::exec(const Stmt &s)
{
    statementHook(s);
    Frame *frame = m_frame;
    try {
        switch (s.kind) {
        case StmtKind::Assign:
            if (s.value->op == Op::Concat && appendInPlace(*s.target, *s.value))
                return Flow::Normal;
            assign(*s.target, eval(*s.value), false);
            return Flow::Normal;
        case StmtKind::Set:
            assign(*s.target, eval(*s.value), true);
            return Flow::Normal;
        case StmtKind::Call:
            evalAccess(*s.target, Intent::Call);
            return Flow::Normal;
        case StmtKind::Dim:
            execDim(s);
            return Flow::Normal;
        case StmtKind::Const:
            for (const DimItem &item : s.items) {
                Variant v = plainValue(eval(*item.bounds[0]));
                if (frame->proc) {
                    static_cast<Variant &>(declared(item.name)) = std::move(v);
                } else {
                    static_cast<Variant &>(newGlobal(item.name)) = std::move(v);
                    m_constants.insert(item.name);
                }
            }
            return Flow::Normal;
        case StmtKind::ReDim:
            execReDim(s);
            return Flow::Normal;
        case StmtKind::Erase:
            execErase(s);
            return Flow::Normal;
        case StmtKind::If: {
            for (const auto &[cond, body] : s.branches)
                if (isTrue(eval(*cond)))
                    return execBlock(body);
            if (s.hasElse)
                return execBlock(s.body);
            return Flow::Normal;
        }
        case StmtKind::Select: {
            Flow f = Flow::Normal;
            execSelect(s, f);
            return f;
        }
        case StmtKind::For:
            return execFor(s);
        case StmtKind::ForEach:
            return execForEach(s);
        case StmtKind::Do:
        case StmtKind::While:
            return execDo(s);
        case StmtKind::ExitDo:
            return Flow::ExitDo;
        case StmtKind::ExitFor:
            return Flow::ExitFor;
        case StmtKind::ExitSub:
        case StmtKind::ExitFunction:
            return Flow::ExitProc;
        case StmtKind::OnErrorResume:
            frame->resumeNext = true;
            m_err = {};
            return Flow::Normal;
        case StmtKind::OnErrorGoto0:
            frame->resumeNext = false;
            m_err = {};
            return Flow::Normal;
        case StmtKind::Nop:
            return Flow::Normal;
        case StmtKind::With:
            return execWith(s);
        case StmtKind::Stop:
            if (m_debugClient && !m_inDebugger)
                debugStop(s.line + m_frame->program->firstLine, true);
            return Flow::Normal;
        }
    } catch (VbsException &e) {
        if (!frame->resumeNext) {
            if (e.error.line < 0) {
                e.error.line = m_frame->line;
                e.error.program = m_frame->program;
            }
            throw;
        }
        m_err.number = e.error.hresult && (unsigned(e.error.hresult) & 0xFFFF0000u) != 0x800A0000u
                           ? long(e.error.hresult)
                           : e.error.number;
        m_err.description = e.error.description;
        m_err.source = e.error.source.empty() ? u"VBScript runtime error" : e.error.source;
    } catch (const std::bad_alloc &) {
        if (!frame->resumeNext)
            raise(vbeOutOfMemory);
        m_err.number = vbeOutOfMemory;
        m_err.description = errorText(vbeOutOfMemory);
    }
    return Flow::Normal;
}

// Erase: a fixed array keeps its size with its elements emptied; a dynamic
// one is freed.
void Interpreter::execErase(const Stmt &s)
{
    VARIANT *v = variableRef(*s.items[0].target);
    if (!v || !isArray(*v) || (v->vt & VT_BYREF))
        raise(vbeTypeMismatch, s.items[0].target->spelled);
    SAFEARRAY *psa = arrayOf(*v);
    if (psa && psa->cLocks)
        raise(vbeArrayFixed);
    if (psa && (psa->fFeatures & FADF_FIXEDSIZE)) {
        // A fixed array keeps its size; its elements start again.
        VARTYPE vt = VT_EMPTY;
        SafeArrayGetVartype(psa, &vt);
        const UINT dims = SafeArrayGetDim(psa);
        std::vector<SAFEARRAYBOUND> b(psa->rgsabound, psa->rgsabound + dims);
        std::reverse(b.begin(), b.end()); // kept last dimension first
        SAFEARRAY *fresh = SafeArrayCreate(vt, dims, b.data());
        if (!fresh)
            raise(vbeOutOfMemory);
        fresh->fFeatures |= FADF_FIXEDSIZE;
        Variant nv;
        nv.vt = VARTYPE(VT_ARRAY | vt);
        nv.parray = fresh;
        static_cast<Variant &>(*v) = std::move(nv);
    } else if (psa) {
        // A dynamic array is freed: it has no elements until ReDim.
        Variant nv;
        nv.vt = v->vt;
        nv.parray = nullptr;
        static_cast<Variant &>(*v) = std::move(nv);
    }
}

void Interpreter::execDim(const Stmt &s)
{
    for (const DimItem &item : s.items) {
        VARIANT *v = &declared(item.name);
        if (!item.isArray || isArray(*v))
            continue;
        std::vector<long> bounds;
        for (const ExprPtr &b : item.bounds)
            bounds.push_back(toLong(b->value));
        static_cast<Variant &>(*v) = newArray(bounds, !item.bounds.empty());
    }
}


void Interpreter::execReDim(const Stmt &s)
{
    for (const DimItem &item : s.items) {
        VARIANT *v = variableRef(*item.target);
        if (!v) {
            if (m_frame->program->optionExplicit)
                raise(vbeUndefined, item.target->spelled);
            v = &newGlobal(item.name);
            item.target->binding = Binding::Unbound;
        }
        if (SAFEARRAY *cur = arrayOf(*v); cur && (cur->cLocks || (cur->fFeatures & FADF_FIXEDSIZE)))
            raise(vbeArrayFixed);
        std::vector<SAFEARRAYBOUND> bounds;
        std::size_t total = 1;
        for (const ExprPtr &b : item.bounds)
            bounds.push_back(upperBound(toLong(eval(*b)), total));
        SAFEARRAY *psa = SafeArrayCreate(VT_VARIANT, UINT(bounds.size()), bounds.data());
        if (!psa)
            raise(vbeOutOfMemory);
        Variant nv;
        nv.vt = VT_ARRAY | VT_VARIANT;
        nv.parray = psa;
        SAFEARRAY *old = arrayOf(*v);
        if (s.preserve && old) {
            VARTYPE ovt = VT_EMPTY;
            SafeArrayGetVartype(old, &ovt);
            const UINT dims = SafeArrayGetDim(old);
            if (dims != bounds.size())
                raise(vbeSubscript);
            // The array keeps its bounds last dimension first; oldCount(d)
            // is the length of dimension d counted from the left.
            const auto oldCount = [old, dims](UINT d) { return old->rgsabound[dims - 1 - d].cElements; };
            for (UINT d = 0; d + 1 < dims; ++d)
                if (oldCount(d) != bounds[d].cElements)
                    raise(vbeSubscript);
            // Elements of the old array that still fit, in memory order.
            std::vector<LONG> at(dims, 0);
            std::size_t count = 1;
            for (UINT d = 0; d < dims; ++d)
                count *= oldCount(d);
            const UINT esize = SafeArrayGetElemsize(old);
            for (std::size_t k = 0; k < count; ++k) {
                bool fits = true;
                std::vector<LONG> nat(dims);
                for (UINT d = 0; d < dims; ++d) {
                    nat[d] = at[d];
                    if (ULONG(at[d]) >= bounds[d].cElements)
                        fits = false;
                }
                if (fits) {
                    void *cell = nullptr;
                    SafeArrayPtrOfIndex(psa, nat.data(), &cell);
                    const void *src = static_cast<const char *>(old->pvData) + k * esize;
                    Variant val = elementValue(ovt, src, esize);
                    VariantClear(static_cast<VARIANT *>(cell));
                    val.detachTo(static_cast<VARIANT *>(cell));
                }
                for (UINT d = 0; d < dims; ++d) {
                    if (ULONG(++at[d]) < oldCount(d))
                        break;
                    at[d] = 0;
                }
            }
        }
        if (v->vt & VT_BYREF)
            raise(vbeTypeMismatch);
        static_cast<Variant &>(*v) = std::move(nv);
    }
}

void Interpreter::execSelect(const Stmt &s, Flow &flow)
{
    const Variant subject = plainValue(eval(*s.value));
    for (const CaseClause &c : s.cases) {
        bool match = c.tests.empty();
        for (const CaseClause::Test &t : c.tests) {
            if (match)
                break;
            const Variant lo = eval(*t.lo);
            if (t.hi) {
                const Variant hi = eval(*t.hi);
                const int a = compareValues(subject, lo), b = compareValues(subject, hi);
                match = a != 2 && b != 2 && a >= 0 && b <= 0;
            } else {
                const Op op = t.isOp == Op::None ? Op::Eq : t.isOp;
                const Variant r = binaryOp(op, subject, lo);
                match = r.vt == VT_BOOL && r.boolVal;
            }
        }
        if (match) {
            flow = execBlock(c.body);
            return;
        }
    }
}

[[gnu::hot]] Interpreter::Flow Interpreter::execFor(const Stmt &s)
{
    const Variant start = plainValue(eval(*s.value));
    const Variant limit = plainValue(eval(*s.limit));
    const Variant step = s.step ? plainValue(eval(*s.step)) : Variant(std::int16_t(1));
    auto smallInt = [](const VARIANT &v) { return v.vt == VT_I2 || v.vt == VT_I4 || v.vt == VT_UI1; };
    assign(*s.target, start, false);
    if (smallInt(start) && smallInt(limit) && smallInt(step)) {
        const long lim = toLong(limit), st = toLong(step);
        const bool useLong = start.vt == VT_I4 || limit.vt == VT_I4 || step.vt == VT_I4;
        while (true) {
            VARIANT *var = variableRef(*s.target);
            const long cur = var ? toLong(*var) : toLong(eval(*s.target));
            if (st >= 0 ? cur > lim : cur < lim)
                return Flow::Normal;
            Flow result;
            if (!continueLoop(execBlock(s.body), Flow::ExitFor, result))
                return result;
            var = variableRef(*s.target);
            const long now = var ? toLong(*var) : toLong(eval(*s.target));
            const long long nextv = (long long)now + st;
            Variant nv;
            if (!useLong && nextv >= -32768 && nextv <= 32767)
                nv = Variant(std::int16_t(nextv));
            else if (nextv >= INT32_MIN && nextv <= INT32_MAX)
                nv = Variant(std::int32_t(nextv));
            else
                nv = Variant(double(nextv));
            if (var && !(var->vt & VT_BYREF))
                static_cast<Variant &>(*var) = std::move(nv);
            else
                assign(*s.target, std::move(nv), false);
        }
    }
    const double lim = toDouble(limit), st = toDouble(step);
    while (true) {
        const double cur = toDouble(eval(*s.target));
        if (st >= 0 ? cur > lim : cur < lim)
            return Flow::Normal;
        Flow result;
        if (!continueLoop(execBlock(s.body), Flow::ExitFor, result))
            return result;
        assign(*s.target, binaryOp(Op::Add, eval(*s.target), step), false);
    }
}

Interpreter::Flow Interpreter::execForEach(const Stmt &s)
{
    const Variant group = plainValue(eval(*s.value));
    if (!isArray(group)) {
        // A collection hands out its enumerator as _NewEnum.
        if (!isObject(group) || !group.punkVal)
            raise(vbeNotCollection);
        ComPtr<IEnumVARIANT> items;
        {
            ComPtr<IDispatch> d = orlix::com::queryInterface<IDispatch>(group.punkVal);
            Variant en;
            EXCEPINFO ei{};
            DISPPARAMS none{nullptr, nullptr, 0, 0};
            if (d && SUCCEEDED(d->Invoke(DISPID_NEWENUM, GUID{}, kLocale,
                                         DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &en, &ei,
                                         nullptr)) &&
                isObject(en) && en.punkVal)
                items = orlix::com::queryInterface<IEnumVARIANT>(en.punkVal);
            com::clearExcepInfo(ei);
        }
        if (!items)
            raise(vbeNotCollection);
        while (true) {
            Variant item;
            ULONG fetched = 0;
            if (items->Next(1, item.put(), &fetched) != S_OK || fetched != 1)
                return Flow::Normal;
            const bool object = isObject(item);
            assign(*s.target, plainValue(item), object);
            Flow result;
            if (!continueLoop(execBlock(s.body), Flow::ExitFor, result))
                return result;
        }
    }
    SAFEARRAY *psa = arrayOf(group);
    if (!psa)
        return Flow::Normal; // a dynamic array without elements
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(psa, &vt);
    const UINT dims = SafeArrayGetDim(psa);
    std::size_t count = 1;
    for (UINT d = 0; d < dims; ++d)
        count *= psa->rgsabound[d].cElements;
    const UINT esize = SafeArrayGetElemsize(psa);
    for (std::size_t k = 0; k < count; ++k) {
        assign(*s.target, elementValue(vt, static_cast<const char *>(psa->pvData) + k * esize, esize),
               isObject(elementValue(vt, static_cast<const char *>(psa->pvData) + k * esize, esize)));
        Flow result;
        if (!continueLoop(execBlock(s.body), Flow::ExitFor, result))
            return result;
    }
    return Flow::Normal;
}

// After a loop's body: whether the loop goes on; when not, result is what
// the loop statement gives. Every step checks for an interrupt.
bool Interpreter::continueLoop(Flow body, Flow exitKind, Flow &result)
{
    if (body == exitKind) {
        result = Flow::Normal;
        return false;
    }
    if (body != Flow::Normal) {
        result = body;
        return false;
    }
    if (m_interrupted.load(std::memory_order_relaxed))
        throw VbsInterrupt{};
    if (m_stepBudget && ++m_steps > m_stepBudget)
        throw VbsInterrupt{};
    return true;
}

Interpreter::Flow Interpreter::execDo(const Stmt &s)
{
    const bool isWhile = s.kind == StmtKind::While;
    auto holds = [&] {
        const bool t = isTrue(eval(*s.value));
        return s.until ? !t : t;
    };
    while (true) {
        if (s.value && !s.condAtEnd && !holds())
            return Flow::Normal;
        Flow result;
        if (!continueLoop(execBlock(s.body), isWhile ? Flow::Never : Flow::ExitDo, result))
            return result;
        if (s.value && s.condAtEnd && !holds())
            return Flow::Normal;
    }
}

// ---- expressions ----

void Interpreter::bind(const Expr &e)
{
    if (e.binding != Binding::Unbound)
        return;
    if (e.name == u"err") {
        e.binding = Binding::Err;
        return;
    }
    if (m_frame && m_frame->proc) {
        const Procedure &proc = *m_frame->proc;
        auto it = proc.slots.find(e.name);
        // The function's own name with arguments calls it again.
        if (it != proc.slots.end() && !(it->second == 0 && e.hasArgList)) {
            e.binding = Binding::Local;
            e.index = it->second;
            return;
        }
        // In a class's procedure its members come before the script's names.
        if (proc.cls && m_frame->me) {
            auto m = proc.cls->index.find(e.name);
            if (m != proc.cls->index.end()) {
                e.binding = Binding::Member;
                e.index = m->second;
                return;
            }
        }
    }
    if (const int g = globalIndex(e.name); g >= 0) {
        e.binding = Binding::Global;
        e.index = g;
        return;
    }
    if (const Procedure *p = procedure(e.name)) {
        e.binding = Binding::Procedure;
        e.target = p;
        return;
    }
    static const std::u16string_view intrinsics[] = {u"eval", u"execute", u"executeglobal", u"getref"};
    for (std::size_t i = 0; i < std::size(intrinsics); ++i) {
        if (e.name == intrinsics[i]) {
            e.binding = Binding::Intrinsic;
            e.index = int(i);
            return;
        }
    }
    if (const int b = builtinFunction(e.name); b >= 0) {
        e.binding = Binding::Builtin;
        e.index = b;
        return;
    }
    Variant c;
    if (builtinConstant(e.name, c)) {
        e.binding = Binding::Constant;
        return;
    }
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].name == e.name) {
            e.binding = Binding::NamedItem;
            e.index = int(i);
            return;
        }
    }
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (!m_items[i].globalMembers)
            continue;
        NamedItem &it = item(int(i));
        if (!it.object)
            continue;
        LPOLESTR names[1] = {const_cast<LPOLESTR>(e.spelled.c_str())};
        DISPID id = DISPID_UNKNOWN;
        if (SUCCEEDED(it.object->GetIDsOfNames(GUID{}, names, 1, kLocale, &id))) {
            e.binding = Binding::GlobalMember;
            e.index = int(i);
            e.dispid = id;
            return;
        }
    }
}

[[gnu::always_inline]] inline VARIANT *Interpreter::namedStorage(const Expr &e)
{
    bind(e);
    if (VARIANT *d = hidingLocal(e))
        return d;
    if (e.binding == Binding::Local || e.binding == Binding::Global)
        return &boundVariable(e);
    return fieldOf(e);
}

VARIANT *Interpreter::variableRef(const Expr &e)
{
    if (e.kind != ExprKind::Access || e.a || e.hasArgList || e.name.empty())
        return nullptr;
    return namedStorage(e);
}

VARIANT *Interpreter::fieldOf(const Expr &e)
{
    if (e.binding != Binding::Member || !m_frame->me)
        return nullptr;
    ClassInstance &me = *m_frame->me;
    const int f = me.cls.members[std::size_t(e.index)].field;
    if (f < 0 || std::size_t(f) >= me.fields.size())
        return nullptr;
    return &me.fields[std::size_t(f)];
}

namespace {

// Whether op joins texts (& always, + where both are texts).
bool joins(Op op)
{
    return op == Op::Concat || op == Op::Add;
}

} // namespace

[[gnu::hot]] Variant Interpreter::eval(const Expr &e)
{
    switch (e.kind) {
    case ExprKind::Constant:
        return e.value;
    case ExprKind::Unary:
        if (stackExhausted(m_stackLimit))
            raise(vbeOutOfStack);
        return unaryOp(e.op, eval(*e.a));
    case ExprKind::Binary: {
        if (stackExhausted(m_stackLimit))
            raise(vbeOutOfStack);
        if (joins(e.op))
            return joinKept(e);
        const Variant a = eval(*e.a);
        const Variant b = eval(*e.b);
        return binaryOp(e.op, a, b);
    }
    case ExprKind::Operators:
        return evalOperators(e);
    case ExprKind::Access:
        return evalAccess(e, Intent::Value);
    case ExprKind::Me:
    case ExprKind::New:
    case ExprKind::With:
        return evalObject(e);
    }
    raise(vbeSyntax);
}

namespace {

// A variable's long string, or null.
const VARIANT *longText(const VARIANT *v)
{
    constexpr UINT kLong = 1 << 16; // bytes
    if (!v)
        return nullptr;
    const VARIANT &d = direct(*v);
    return d.vt == VT_BSTR && SysStringByteLen(d.bstrVal) >= kLong ? &d : nullptr;
}

} // namespace

// A join (& or + of texts) of long strings in variables reads them where
// they are kept, not copies of them, so that a join past the longest text is
// refused with no more memory than its operands: the left one where the
// right one runs no code, the right one as joinWith says.
Variant Interpreter::joinKept(const Expr &e)
{
    if (const VARIANT *left = longText(variableRef(*e.a)); left && runsNoCode(*e.b))
        return joinWith(e.op, *left, *e.b);
    return joinWith(e.op, eval(*e.a), *e.b);
}

// left joined with the value of right, read where it is kept when it is a
// long string in a variable, unless left is an object: its value, taken as
// the two are joined, may change the right one, which is then read as a copy
// as the general way reads it.
Variant Interpreter::joinWith(Op op, const VARIANT &left, const Expr &right)
{
    if (!isObject(left))
        if (const VARIANT *kept = longText(variableRef(right)))
            return binaryOp(op, left, *kept);
    return binaryOp(op, left, eval(right));
}

// A long chain of operators (a + b - c ..., whose first operand is the
// chain before it; the parser marks its nodes far enough down) by a loop:
// its length is bound by memory, not by the stack. The same order as eval's:
// each operand after the value before it.
Variant Interpreter::evalOperators(const Expr &e)
{
    std::vector<const Expr *> chain;
    chain.reserve(std::size_t(e.depth));
    const Expr *first = &e;
    for (; isOperator(*first); first = first->a.get())
        chain.push_back(first);
    // Joins read long strings in variables where they are kept, as a join
    // of two operands does: the first step both of its operands, every later
    // one its right one (the left one is the value so far).
    auto it = chain.rbegin();
    Variant value = joins((*it)->op) ? joinKept(**it++) : eval(*first);
    for (; it != chain.rend(); ++it) {
        const Expr &step = **it;
        if (joins(step.op)) {
            value = joinWith(step.op, value, *step.b);
        } else {
            const Variant b = eval(*step.b);
            value = binaryOp(step.op, value, b);
        }
    }
    return value;
}

// ---- appends in place ----

namespace {

std::atomic<bool> g_appendInPlace{true};
constexpr long kInternalError = 51;

// Whether an array holds an object anywhere a built-in function reading
// its elements would take a default value (a call) from; an array inside it
// counts as one.
bool holdsObjects(const VARIANT &array)
{
    SAFEARRAY *psa = arrayOf(array);
    if (!psa)
        return false;
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(psa, &vt);
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN)
        return true;
    if (vt != VT_VARIANT || !psa->pvData)
        return false;
    std::size_t count = 1;
    for (UINT d = 0; d < psa->cDims; ++d)
        count *= psa->rgsabound[d].cElements;
    const auto *element = static_cast<const VARIANT *>(psa->pvData);
    for (std::size_t i = 0; i < count; ++i)
        if (isObject(element[i]) || isArray(element[i]))
            return true;
    return false;
}

} // namespace

void setAppendInPlace(bool on)
{
    g_appendInPlace.store(on);
}

// The element of an array in a variable that e names by steady indexes
// (ones that run no code and give the same every time, evaluated here
// once more): a pointer into a variant array, or (typed) its value in
// scratch. Null for anything else, an index out of range too: the general
// way reports it.
VARIANT *Interpreter::steadyElement(const Expr &e, Variant &scratch, bool &typed)
{
    VARIANT *base = e.a ? nullptr : namedStorage(e);
    if (!base || !isArray(*base))
        return nullptr;
    for (const ExprPtr &index : e.args)
        if (!index || !runsNoCode(*index, true))
            return nullptr;
    try {
        std::vector<LONG> at;
        VARIANT *cell = elementRef(*base, e.args, scratch, typed, at);
        return typed ? &scratch : cell;
    } catch (const VbsException &) {
        return nullptr;
    }
}

// Whether evaluating e runs no code, neither the script's nor the host's,
// and so changes no variable: literals, constants, operators and built-in
// functions over variables and elements that hold no object (an object's
// value is its default member, a call). An array that a built-in function
// other than LBound and UBound is handed holds no object either, as Join
// and Filter read its elements' values. An index (of an element an append
// reads before its parts run) takes no element and no function, so that
// evaluating it again gives the same.
bool Interpreter::runsNoCode(const Expr &e, bool index)
{
    // Near the stack's end the general way raises the language's error.
    if (stackExhausted(m_stackLimit))
        return false;
    switch (e.kind) {
    case ExprKind::Constant:
        return true;
    case ExprKind::Unary:
        return runsNoCode(*e.a, index);
    case ExprKind::Binary:
    case ExprKind::Operators: {
        // Along the chain of first operands by a loop, as eval goes.
        const Expr *first = &e;
        for (; isOperator(*first); first = first->a.get())
            if (!runsNoCode(*first->b, index))
                return false;
        return runsNoCode(*first, index);
    }
    case ExprKind::Access:
        break;
    default:
        return false;
    }
    if (e.a || e.name.empty() || (index && e.hasArgList))
        return false;
    Variant scratch;
    if (namedStorage(e)) {
        const VARIANT *v = storedValue(e, scratch);
        return v && !isObject(*v);
    }
    if (e.binding == Binding::Constant)
        return !e.hasArgList;
    static const std::u16string_view reachOut[] = {u"msgbox", u"inputbox", u"createobject",
                                                   u"getobject", u"loadpicture"};
    if (index || e.binding != Binding::Builtin ||
        std::find(std::begin(reachOut), std::end(reachOut), e.name) != std::end(reachOut))
        return false;
    const bool readsElements = e.name != u"lbound" && e.name != u"ubound";
    for (const ExprPtr &arg : e.args) {
        if (!arg)
            continue;
        if (!runsNoCode(*arg))
            return false;
        if (const VARIANT *v = readsElements ? storedValue(*arg, scratch) : nullptr;
            v && holdsObjects(*v))
            return false;
    }
    return true;
}

// The value a variable or a variable's element that e names holds, without
// running anything; null for anything else.
const VARIANT *Interpreter::storedValue(const Expr &e, Variant &scratch)
{
    if (e.kind != ExprKind::Access || e.a || e.name.empty())
        return nullptr;
    if (e.hasArgList) {
        bool typed = false;
        return steadyElement(e, scratch, typed);
    }
    const VARIANT *v = namedStorage(e);
    return v ? &direct(*v) : nullptr;
}

// The variant an append may grow in place: a variable (not a constant), an
// element of a variant array under steady indexes, or a public variable of
// one of the script's objects (o.v, Me.v). What keeps it in place while the
// parts are evaluated goes into keep. Null: the general way.
VARIANT *Interpreter::appendStorage(const Expr &e, AppendKeep &keep)
{
    if (e.kind != ExprKind::Access || e.name.empty())
        return nullptr;
    VARIANT *v = nullptr;
    if (e.a) {
        if (e.hasArgList)
            return nullptr;
        ClassInstance *inst = nullptr;
        if (e.a->kind == ExprKind::Me) {
            inst = m_frame->me;
        } else if (const VARIANT *o = storedValue(*e.a, keep.scratch);
                   o && !e.a->hasArgList && o->vt == VT_DISPATCH && o->pdispVal) {
            inst = dynamic_cast<ClassInstance *>(ownObject(o->pdispVal));
        }
        if (!inst)
            return nullptr;
        const auto it = inst->cls.index.find(e.name);
        if (it == inst->cls.index.end())
            return nullptr;
        const ClassMember &m = inst->cls.members[std::size_t(it->second)];
        if (m.field < 0 || !m.fieldPublic || std::size_t(m.field) >= inst->fields.size())
            return nullptr;
        keep.object = ComPtr<IDispatch>(inst);
        v = &inst->fields[std::size_t(m.field)];
    } else if (e.hasArgList) {
        bool typed = false;
        v = steadyElement(e, keep.scratch, typed);
        if (!v || typed)
            return nullptr;
        // Held until the statement ends: a change of the array's size is error 10.
        SAFEARRAY *psa = arrayOf(*namedStorage(e));
        if (FAILED(SafeArrayLock(psa)))
            return nullptr;
        keep.locks.arrays.push_back(psa);
    } else {
        v = namedStorage(e);
        if (v && e.binding == Binding::Global && v == &m_globals[std::size_t(e.index)] &&
            m_constants.count(e.name))
            return nullptr;
    }
    return v ? &const_cast<VARIANT &>(direct(*v)) : nullptr;
}

// `s = s & a & b`: the texts of a and b appended to the string s holds, in
// place, so that a string built by appends costs amortised constant time
// per append instead of a copy of the whole. It is taken only where it gives
// what the general way gives: s names a variable, an element or an object's
// variable and holds a string, and no part runs any code, so that s keeps
// the text the general way reads first while the parts are evaluated, once
// each, in their order. False when the general way must be taken, before
// anything was evaluated.
bool Interpreter::appendInPlace(const Expr &target, const Expr &value)
{
    if (!g_appendInPlace.load(std::memory_order_relaxed))
        return false;
    std::vector<const Expr *> parts;
    const Expr *left = &value;
    for (; isOperator(*left) && left->op == Op::Concat; left = left->a.get())
        parts.push_back(left->b.get());
    if (left->kind != ExprKind::Access || left->name != target.name)
        return false;
    std::optional<AppendKeep> keep, keepLeft;
    VARIANT *s = appendStorage(target, keep.emplace());
    if (!s || s != appendStorage(*left, keepLeft.emplace()) || s->vt != VT_BSTR || !s->bstrVal)
        return false;
    for (const Expr *part : parts)
        if (!runsNoCode(*part))
            return false;
    const BSTR text = s->bstrVal;
    const std::size_t length = SysStringByteLen(text);
    // The parts that are strings before they are evaluated (literals, kept
    // in variables or elements) count before any is added.
    std::size_t kept = 0;
    for (const Expr *part : parts) {
        Variant scratch;
        const VARIANT *v = part->kind == ExprKind::Constant ? &part->value : storedValue(*part, scratch);
        if (v && v->vt == VT_BSTR)
            kept += SysStringByteLen(v->bstrVal);
    }
    checkTextLength((length + kept) / 2);
    std::string added;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        // A string in a variable or element is read where it is kept.
        Variant scratch;
        if (const VARIANT *kept = storedValue(**it, scratch); kept && kept->vt == VT_BSTR) {
            const std::size_t bytes = SysStringByteLen(kept->bstrVal);
            checkTextLength((length + added.size() + bytes) / 2);
            added.append(reinterpret_cast<const char *>(kept->bstrVal), bytes);
            continue;
        }
        Variant part = eval(**it);
        if (isObject(part) || isArray(part)) {
            // The general way from here, with nothing held: the join so
            // far, with this part (which reports the array) and those after it.
            std::string joined(reinterpret_cast<const char *>(text), length);
            Variant sum = fromBytes(joined.append(added));
            keep.reset();
            keepLeft.reset();
            sum = binaryOp(Op::Concat, sum, part);
            while (++it != parts.rend())
                sum = binaryOp(Op::Concat, sum, eval(**it));
            assign(target, std::move(sum), false);
            return true;
        }
        std::string converted;
        std::string_view bytes;
        if (part.vt == VT_BSTR)
            bytes = {reinterpret_cast<const char *>(part.bstrVal), SysStringByteLen(part.bstrVal)};
        else if (part.vt != VT_NULL)
            bytes = converted = bytesOf(part);
        checkTextLength((length + added.size() + bytes.size()) / 2);
        added.append(bytes);
    }
    if (s->vt != VT_BSTR || s->bstrVal != text) // what the parts cannot do
        raise(kInternalError);
    if (!com::appendToString(s->bstrVal, added.data(), added.size()))
        raise(vbeOutOfMemory);
    return true;
}

// Me, New and a With block's object: apart from eval, whose loop stays small.
Variant Interpreter::evalObject(const Expr &e)
{
    switch (e.kind) {
    case ExprKind::Me:
        if (!m_frame->me)
            raise(vbeInvalidMe);
        return Variant(static_cast<IDispatch *>(m_frame->me));
    case ExprKind::New:
        return newObject(e);
    default: {
        const std::size_t at = m_frame->withBase + std::size_t(e.index);
        if (at >= m_with.size())
            raise(vbeObjectRequired);
        return m_with[at];
    }
    }
}

Variant Interpreter::index(VARIANT &array, const std::vector<ExprPtr> &args)
{
    Variant scratch;
    bool typed = false;
    std::vector<LONG> at;
    VARIANT *cell = elementRef(array, args, scratch, typed, at);
    if (!typed)
        return plainValue(*cell);
    return scratch;
}

// The element args name: a pointer into a variant array, or (typed) its
// value in scratch with its indexes in at.
VARIANT *Interpreter::elementRef(VARIANT &array, const std::vector<ExprPtr> &args, Variant &scratch,
                                 bool &typed, std::vector<LONG> &at)
{
    SAFEARRAY *psa = arrayOf(array);
    if (!psa)
        raise(isArray(array) ? vbeSubscript : vbeTypeMismatch);
    const UINT dims = SafeArrayGetDim(psa);
    if (args.size() != dims)
        raise(vbeSubscript);
    at.resize(dims);
    for (UINT d = 0; d < dims; ++d) {
        if (!args[d])
            raise(vbeSubscript);
        at[d] = toLong(eval(*args[d]));
    }
    return cellAt(array, at, scratch, typed);
}

VARIANT *Interpreter::cellAt(VARIANT &array, std::vector<LONG> &at, Variant &scratch, bool &typed)
{
    SAFEARRAY *psa = arrayOf(array); // the indexes may have run code
    if (!psa || SafeArrayGetDim(psa) != at.size())
        raise(vbeSubscript);
    void *p = nullptr;
    if (FAILED(SafeArrayPtrOfIndex(psa, at.data(), &p)))
        raise(vbeSubscript);
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(psa, &vt);
    if (vt == VT_VARIANT) {
        typed = false;
        return static_cast<VARIANT *>(p);
    }
    typed = true;
    scratch = elementValue(vt, p, SafeArrayGetElemsize(psa));
    return nullptr;
}

Interpreter::ArrayLocks::~ArrayLocks()
{
    for (SAFEARRAY *psa : arrays)
        SafeArrayUnlock(psa);
}

// A ByRef parameter receives a reference to a variable or to an element of
// a variable's array; the array stays locked (error 10 for ReDim and Erase)
// while the call runs. Anything else is passed as a value.
void Interpreter::bindArgs(const Procedure &proc, const std::vector<ExprPtr> &args,
                           std::vector<Slot> &slots, ArrayLocks &locks)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!args[i])
            raise(vbeWrongArgs, proc.spelled);
        const Expr &a = *args[i];
        if (!proc.params[i].byVal) {
            if (VARIANT *r = variableRef(a)) {
                slots[i + 1].ref = r;
                continue;
            }
            if (a.kind == ExprKind::Access && !a.a && a.hasArgList && !a.args.empty()) {
                bind(a);
                VARIANT *var = a.binding == Binding::Local || a.binding == Binding::Global
                                   ? &boundVariable(a)
                                   : fieldOf(a);
                if (var && isArray(*var)) {
                    Variant scratch;
                    bool typed = false;
                    std::vector<LONG> at;
                    VARIANT &arr = (var->vt == (VT_BYREF | VT_VARIANT) && var->pvarVal) ? *var->pvarVal
                                                                                      : *var;
                    VARIANT *cell = elementRef(arr, a.args, scratch, typed, at);
                    SAFEARRAY *psa = arrayOf(*var);
                    if (FAILED(SafeArrayLock(psa)))
                        raise(vbeArrayFixed);
                    locks.arrays.push_back(psa);
                    if (!typed) {
                        slots[i + 1].ref = cell;
                        continue;
                    }
                    slots[i + 1].value = std::move(scratch);
                    locks.typed.push_back({psa, std::move(at), i + 1});
                    continue;
                }
            }
        }
        slots[i + 1].value = plainValue(eval(a));
    }
}

Variant Interpreter::callUser(const Procedure &proc, const std::vector<ExprPtr> &args)
{
    std::vector<Slot> slots = slotsFor(proc, args.size());
    ArrayLocks locks;
    bindArgs(proc, args, slots, locks);
    return runWithArguments(proc, slots, locks, nullptr);
}

// Runs a procedure whose arguments bindArgs bound; what it left in the
// parameters of typed elements goes back into the elements, after an error
// too (as a reference would have kept it).
Variant Interpreter::runWithArguments(const Procedure &proc, std::vector<Slot> &slots,
                                      ArrayLocks &locks, ClassInstance *me)
{
    if (locks.typed.empty())
        return runProcedure(proc, slots, me);
    Variant result;
    try {
        result = runProcedure(proc, slots, me);
    } catch (...) {
        for (TypedElement &e : locks.typed) {
            try {
                storeElement(e.array, e.at, std::move(slots[e.slot].value));
            } catch (const VbsException &) {
                // the error that ended the call is the one reported
            }
        }
        throw;
    }
    for (TypedElement &e : locks.typed)
        storeElement(e.array, e.at, std::move(slots[e.slot].value));
    return result;
}

Variant Interpreter::callDispatch(IDispatch *obj, const Expr *member, DISPID id, WORD flags,
                                  const std::vector<ExprPtr> &args, const VARIANT *putValue)
{
    if (!obj)
        raise(vbeObjectNotSet);
    if (ScriptObject *own = ownObject(obj))
        return callOwn(*own, member, id, flags, args, putValue);
    if (member && !member->name.empty()) {
        LPOLESTR names[1] = {const_cast<LPOLESTR>(member->spelled.c_str())};
        if (FAILED(obj->GetIDsOfNames(GUID{}, names, 1, kLocale, &id)))
            raise(vbeNoMember, member->spelled);
    }
    const std::size_t n = args.size() + (putValue ? 1 : 0);
    std::vector<Variant> argv(n);
    // Arguments in reverse order; a put's value first.
    std::size_t k = 0;
    if (putValue)
        argv[k++] = Variant(*putValue);
    for (std::size_t i = args.size(); i-- > 0;) {
        Variant &slot = argv[k++];
        if (!args[i]) {
            slot = Variant::missing();
        } else if (VARIANT *r = variableRef(*args[i]); r && !isArray(*r)) {
            slot.vt = VT_BYREF | VT_VARIANT;
            slot.pvarVal = r;
        } else {
            slot = plainValue(eval(*args[i]));
        }
    }
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS dp{argv.data(), putValue ? &named : nullptr, UINT(n), putValue ? 1u : 0u};
    Variant result;
    EXCEPINFO ei{};
    UINT argErr = 0;
    ComPtr<IDispatch> hold(obj);
    HRESULT hr = obj->Invoke(id, GUID{}, kLocale, flags, &dp, putValue ? nullptr : &result, &ei,
                             &argErr);
    if (hr == DISP_E_MEMBERNOTFOUND && (flags & DISPATCH_PROPERTYPUTREF)) {
        ei = EXCEPINFO{};
        hr = obj->Invoke(id, GUID{}, kLocale, DISPATCH_PROPERTYPUT, &dp, nullptr, &ei, &argErr);
    }
    if (m_interrupted.load(std::memory_order_relaxed))
        throw VbsInterrupt{};
    if (FAILED(hr)) {
        VbsException ex;
        ex.error = dispatchError(hr, ei, member ? member->spelled : std::u16string());
        throw ex;
    }
    com::clearExcepInfo(ei);
    if (result.vt & VT_BYREF)
        return plainValue(result);
    return result;
}

Variant Interpreter::errMember(const Expr &e, Intent)
{
    const std::u16string &m = e.name;
    if (m == u"number")
        return Variant(std::int32_t(m_err.number));
    if (m == u"description")
        return Variant(m_err.description);
    if (m == u"source")
        return Variant(m_err.source);
    if (m == u"helpfile")
        return Variant(std::u16string_view());
    if (m == u"helpcontext")
        return Variant(std::int32_t(0));
    if (m == u"clear") {
        m_err = {};
        return {};
    }
    if (m == u"raise") {
        if (e.args.empty() || !e.args[0])
            raise(vbeWrongArgs, u"Raise");
        const long n = toLong(eval(*e.args[0]));
        if (n == 0)
            raise(vbeInvalidCall);
        VbsException ex;
        ex.error.number = n;
        if (n < 0 || n > 0xFFFF)
            ex.error.hresult = n;
        if (e.args.size() > 1 && e.args[1])
            ex.error.source = toText(eval(*e.args[1]));
        if (e.args.size() > 2 && e.args[2])
            ex.error.description = toText(eval(*e.args[2]));
        else
            ex.error.description = errorText(n);
        throw ex;
    }
    raise(vbeNoMember, e.spelled);
}

[[gnu::hot]] Variant Interpreter::evalAccess(const Expr &e, Intent intent)
{
    // Arguments and objects nest expressions; a plain name does not.
    if ((e.a || e.hasArgList) && stackExhausted(m_stackLimit))
        raise(vbeOutOfStack);
    const WORD getFlags = intent == Intent::Call ? DISPATCH_METHOD
                                                 : WORD(DISPATCH_METHOD | DISPATCH_PROPERTYGET);
    if (e.a) {
        // object.member(args), or result(args) when the name is empty
        if (e.a->kind == ExprKind::Access && !e.a->a && !e.a->hasArgList) {
            bind(*e.a);
            if (e.a->binding == Binding::Err)
                return errMember(e, intent);
        }
        if (e.depth > kShortChain && e.a->kind == ExprKind::Access && e.a->a)
            return evalMembers(e, intent);
        return memberOf(e, eval(*e.a), intent);
    }

    bind(e);
    if (VARIANT *d = hidingLocal(e))
        return e.hasArgList ? readVariable(*d, e.args, e.spelled, getFlags) : Variant(direct(*d));
    switch (e.binding) {
    case Binding::Local:
    case Binding::Global: {
        VARIANT &v = boundVariable(e);
        if (!e.hasArgList)
            return Variant(direct(v));
        return readVariable(v, e.args, e.spelled, getFlags);
    }
    case Binding::Member:
        if (VARIANT *f = fieldOf(e))
            return e.hasArgList ? readVariable(*f, e.args, e.spelled, getFlags) : Variant(*f);
        return callMember(*m_frame->me, e.index, getFlags, e.args, nullptr, true);
    case Binding::Intrinsic:
        return callIntrinsic(e);
    case Binding::Procedure:
        return callUser(*static_cast<const Procedure *>(e.target), e.args);
    case Binding::Builtin: {
        std::vector<Variant> args;
        args.reserve(e.args.size());
        for (const ExprPtr &a : e.args) {
            if (!a)
                args.push_back(Variant::missing());
            else if (Variant v = eval(*a); v.vt & VT_BYREF)
                args.push_back(plainValue(v));
            else
                args.push_back(std::move(v));
        }
        return callBuiltinFunction(e.index, args, m_host);
    }
    case Binding::Constant: {
        Variant c;
        builtinConstant(e.name, c);
        if (!e.args.empty())
            raise(vbeTypeMismatch, e.spelled);
        return c;
    }
    case Binding::NamedItem: {
        NamedItem &it = item(e.index);
        if (!it.object)
            raise(vbeObjectRequired, e.spelled);
        if (e.hasArgList && !e.args.empty())
            return callDispatch(it.object.get(), nullptr, DISPID_VALUE, getFlags, e.args, nullptr);
        return Variant(static_cast<IDispatch *>(it.object.get()));
    }
    case Binding::GlobalMember:
        return callDispatch(item(e.index).object.get(), nullptr, DISPID(e.dispid), getFlags, e.args,
                            nullptr);
    case Binding::Err:
        if (e.hasArgList && !e.args.empty())
            raise(vbeTypeMismatch, e.spelled);
        return Variant(std::int32_t(m_err.number));
    case Binding::Unbound:
        break;
    }
    if (VARIANT *d = dynamicLocal(e.name))
        return e.hasArgList ? readVariable(*d, e.args, e.spelled, getFlags) : Variant(*d);
    if (m_frame->program->optionExplicit)
        raise(vbeUndefined, e.spelled);
    if (e.hasArgList || intent == Intent::Call)
        raise(vbeTypeMismatch, e.spelled);
    if (!m_frame->proc) {
        newGlobal(e.name);
        e.binding = Binding::Unbound; // binds to the new global next time
    }
    return {};
}

// The member e names (or the element or default member of a result, when
// its name is empty) of obj, the value of e's object.
Variant Interpreter::memberOf(const Expr &e, const Variant &obj, Intent intent)
{
    const WORD getFlags = intent == Intent::Call ? DISPATCH_METHOD
                                                 : WORD(DISPATCH_METHOD | DISPATCH_PROPERTYGET);
    if (e.name.empty()) {
        if (isArray(obj)) {
            Variant copy = obj;
            return index(copy, e.args);
        }
        if (obj.vt != VT_DISPATCH)
            raise(vbeTypeMismatch);
        return callDispatch(obj.pdispVal, nullptr, DISPID_VALUE, getFlags, e.args, nullptr);
    }
    if (obj.vt != VT_DISPATCH) {
        if (obj.vt == VT_UNKNOWN && obj.punkVal) {
            auto d = orlix::com::queryInterface<IDispatch>(obj.punkVal);
            if (d)
                return callDispatch(d.get(), &e, 0, getFlags, e.args, nullptr);
        }
        raise(vbeObjectRequired, e.a->spelled);
    }
    return callDispatch(obj.pdispVal, &e, 0, getFlags, e.args, nullptr);
}

// A long chain of members (a.b.c ..., f(1)(2) ...) by a loop, innermost
// first: its length is bound by memory, not by the stack.
Variant Interpreter::evalMembers(const Expr &e, Intent intent)
{
    std::vector<const Expr *> chain;
    chain.reserve(std::size_t(e.depth));
    const Expr *inner = &e;
    for (; inner->a && inner->a->kind == ExprKind::Access && inner->a->a; inner = inner->a.get())
        chain.push_back(inner);
    // inner's object is a name or another kind of expression: no chain.
    Variant obj = evalAccess(*inner, Intent::Value);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (stackExhausted(m_stackLimit))
            raise(vbeOutOfStack);
        obj = memberOf(**it, obj, *it == &e ? intent : Intent::Value);
    }
    return obj;
}

// name(args) of a variable: an element of its array, or its object's default member.
Variant Interpreter::readVariable(VARIANT &v, const std::vector<ExprPtr> &args,
                                  const std::u16string &spelled, WORD getFlags)
{
    if (isArray(v))
        return index(v, args);
    const VARIANT &d = direct(v);
    if (d.vt == VT_DISPATCH)
        return callDispatch(d.pdispVal, nullptr, DISPID_VALUE, getFlags, args, nullptr);
    if (args.empty())
        return Variant(d);
    raise(vbeTypeMismatch, spelled);
}

void Interpreter::writeVariable(VARIANT &v, const std::vector<ExprPtr> &args,
                                const std::u16string &spelled, Variant value)
{
    VARIANT &d = (v.vt == (VT_BYREF | VT_VARIANT)) ? *v.pvarVal : v;
    if (args.empty()) {
        if (d.vt & VT_BYREF)
            raise(vbeTypeMismatch, spelled);
        // An array whose element a running call holds by reference stays.
        if ((d.vt & VT_ARRAY) && d.parray && d.parray->cLocks)
            raise(vbeArrayFixed);
        static_cast<Variant &>(d) = std::move(value);
        return;
    }
    if (isArray(d)) {
        Variant scratch;
        bool typed = false;
        std::vector<LONG> at;
        VARIANT *cell = elementRef(d, args, scratch, typed, at);
        if (!typed) {
            static_cast<Variant &>(*cell) = std::move(value);
            return;
        }
        storeElement(arrayOf(d), at, std::move(value));
        return;
    }
    if (d.vt == VT_DISPATCH) {
        callDispatch(d.pdispVal, nullptr, DISPID_VALUE, DISPATCH_PROPERTYPUT, args, &value);
        return;
    }
    raise(vbeTypeMismatch, spelled);
}

// An element of a typed array (one the host made) takes the array's type.
void Interpreter::storeElement(SAFEARRAY *psa, std::vector<LONG> &at, Variant value)
{
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(psa, &vt);
    Variant conv = (vt == VT_I2 || vt == VT_I4 || vt == VT_R4 || vt == VT_R8 || vt == VT_UI1 ||
                    vt == VT_BOOL || vt == VT_BSTR)
                       ? convert(value, vt)
                       : Variant();
    if (conv.vt == VT_EMPTY && FAILED(VariantChangeType(&conv, &value, 0, vt)))
        raise(vbeTypeMismatch);
    void *pv = (vt == VT_BSTR) ? static_cast<void *>(conv.bstrVal)
               : (vt == VT_DISPATCH || vt == VT_UNKNOWN) ? static_cast<void *>(conv.punkVal)
                                                         : static_cast<void *>(&conv.llVal);
    if (FAILED(SafeArrayPutElement(psa, at.data(), pv)))
        raise(vbeSubscript);
}

[[gnu::hot]] void Interpreter::assign(const Expr &target, Variant value, bool isSet)
{
    if (isSet) {
        if (!isObject(value))
            raise(vbeObjectRequired);
    } else if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) {
        value = defaultValue(value);
    }
    if (target.kind != ExprKind::Access)
        raise(vbeIllegalAssign);
    if (target.a) {
        if (target.a->kind == ExprKind::Access && !target.a->a && !target.a->hasArgList) {
            bind(*target.a);
            if (target.a->binding == Binding::Err) {
                if (target.name == u"number")
                    m_err.number = toLong(value);
                else if (target.name == u"description")
                    m_err.description = toText(value);
                else if (target.name == u"source")
                    m_err.source = toText(value);
                else
                    raise(vbeNoMember, target.spelled);
                return;
            }
        }
        const Variant obj = eval(*target.a);
        if (target.name.empty()) {
            raise(vbeIllegalAssign);
        }
        if (obj.vt != VT_DISPATCH)
            raise(vbeObjectRequired, target.a->spelled);
        callDispatch(obj.pdispVal, &target, 0,
                     isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, target.args, &value);
        return;
    }
    bind(target);
    if (VARIANT *d = hidingLocal(target)) {
        writeVariable(*d, target.args, target.spelled, std::move(value));
        return;
    }
    switch (target.binding) {
    case Binding::Local:
    case Binding::Global: {
        VARIANT &v = boundVariable(target);
        if (target.binding == Binding::Global && !m_constants.empty() &&
            &v == &m_globals[std::size_t(target.index)] && m_constants.count(target.name))
            raise(vbeIllegalAssign, target.spelled);
        // The common case in a loop, without the checks of references and arrays.
        if (target.args.empty() && !(v.vt & (VT_BYREF | VT_ARRAY))) {
            static_cast<Variant &>(v) = std::move(value);
            return;
        }
        writeVariable(v, target.args, target.spelled, std::move(value));
        return;
    }
    case Binding::Member:
        if (VARIANT *f = fieldOf(target)) {
            writeVariable(*f, target.args, target.spelled, std::move(value));
            return;
        }
        callMember(*m_frame->me, target.index, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT,
                   target.args, &value, true);
        return;
    case Binding::GlobalMember:
        callDispatch(item(target.index).object.get(), nullptr, DISPID(target.dispid),
                     isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, target.args, &value);
        return;
    case Binding::Unbound:
        if (VARIANT *d = dynamicLocal(target.name)) {
            writeVariable(*d, target.args, target.spelled, std::move(value));
            return;
        }
        if (m_frame->program->optionExplicit)
            raise(vbeUndefined, target.spelled);
        newGlobal(target.name);
        target.binding = Binding::Unbound;
        assign(target, std::move(value), false);
        return;
    default:
        raise(vbeIllegalAssign, target.spelled);
    }
}

// ---- With, classes and their objects ----

Interpreter::Flow Interpreter::execWith(const Stmt &s)
{
    Variant obj = plainValue(eval(*s.value));
    if (!isObject(obj))
        raise(vbeObjectRequired);
    struct Scope
    {
        Scope(std::vector<Variant> &with, Variant v) : m_with(with) { m_with.push_back(std::move(v)); }
        ~Scope() { m_with.pop_back(); }
        std::vector<Variant> &m_with;
    } scope(m_with, std::move(obj));
    return execBlock(s.body);
}

Variant Interpreter::newObject(const Expr &e)
{
    auto it = m_classes.find(e.name);
    if (it == m_classes.end()) {
        Variant v = createBuiltinObject(e.name);
        if (v.vt == VT_EMPTY)
            raise(vbeClassNotDefined, e.spelled);
        return v;
    }
    const ClassDecl &cls = *it->second;
    auto obj = ComPtr<ClassInstance>::adopt(new ClassInstance(this, cls));
    for (const ClassMember &m : cls.members)
        if (m.field >= 0 && m.fieldIsArray)
            obj->fields[std::size_t(m.field)] = newArray(m.fieldBounds, !m.fieldBounds.empty());
    if (cls.initialize) {
        std::vector<Slot> slots = slotsFor(*cls.initialize, 0);
        runProcedure(*cls.initialize, slots, obj.get());
    }
    obj->initialized = true;
    return Variant(static_cast<IDispatch *>(obj.get()));
}

void Interpreter::terminate(ClassInstance &obj)
{
    // Class_Terminate runs wherever the last reference goes: its errors end
    // it quietly, and the Err object stays as it was. What it lets go of is
    // freed before its next statement, even when the release that ended the
    // object frees the rest of a graph after it.
    const orlix::com::ReleaseBoundary boundary;
    const ErrState saved = m_err;
    try {
        std::vector<Slot> slots = slotsFor(*obj.cls.terminate, 0);
        runProcedure(*obj.cls.terminate, slots, &obj);
    } catch (const VbsException &) {
    } catch (const VbsInterrupt &) {
    } catch (const std::bad_alloc &) {
    }
    m_err = saved;
}

ScriptObject *Interpreter::ownObject(IDispatch *obj) const
{
    ScriptObject *own = nullptr;
    if (FAILED(obj->QueryInterface(ScriptObject::iid, reinterpret_cast<void **>(&own))) || !own)
        return nullptr;
    own->Release(); // the caller holds the object
    return own->interpreter() == this ? own : nullptr;
}

// A call on one of this interpreter's objects runs here directly, so that
// its errors keep their lines and ByRef arguments their references.
Variant Interpreter::callOwn(ScriptObject &obj, const Expr *member, DISPID id, WORD flags,
                             const std::vector<ExprPtr> &args, const VARIANT *putValue)
{
    if (auto *ref = dynamic_cast<ProcedureRef *>(&obj)) {
        if ((member && !member->name.empty()) || id != DISPID_VALUE)
            raise(vbeNoMember, member ? member->spelled : std::u16string());
        ComPtr<IDispatch> hold(ref);
        if (putValue)
            raise(vbeIllegalAssign);
        return callUser(ref->proc, args);
    }
    auto &inst = static_cast<ClassInstance &>(obj);
    int index = -1;
    if (member && !member->name.empty()) {
        auto it = inst.cls.index.find(member->name);
        if (it != inst.cls.index.end())
            index = it->second;
    } else if (id == DISPID_VALUE) {
        index = inst.cls.defaultMember;
    }
    if (index < 0 || !isPublicMember(inst.cls.members[std::size_t(index)]))
        raise(vbeNoMember, member ? member->spelled : std::u16string());
    return callMember(inst, index, flags, args, putValue, false);
}

const Procedure *Interpreter::memberProcedure(const ClassInstance &obj, int member, WORD flags,
                                              bool privateOk, VARIANT *&field)
{
    const ClassMember &m = obj.cls.members[std::size_t(member)];
    field = nullptr;
    if (m.field >= 0) {
        if (!privateOk && !m.fieldPublic)
            raise(vbeNoMember, m.spelled);
        field = const_cast<VARIANT *>(static_cast<const VARIANT *>(&obj.fields[std::size_t(m.field)]));
        return nullptr;
    }
    const Procedure *p = nullptr;
    if (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))
        p = m.method ? m.method : m.get;
    else if (flags & DISPATCH_PROPERTYPUTREF)
        p = m.set ? m.set : m.let;
    else if (flags & DISPATCH_PROPERTYPUT)
        p = m.let;
    if (!p) {
        // A method takes no value; a property without Let or Get is one-way.
        if (m.method && (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)))
            raise(vbeIllegalAssign, m.spelled);
        raise(vbeNoMember, m.spelled);
    }
    if (!privateOk && !p->isPublic)
        raise(vbeNoMember, m.spelled);
    return p;
}

Variant Interpreter::callMember(ClassInstance &obj, int member, WORD flags,
                                const std::vector<ExprPtr> &args, const VARIANT *putValue,
                                bool privateOk)
{
    ComPtr<IDispatch> hold(&obj);
    VARIANT *field = nullptr;
    const Procedure *p = memberProcedure(obj, member, flags, privateOk, field);
    if (field) {
        const std::u16string &name = obj.cls.members[std::size_t(member)].spelled;
        if (putValue) {
            writeVariable(*field, args, name, Variant(*putValue));
            return {};
        }
        return args.empty() ? Variant(*field)
                            : readVariable(*field, args, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
    }
    std::vector<Slot> slots = slotsFor(*p, args.size() + (putValue ? 1 : 0));
    ArrayLocks locks;
    bindArgs(*p, args, slots, locks);
    if (putValue) // the value comes last, after the other arguments
        slots[args.size() + 1].value = plainValue(*putValue);
    return runWithArguments(*p, slots, locks, &obj);
}

// ---- Eval, Execute, ExecuteGlobal, GetRef ----

namespace {

// A parse error of a text the script hands over, raised where the script stands.
[[noreturn]] void raiseParseError(const ScriptError &error)
{
    VbsException ex;
    ex.error.number = error.number;
    ex.error.description = error.description;
    throw ex;
}

} // namespace

Variant Interpreter::callIntrinsic(const Expr &e)
{
    if (e.args.size() != 1 || !e.args[0])
        raise(vbeWrongArgs, e.spelled);
    const std::u16string text = toText(eval(*e.args[0]));
    switch (e.index) {
    case 0: { // Eval: the text is an expression of the current scope
        ParseResult pr = parseProgram(text, true, m_frame->me != nullptr);
        if (pr.error)
            raiseParseError(*pr.error);
        return plainValue(eval(*pr.program->expression));
    }
    case 1:
    case 2:
        executeText(text, e.index == 2);
        return {};
    default: {
        const Procedure *p = procedure(foldName(text));
        if (!p)
            raise(vbeInvalidCall);
        auto ref = ComPtr<ProcedureRef>::adopt(new ProcedureRef(this, *p));
        return Variant(static_cast<IDispatch *>(ref.get()));
    }
    }
}

// Execute runs the statements in the current scope (the procedure's locals,
// Me's members, then the globals), ExecuteGlobal in the global scope. The
// procedures and classes a text declares stay known.
void Interpreter::executeText(const std::u16string &text, bool global)
{
    ParseResult pr = parseProgram(text, false, !global && m_frame->me);
    if (pr.error)
        raiseParseError(*pr.error);
    pr.program->dynamic = true;
    pr.program->firstLine = m_frame->program->firstLine;
    const bool keep = !pr.program->procedures.empty() || !pr.program->classes.empty();
    std::unique_ptr<Program> owned;
    const Program *prog;
    if (keep) {
        prog = &addProgram(std::move(pr.program));
    } else {
        owned = std::move(pr.program);
        prog = owned.get();
        const Procedure *proc = global ? nullptr : m_frame->proc;
        const auto declare = [&](const std::u16string &n, bool implicit) {
            if (!proc) {
                if (!implicit)
                    newGlobal(n);
                return;
            }
            // In a procedure a new name is a variable of this call.
            if (proc->slots.count(n) || (proc->cls && proc->cls->index.count(n)) ||
                (implicit && globalIndex(n) >= 0) || !m_frame->locals)
                return;
            if (!*m_frame->locals)
                *m_frame->locals = std::make_unique<DynamicLocals>();
            m_dynamicLocals = true;
            (*m_frame->locals)->try_emplace(n);
        };
        for (const std::u16string &n : owned->globalNames)
            declare(n, false);
        for (const std::u16string &n : owned->implicitNames)
            declare(n, true);
    }
    Frame f{nullptr, prog, nullptr, m_frame->line, false, nullptr, m_with.size()};
    if (!global) {
        f.proc = m_frame->proc;
        f.slots = m_frame->slots;
        f.me = m_frame->me;
        f.locals = m_frame->locals;
    }
    try {
        FrameGuard g(m_frames, m_frame, m_stackLimit, f);
        execBlock(prog->global);
    } catch (VbsException &e) {
        // Reported at the Execute statement: the text's lines are no lines of the script.
        if (e.error.program == prog) {
            e.error.line = -1;
            e.error.program = nullptr;
        }
        throw;
    }
}

HRESULT Interpreter::invokeObject(ScriptObject &obj, DISPID id, WORD flags, DISPPARAMS *params,
                                  VARIANT *result, EXCEPINFO *excep)
{
    const orlix::com::ReleaseBoundary boundary; // the caller may be freeing a graph
    if (result)
        VariantInit(result);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (!params)
        params = &none;
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (params->cNamedArgs &&
        !(put && params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT))
        return DISP_E_NONAMEDARGS;
    if (put && params->cArgs == 0)
        return DISP_E_BADPARAMCOUNT;
    // Arguments in script order; a put's value (the first in rgvarg) apart.
    std::vector<VARIANT *> args;
    for (UINT i = params->cArgs; i-- > (put ? 1u : 0u);)
        args.push_back(&params->rgvarg[i]);
    const VARIANT *putValue = put ? &params->rgvarg[0] : nullptr;
    try {
        Variant r;
        if (auto *ref = dynamic_cast<ProcedureRef *>(&obj)) {
            if (id != DISPID_VALUE || put)
                return DISP_E_MEMBERNOTFOUND;
            if (args.size() != ref->proc.params.size())
                return DISP_E_BADPARAMCOUNT;
            r = callProcedure(ref->proc, args);
        } else {
            auto &inst = static_cast<ClassInstance &>(obj);
            const int member = id == DISPID_VALUE ? inst.cls.defaultMember : int(id) - 1;
            if (member < 0 || std::size_t(member) >= inst.cls.members.size() ||
                !isPublicMember(inst.cls.members[std::size_t(member)]))
                return DISP_E_MEMBERNOTFOUND;
            VARIANT *field = nullptr;
            const Procedure *p = memberProcedure(inst, member, flags, false, field);
            if (field && args.empty()) {
                if (put)
                    static_cast<Variant &>(*field) = plainValue(*putValue);
                else
                    r = plainValue(*field);
            } else if (field) {
                // An element of an array variable.
                if (!isArray(*field))
                    return DISP_E_BADPARAMCOUNT;
                std::vector<LONG> at;
                for (VARIANT *a : args)
                    at.push_back(toLong(*a));
                Variant scratch;
                bool typed = false;
                VARIANT *cell = cellAt(*field, at, scratch, typed);
                if (put && typed)
                    storeElement(arrayOf(*field), at, plainValue(*putValue));
                else if (put)
                    static_cast<Variant &>(*cell) = plainValue(*putValue);
                else
                    r = typed ? std::move(scratch) : plainValue(*cell);
            } else {
                std::vector<Slot> slots = slotsFor(*p, args.size() + (put ? 1 : 0));
                bindArgs(*p, args, slots);
                if (put)
                    slots[args.size() + 1].value = plainValue(*putValue);
                r = runProcedure(*p, slots, &inst);
            }
        }
        if (result)
            r.detachTo(result);
        return S_OK;
    } catch (const VbsException &e) {
        // Called from outside any run (a handler called back later): the
        // site hears of the error as of any other.
        if (m_frames.empty() && m_host.reportError)
            m_host.reportError(e.error);
        if (excep) {
            *excep = EXCEPINFO{};
            excep->scode =
                e.error.hresult ? HRESULT(e.error.hresult) : HRESULT(errorHResult(e.error.number));
            excep->bstrDescription =
                SysAllocStringLen(e.error.description.data(), UINT(e.error.description.size()));
            const std::u16string source =
                e.error.source.empty() ? std::u16string(u"VBScript runtime error") : e.error.source;
            excep->bstrSource = SysAllocStringLen(source.data(), UINT(source.size()));
        }
        return DISP_E_EXCEPTION;
    } catch (const VbsInterrupt &) {
        return E_ABORT;
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    } catch (const std::exception &) {
        return E_UNEXPECTED;
    }
}

// ---- debugger ----

void Interpreter::setDebugClient(IScriptDebugClient *client)
{
    m_debugClient = client;
}

void Interpreter::setBreakpoints(const std::vector<ULONG> &lines)
{
    std::lock_guard lock(m_breakMutex);
    m_breakpoints = lines;
    std::sort(m_breakpoints.begin(), m_breakpoints.end());
    m_haveBreakpoints.store(!m_breakpoints.empty());
}

void Interpreter::debugStop(int line, bool stopStatement)
{
    bool stop = false;
    ScriptBreakReason reason = ScriptBreakReason::Step;
    if (stopStatement && !m_noBreaks) {
        stop = true;
        reason = ScriptBreakReason::DebuggerStatement;
    } else if (m_breakRequested.exchange(false)) {
        stop = true;
        reason = ScriptBreakReason::Interrupt;
    } else if (m_resume == ScriptResumeAction::StepInto) {
        stop = true;
    } else if (m_resume == ScriptResumeAction::StepOver && m_frames.size() <= m_stepDepth) {
        stop = true;
    } else if (m_resume == ScriptResumeAction::StepOut && m_frames.size() < m_stepDepth) {
        stop = true;
    }
    if (!stop && !m_noBreaks && m_haveBreakpoints.load(std::memory_order_relaxed)) {
        std::lock_guard lock(m_breakMutex);
        if (std::binary_search(m_breakpoints.begin(), m_breakpoints.end(), ULONG(line))) {
            stop = true;
            reason = ScriptBreakReason::Breakpoint;
        }
    }
    if (!stop)
        return;
    m_inDebugger = true;
    const ScriptResumeAction action = m_debugClient->OnBreak(reason, ULONG(line));
    m_inDebugger = false;
    m_resume = action;
    m_stepDepth = m_frames.size();
    if (action == ScriptResumeAction::ContinueNoBreaks)
        m_noBreaks = true;
    if (action == ScriptResumeAction::Abort)
        throw VbsInterrupt{};
}

std::vector<ScriptStackFrame> Interpreter::callStack() const
{
    std::vector<ScriptStackFrame> out;
    for (std::size_t i = m_frames.size(); i-- > 0;) {
        const Frame &f = m_frames[i];
        ScriptStackFrame sf;
        // A class's procedures by their class: "Counter.Add".
        if (f.proc && f.proc->cls)
            sf.procedure = f.proc->cls->spelled + u"." + f.proc->spelled;
        else if (f.proc)
            sf.procedure = f.proc->spelled;
        sf.line = ULONG(f.line + (f.program ? f.program->firstLine : 0));
        out.push_back(std::move(sf));
    }
    return out;
}

Variant Interpreter::evaluateIn(ULONG frame, const std::u16string &expression)
{
    const ThreadStackLimit stack(m_stackLimit);
    if (frame >= m_frames.size())
        raise(vbeInvalidCall);
    ParseResult pr = parseProgram(expression, true, m_frames[m_frames.size() - 1 - frame].me != nullptr);
    if (pr.error) {
        VbsException ex;
        ex.error = *pr.error;
        throw ex;
    }
    Frame *saved = m_frame;
    const bool wasIn = m_inDebugger;
    m_frame = &m_frames[m_frames.size() - 1 - frame];
    m_inDebugger = true;
    try {
        Variant v = plainValue(eval(*pr.program->expression));
        m_frame = saved;
        m_inDebugger = wasIn;
        return v;
    } catch (...) {
        m_frame = saved;
        m_inDebugger = wasIn;
        throw;
    }
}

void Interpreter::assignIn(ULONG frame, const std::u16string &fullName,
                           const std::u16string &valueExpression)
{
    const ThreadStackLimit stack(m_stackLimit);
    if (frame >= m_frames.size())
        raise(vbeInvalidCall);
    ParseResult pr = parseProgram(fullName + u" = " + valueExpression, false,
                                  m_frames[m_frames.size() - 1 - frame].me != nullptr);
    if (pr.error) {
        VbsException ex;
        ex.error = *pr.error;
        throw ex;
    }
    if (pr.program->global.size() != 1 || pr.program->global[0]->kind != StmtKind::Assign)
        raise(vbeIllegalAssign);
    const Stmt &s = *pr.program->global[0];
    Frame *saved = m_frame;
    const bool wasIn = m_inDebugger;
    m_frame = &m_frames[m_frames.size() - 1 - frame];
    m_inDebugger = true;
    try {
        // Only names that exist: the debugger creates no variables.
        if (!s.target->a) {
            bind(*s.target);
            if (s.target->binding != Binding::Local && s.target->binding != Binding::Global &&
                !fieldOf(*s.target))
                raise(vbeUndefined, s.target->spelled);
        }
        assign(*s.target, eval(*s.value), false);
    } catch (...) {
        m_frame = saved;
        m_inDebugger = wasIn;
        throw;
    }
    m_frame = saved;
    m_inDebugger = wasIn;
}

std::vector<ScriptVariable> Interpreter::variablesIn(ULONG frame, const std::u16string &parent)
{
    std::vector<ScriptVariable> out;
    if (frame >= m_frames.size())
        return out;
    auto describe = [](ScriptVariable &sv, const VARIANT &v) {
        sv.typeName = typeName(v);
        sv.hasChildren = isArray(v);
        if (isArray(v) || isObject(v))
            return;
        if (direct(v).vt == VT_NULL)
            sv.value = u"Null";
        else if (direct(v).vt == VT_EMPTY)
            sv.value = u"Empty";
        else if (direct(v).vt == VT_BSTR)
            sv.value = u"\"" + toText(v) + u"\"";
        else
            sv.value = toText(v);
    };
    if (parent.empty()) {
        const Frame &f = m_frames[m_frames.size() - 1 - frame];
        if (f.proc) {
            for (std::size_t i = 0; i < f.proc->slotNames.size(); ++i) {
                if (i == 0 && !f.proc->isFunction)
                    continue;
                ScriptVariable sv;
                sv.name = sv.fullName = f.proc->slotNames[i];
                describe(sv, f.slots[i].get());
                out.push_back(std::move(sv));
            }
            // A class's procedure also shows the variables of its object.
            if (f.me) {
                for (const ClassMember &m : f.me->cls.members) {
                    if (m.field < 0 || std::size_t(m.field) >= f.me->fields.size())
                        continue;
                    ScriptVariable sv;
                    sv.name = sv.fullName = m.spelled;
                    describe(sv, f.me->fields[std::size_t(m.field)]);
                    out.push_back(std::move(sv));
                }
            }
        } else {
            std::vector<std::pair<std::u16string, int>> names(m_globalIndex.begin(),
                                                               m_globalIndex.end());
            std::sort(names.begin(), names.end());
            for (const auto &[name, idx] : names) {
                ScriptVariable sv;
                sv.name = sv.fullName = name;
                describe(sv, m_globals[std::size_t(idx)]);
                out.push_back(std::move(sv));
            }
        }
        return out;
    }
    Variant v;
    try {
        v = evaluateIn(frame, parent);
    } catch (const VbsException &) {
        return out;
    }
    SAFEARRAY *psa = arrayOf(v);
    if (!psa || SafeArrayGetDim(psa) != 1)
        return out;
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(psa, 1, &lo);
    SafeArrayGetUBound(psa, 1, &hi);
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(psa, &vt);
    const UINT esize = SafeArrayGetElemsize(psa);
    for (LONG i = lo; i <= hi && i - lo < 1000; ++i) {
        ScriptVariable sv;
        const std::string n = std::to_string(i);
        sv.name = u"(" + std::u16string(n.begin(), n.end()) + u")";
        sv.fullName = parent + sv.name;
        describe(sv, elementValue(vt, static_cast<const char *>(psa->pvData) + std::size_t(i - lo) * esize,
                                  esize));
        out.push_back(std::move(sv));
    }
    return out;
}

} // namespace orlix::vbscript

#pragma once
// The interpreter: runs parsed programs over the runtime's VARIANT. It owns
// the global variables and procedures of every text added to it, the named
// items and the Err object, and stops at statements for the debugger.

#include "platform/com/comptr.h"
#include "platform/vbscript/vbsast.h"
#include "platform/vbscript/vbserror.h"
#include "platform/script/activscp.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace orlix::vbscript {

class ScriptObject;
class ClassInstance;

// Deepest procedure nesting before "Out of stack space".
inline constexpr int kMaxCallDepth = 400;

// Whether `s = s & t` may append to the string s holds in place (the
// default) or always joins a copy, the general way; for the tests that run
// the same programs both ways.
void setAppendInPlace(bool on);

struct HostCallbacks
{
    // The object of a named item (null when the host gives none).
    std::function<orlix::com::ComPtr<IDispatch>(const std::u16string &name)> namedItem;
    std::function<long(const std::u16string &prompt, long buttons, const std::u16string &title)> msgBox;
    // Empty (and cancelled) on Cancel.
    std::function<std::u16string(const std::u16string &prompt, const std::u16string &title,
                                 const std::u16string &def)>
        inputBox;
    // An error of script code that a caller outside any run called (a
    // function reference or an object's member called back later).
    std::function<void(const ScriptError &error)> reportError;
};

class Interpreter
{
public:
    Interpreter();
    ~Interpreter();
    Interpreter(const Interpreter &) = delete;
    Interpreter &operator=(const Interpreter &) = delete;

    void setCallbacks(HostCallbacks callbacks) { m_host = std::move(callbacks); }
    void addNamedItem(const std::u16string &name, bool globalMembers);

    // Adds a parsed text: its procedures and declared globals become known
    // at once. Throws VbsException (Name redefined).
    Program &addProgram(std::unique_ptr<Program> program);
    // Runs a text's global code; throws VbsException or VbsInterrupt.
    void run(const Program &program);
    Variant evaluate(const Program &program);

    // Global names for the script's dispatch object.
    int globalIndex(const std::u16string &folded) const;
    const Procedure *procedure(const std::u16string &folded) const;
    Variant &global(int index) { return m_globals[std::size_t(index)]; }
    Variant callProcedure(const Procedure &proc, std::vector<VARIANT *> &args);

    // Any thread.
    void interrupt() { m_interrupted.store(true); }
    void clearInterrupt() { m_interrupted.store(false); }
    bool interrupted() const { return m_interrupted.load(); }
    // Bounds every run to so many statements (0: no bound); beyond it the run
    // ends as interrupted. For tests and fuzzing.
    void setStepBudget(unsigned long long steps) { m_stepBudget = steps; }

    // Forgets everything but the named items (a new run).
    void reset();

    // ---- the objects a script makes (vbsobject.h) ----
    void track(ScriptObject *obj) { m_objects.insert(obj); }
    void untrack(ScriptObject *obj) { m_objects.erase(obj); }
    HRESULT invokeObject(ScriptObject &obj, DISPID id, WORD flags, DISPPARAMS *params,
                         VARIANT *result, EXCEPINFO *excep);
    // Class_Terminate of an instance whose last reference went.
    void terminate(ClassInstance &obj);

    // ---- debugger ----
    void setDebugClient(IScriptDebugClient *client);
    void setBreakpoints(const std::vector<ULONG> &lines);
    void requestBreak() { m_breakRequested.store(true); }
    std::vector<ScriptStackFrame> callStack() const;
    // frame: 0 innermost. Throw VbsException on failure.
    Variant evaluateIn(ULONG frame, const std::u16string &expression);
    void assignIn(ULONG frame, const std::u16string &fullName, const std::u16string &valueExpression);
    std::vector<ScriptVariable> variablesIn(ULONG frame, const std::u16string &parent);

    struct Slot
    {
        Variant value;
        VARIANT *ref = nullptr; // a ByRef parameter
        VARIANT &get() { return ref ? *ref : value; }
    };
    // Variables that Execute declares in a procedure's scope, for that call.
    using DynamicLocals = std::unordered_map<std::u16string, Variant>;
    struct Frame
    {
        const Procedure *proc = nullptr;
        const Program *program = nullptr;
        Slot *slots = nullptr;
        int line = 0;
        bool resumeNext = false;
        ClassInstance *me = nullptr; // a class's procedure: the instance
        std::size_t withBase = 0;    // With objects of outer frames below this
        std::unique_ptr<DynamicLocals> *locals = nullptr; // a procedure's call: made on demand
    };

private:
    enum class Flow { Normal, ExitDo, ExitFor, ExitProc, Never };
    enum class Intent { Value, Call };
    struct ErrState
    {
        long number = 0;
        std::u16string description, source;
    };
    struct NamedItem
    {
        std::u16string name;
        std::u16string spelled;
        bool globalMembers = false;
        bool fetched = false;
        orlix::com::ComPtr<IDispatch> object;
    };

    void statementHook(const Stmt &s);
    void debugStop(int line, bool stopStatement = false);
    Flow execBlock(const Block &b);
    Flow exec(const Stmt &s);
    Flow execFor(const Stmt &s);
    Flow execForEach(const Stmt &s);
    Flow execDo(const Stmt &s);
    Flow execWith(const Stmt &s);
    void execErase(const Stmt &s);
    bool continueLoop(Flow body, Flow exitKind, Flow &result);
    void execDim(const Stmt &s);
    void execReDim(const Stmt &s);
    void execSelect(const Stmt &s, Flow &flow);

    struct AppendKeep;
    [[gnu::noinline]] bool appendInPlace(const Expr &target, const Expr &value);
    VARIANT *appendStorage(const Expr &e, AppendKeep &keep);
    bool runsNoCode(const Expr &e, bool index = false);
    VARIANT *steadyElement(const Expr &e, Variant &scratch, bool &typed);
    const VARIANT *storedValue(const Expr &e, Variant &scratch);
    Variant eval(const Expr &e);
    Variant joinKept(const Expr &e);
    Variant joinWith(Op op, const VARIANT &left, const Expr &right);
    Variant evalAccess(const Expr &e, Intent intent);
    // Chains longer than kShortChain (vbsast.h) go by a loop; shorter ones by
    // recursion, which takes no allocation.
    [[gnu::noinline]] Variant evalOperators(const Expr &e);
    [[gnu::noinline]] Variant evalMembers(const Expr &e, Intent intent);
    Variant memberOf(const Expr &e, const Variant &obj, Intent intent);
    [[gnu::noinline]] Variant evalObject(const Expr &e);
    VARIANT *variableRef(const Expr &e); // the storage a bare name names, or null
    VARIANT *namedStorage(const Expr &e); // the same, whatever arguments follow the name
    VARIANT *fieldOf(const Expr &e);     // a bound Member that is a variable of Me, or null
    void bind(const Expr &e);
    void assign(const Expr &target, Variant value, bool isSet);
    Variant readVariable(VARIANT &v, const std::vector<ExprPtr> &args, const std::u16string &spelled,
                         WORD getFlags);
    void writeVariable(VARIANT &v, const std::vector<ExprPtr> &args, const std::u16string &spelled,
                       Variant value);
    // Arrays locked while their elements are passed by reference. An element
    // of a typed array (one the host made) is no VARIANT a parameter can point
    // at: its parameter holds a copy, stored back into the element when the
    // call returns.
    struct TypedElement
    {
        SAFEARRAY *array;
        std::vector<LONG> at;
        std::size_t slot;
    };
    struct ArrayLocks
    {
        ArrayLocks() = default;
        ArrayLocks(const ArrayLocks &) = delete;
        ArrayLocks &operator=(const ArrayLocks &) = delete;
        ~ArrayLocks();
        std::vector<SAFEARRAY *> arrays;
        std::vector<TypedElement> typed;
    };
    // What keeps an append's variant in place: its object, its array locked.
    struct AppendKeep
    {
        orlix::com::ComPtr<IDispatch> object;
        ArrayLocks locks;
        Variant scratch;
    };
    Variant runWithArguments(const Procedure &proc, std::vector<Slot> &slots, ArrayLocks &locks,
                             ClassInstance *me);
    void bindArgs(const Procedure &proc, const std::vector<ExprPtr> &args, std::vector<Slot> &slots,
                  ArrayLocks &locks);
    void bindArgs(const Procedure &proc, std::vector<VARIANT *> &args, std::vector<Slot> &slots);
    Variant callUser(const Procedure &proc, const std::vector<ExprPtr> &args);
    std::vector<Slot> slotsFor(const Procedure &proc, std::size_t argCount);
    Variant runProcedure(const Procedure &proc, std::vector<Slot> &slots, ClassInstance *me = nullptr);
    Variant callDispatch(IDispatch *obj, const Expr *member, DISPID id, WORD flags,
                         const std::vector<ExprPtr> &args, const VARIANT *putValue);
    ScriptObject *ownObject(IDispatch *obj) const;
    Variant callOwn(ScriptObject &obj, const Expr *member, DISPID id, WORD flags,
                    const std::vector<ExprPtr> &args, const VARIANT *putValue);
    // A member of an instance: its variable, or the procedure a call with flags runs.
    const Procedure *memberProcedure(const ClassInstance &obj, int member, WORD flags,
                                     bool privateOk, VARIANT *&field);
    Variant callMember(ClassInstance &obj, int member, WORD flags, const std::vector<ExprPtr> &args,
                       const VARIANT *putValue, bool privateOk);
    Variant newObject(const Expr &e);
    Variant callIntrinsic(const Expr &e);
    void executeText(const std::u16string &text, bool global);
    Variant index(VARIANT &array, const std::vector<ExprPtr> &args);
    VARIANT *elementRef(VARIANT &array, const std::vector<ExprPtr> &args, Variant &scratch,
                        bool &typed, std::vector<LONG> &at);
    VARIANT *cellAt(VARIANT &array, std::vector<LONG> &at, Variant &scratch, bool &typed);
    void storeElement(SAFEARRAY *psa, std::vector<LONG> &at, Variant value);
    void detachObjects();
    VARIANT *dynamicLocal(const std::u16string &name);
    // A variable that Execute declared in the running call and that hides
    // what e's name is bound to. Few programs declare any: one test keeps
    // the search off every access's path until one does.
    VARIANT *hidingLocal(const Expr &e) { return m_dynamicLocals ? declaredHiding(e) : nullptr; }
    VARIANT *declaredHiding(const Expr &e);
    VARIANT &boundVariable(const Expr &e);
    VARIANT &declared(const std::u16string &name);
    Variant errMember(const Expr &e, Intent intent);
    Variant callBuiltin(int id, const Expr &e);
    NamedItem &item(int index);
    VARIANT &newGlobal(const std::u16string &name);

    HostCallbacks m_host;
    std::vector<std::unique_ptr<Program>> m_programs;
    std::deque<Variant> m_globals;
    std::unordered_map<std::u16string, int> m_globalIndex;
    std::unordered_set<std::u16string> m_constants;
    std::unordered_map<std::u16string, const Procedure *> m_procedures;
    std::unordered_map<std::u16string, const ClassDecl *> m_classes;
    std::unordered_set<ScriptObject *> m_objects;
    std::vector<Variant> m_with; // the objects of the With blocks being run
    std::vector<NamedItem> m_items;
    ErrState m_err;
    std::vector<Frame> m_frames;
    Frame *m_frame = nullptr;
    std::vector<Slot> m_noSlots;
    // The stack's guard for the thread that runs the innermost frame (vbsstack.h).
    std::uintptr_t m_stackLimit = 0;
    std::atomic<bool> m_interrupted{false};
    unsigned long long m_stepBudget = 0;
    unsigned long long m_steps = 0;
    bool m_dynamicLocals = false; // Execute declared a variable in a procedure's call

    // debugger
    IScriptDebugClient *m_debugClient = nullptr;
    std::atomic<bool> m_breakRequested{false};
    mutable std::mutex m_breakMutex;
    std::vector<ULONG> m_breakpoints;
    std::atomic<bool> m_haveBreakpoints{false};
    ScriptResumeAction m_resume = ScriptResumeAction::Continue;
    std::size_t m_stepDepth = 0;
    bool m_inDebugger = false;
    bool m_noBreaks = false;
};

} // namespace orlix::vbscript

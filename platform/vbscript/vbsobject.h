#pragma once
// The objects a script makes: instances of its classes (New) and function
// references (GetRef). Both are IDispatch objects, so that automation members
// can hold them and call them back; their calls run in the interpreter that
// made them while it lives, and fail once it has ended.

#include "platform/com/comptr.h"
#include "platform/vbscript/vbsast.h"

#include <atomic>
#include <vector>

namespace orlix::vbscript {

class Interpreter;

class ScriptObject : public IDispatch
{
public:
    // Reached by QueryInterface only: tells the interpreter an object is its own.
    static constexpr IID iid = makeGuid("{5B0D7E2A-96C1-4F3E-8A57-1D2C3B4A5E6F}");
    using Base = IDispatch;

    HRESULT QueryInterface(REFIID riid, void **ppv) override;
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override;
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                   EXCEPINFO *excep, UINT *argErr) override;

    Interpreter *interpreter() const { return m_vm; }
    // The interpreter ends: calls fail from now on. dropValues then lets go
    // of what the object holds (after every object has been detached, so
    // that no Class_Terminate runs).
    void detach() { m_vm = nullptr; }
    virtual void dropValues() {}

protected:
    explicit ScriptObject(Interpreter *vm);
    virtual ~ScriptObject();
    // The last reference went while the interpreter lives; a new reference
    // taken here keeps the object.
    virtual void lastRelease() {}

private:
    std::atomic<ULONG> m_refs{1};
    Interpreter *m_vm;
};

// An instance of a script's class; its variables by member order.
class ClassInstance final : public ScriptObject
{
public:
    ClassInstance(Interpreter *vm, const ClassDecl &cls);
    ~ClassInstance() override;

    HRESULT GetTypeInfoCount(UINT *pctinfo) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **ppTInfo) override;
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override;
    void dropValues() override;

    const ClassDecl &cls;
    std::vector<Variant> fields;
    bool initialized = false; // Class_Initialize ended; only then does Class_Terminate run

private:
    void lastRelease() override;
    bool m_terminated = false;
};

// GetRef's result: calling its default member (DISPID_VALUE) calls the procedure.
class ProcedureRef final : public ScriptObject
{
public:
    ProcedureRef(Interpreter *vm, const Procedure &proc) : ScriptObject(vm), proc(proc) {}

    HRESULT GetTypeInfoCount(UINT *pctinfo) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **ppTInfo) override;
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override;

    const Procedure &proc;
};

// Whether a member of a class may be reached from outside the class.
bool isPublicMember(const ClassMember &m);

} // namespace orlix::vbscript

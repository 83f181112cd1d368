/*
 * Implements the COM side of the objects a script makes: reference counting, interface lookup, and
 * calls forwarded to the owning interpreter while the object is attached. ClassInstance adds the
 * class's fields, its public member names as DISPIDs and Class_Terminate on the last release;
 * ProcedureRef answers no names at all, leaving only its default member to call.
 */
#include "platform/vbscript/vbsobject.h"

#include "platform/com/bstr.h"
#include "platform/com/latebound.h"
#include "platform/com/releasedrain.h"
#include "platform/vbscript/vbsinterpreter.h"
#include "platform/vbscript/vbsparser.h"

namespace orlix::vbscript {

bool isPublicMember(const ClassMember &m)
{
    return (m.field >= 0 && m.fieldPublic) || (m.method && m.method->isPublic) ||
           (m.get && m.get->isPublic) || (m.let && m.let->isPublic) || (m.set && m.set->isPublic);
}

// Each object registers with its interpreter when made and unregisters when destroyed, unless
// detach has already cut the link.
ScriptObject::ScriptObject(Interpreter *vm) : m_vm(vm)
{
    m_vm->track(this);
}

ScriptObject::~ScriptObject()
{
    if (m_vm)
        m_vm->untrack(this);
}

HRESULT ScriptObject::QueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IUnknown::iid || riid == IDispatch::iid)
        *ppv = static_cast<IDispatch *>(this);
    else if (riid == ScriptObject::iid)
        *ppv = this;
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG ScriptObject::Release()
{
    ULONG left = --m_refs;
    if (left)
        return left;
    if (m_vm) {
        // At zero an attached object is revived to one reference so that lastRelease can run
        // script code on it; if that code kept a reference, the count stays above zero and the
        // object lives on.
        m_refs = 1;
        lastRelease();
        left = --m_refs;
        if (left)
            return left;
    }
    delete this;
    return 0;
}

HRESULT ScriptObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params,
                             VARIANT *result, EXCEPINFO *excep, UINT *)
{
    if (!m_vm)
        return E_UNEXPECTED;
    // Keeps the object alive for the whole call, even if the script drops its last reference
    // during it.
    orlix::com::ComPtr<IDispatch> hold(this);
    return m_vm->invokeObject(*this, id, flags, params, result, excep);
}

ClassInstance::ClassInstance(Interpreter *vm, const ClassDecl &c) : ScriptObject(vm), cls(c)
{
    fields.resize(std::size_t(c.fieldCount));
}

// A field may hold the next object of a chain of any length: the fields go
// through the thread's outermost release, not recursively.
ClassInstance::~ClassInstance()
{
    orlix::com::releaseOwned(fields.data(), fields.size());
}

// The type information names the script's class, for TypeName.
HRESULT ClassInstance::GetTypeInfoCount(UINT *pctinfo)
{
    return orlix::com::lateBoundTypeInfoCount(cls.spelled, pctinfo);
}

HRESULT ClassInstance::GetTypeInfo(UINT index, LCID, ITypeInfo **ppTInfo)
{
    if (ppTInfo && !interpreter()) { // the class went with its interpreter
        *ppTInfo = nullptr;
        return E_UNEXPECTED;
    }
    return orlix::com::lateBoundTypeInfo(cls.spelled, index, ppTInfo);
}

HRESULT ClassInstance::GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids)
{
    if (!names || !ids)
        return E_POINTER;
    if (!interpreter())
        return E_UNEXPECTED;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        // Only the first name is looked up; later names would be named arguments, which are
        // refused with DISPID_UNKNOWN.
        if (i > 0 || !names[i]) { // no named arguments
            hr = DISP_E_UNKNOWNNAME;
            continue;
        }
        auto it = cls.index.find(foldName(names[i]));
        if (it == cls.index.end() || !isPublicMember(cls.members[std::size_t(it->second)])) {
            hr = DISP_E_UNKNOWNNAME;
            continue;
        }
        // The member index plus one, so no member is given DISPID 0, which COM reserves for
        // DISPID_VALUE.
        ids[i] = DISPID(it->second + 1);
    }
    return hr;
}

void ClassInstance::dropValues()
{
    // The fields are moved out before they are released, so any code running during the releases
    // already finds the instance empty.
    std::vector<Variant> gone;
    gone.swap(fields);
    orlix::com::releaseOwned(gone.data(), gone.size());
}

void ClassInstance::lastRelease()
{
    // Class_Terminate runs at most once, and only for an instance whose Class_Initialize finished
    // and whose class declares one.
    if (!initialized || m_terminated || !cls.terminate)
        return;
    m_terminated = true;
    interpreter()->terminate(*this);
}

HRESULT ProcedureRef::GetTypeInfoCount(UINT *pctinfo)
{
    return orlix::com::lateBoundTypeInfoCount({}, pctinfo);
}

HRESULT ProcedureRef::GetTypeInfo(UINT index, LCID, ITypeInfo **ppTInfo)
{
    return orlix::com::lateBoundTypeInfo({}, index, ppTInfo);
}

HRESULT ProcedureRef::GetIDsOfNames(REFIID, LPOLESTR *, UINT count, LCID, DISPID *ids)
{
    // A function reference has no named members; callers reach its procedure through DISPID_VALUE.
    for (UINT i = 0; ids && i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

} // namespace orlix::vbscript

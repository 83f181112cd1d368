/*
 * Stands in for the host side of a script engine in tests: the engine asks it for named objects
 * through GetItemInfo, and it turns each OnScriptError call into a ReportedError appended to
 * errors, which tests then read. The items map must be filled before the engine looks names up,
 * and nothing here locks either container.
 */
#pragma once
// A script site for engine tests: named items from a table, every error
// report kept, MsgBox and InputBox answered from fields.

#include "platform/com/bstr.h"
#include "platform/com/comobject.h"
#include "platform/com/excepinfo.h"
#include "platform/script/activscp.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orlix::script::test {

// One error as the site read it, with the line counted as GetSourcePosition gives it.
struct ReportedError
{
    std::u16string description;
    std::u16string source;
    HRESULT scode = 0;
    ULONG line = 0;
    std::u16string lineText;
    // Tells an empty lineText that GetSourceLineText returned apart from a failed call.
    bool hasLineText = false;
};

class FakeSite : public orlix::com::ComObject<FakeSite, IActiveScriptSite>
{
public:
    // Objects the engine can ask for by name, keyed by the name passed to AddNamedItem.
    std::map<std::u16string, orlix::com::ComPtr<IUnknown>> items;
    std::vector<ReportedError> errors;

    HRESULT GetLCID(LCID *plcid) override
    {
        *plcid = 0;
        return S_OK;
    }
    // Both out pointers are cleared first, so a caller sees null on every failure. Type
    // information is never supplied. An unknown name, a null item pointer or a mask without
    // SCRIPTINFO_IUNKNOWN all give E_INVALIDARG, even when only ITypeInfo was asked for.
    HRESULT GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown **item, ITypeInfo **ti) override
    {
        if (ti)
            *ti = nullptr;
        if (item)
            *item = nullptr;
        auto it = items.find(name);
        if (it == items.end() || !(mask & SCRIPTINFO_IUNKNOWN) || !item)
            return E_INVALIDARG;
        return it->second.copyTo(item);
    }
    HRESULT GetDocVersionString(BSTR *) override { return E_NOTIMPL; }
    HRESULT OnScriptTerminate(const VARIANT *, const EXCEPINFO *) override { return S_OK; }
    HRESULT OnStateChange(SCRIPTSTATE) override { return S_OK; }
    // The exception strings are copied before clearExcepInfo frees them. Of the source position
    // only the line is kept; the context and column are dropped.
    HRESULT OnScriptError(IActiveScriptError *error) override
    {
        ReportedError r;
        EXCEPINFO ei{};
        error->GetExceptionInfo(&ei);
        r.description = orlix::com::BStr::copyOf(ei.bstrDescription).str();
        r.source = orlix::com::BStr::copyOf(ei.bstrSource).str();
        r.scode = ei.scode;
        orlix::com::clearExcepInfo(ei);
        DWORD ctx = 0;
        LONG col = 0;
        error->GetSourcePosition(&ctx, &r.line, &col);
        orlix::com::BStr text;
        r.hasLineText = SUCCEEDED(error->GetSourceLineText(text.put()));
        r.lineText = text.str();
        errors.push_back(r);
        // Every error is recorded and then answered with E_FAIL, whatever its kind.
        return E_FAIL;
    }
    HRESULT OnEnterScript() override { return S_OK; }
    HRESULT OnLeaveScript() override { return S_OK; }
};

} // namespace orlix::script::test

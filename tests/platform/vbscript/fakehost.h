#pragma once
// A fake script site and small fake automation objects for the VBScript
// engine's tests: the site records errors and boxes, the objects record calls.

#include "platform/com/comobject.h"
#include "platform/com/variant.h"
#include "platform/script/activscp.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orlix::vbscript::test {

using orlix::com::ComPtr;
using orlix::com::Variant;

struct ReportedError
{
    HRESULT scode = 0;
    std::u16string source;
    std::u16string description;
    ULONG line = 0;
    std::u16string lineText;
    bool haveLineText = false;
};

class FakeSite : public orlix::com::ComObject<FakeSite, IActiveScriptSite, IActiveScriptSiteUI>
{
public:
    HRESULT GetLCID(LCID *plcid) override
    {
        *plcid = 0x0409;
        return S_OK;
    }
    HRESULT GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown **item, ITypeInfo **ti) override;
    HRESULT GetDocVersionString(BSTR *) override { return E_NOTIMPL; }
    HRESULT OnScriptTerminate(const VARIANT *, const EXCEPINFO *) override { return S_OK; }
    HRESULT OnStateChange(SCRIPTSTATE) override { return S_OK; }
    HRESULT OnScriptError(IActiveScriptError *error) override;
    HRESULT OnEnterScript() override { return S_OK; }
    HRESULT OnLeaveScript() override { return S_OK; }

    HRESULT MsgBox(LPCOLESTR prompt, LONG buttons, LPCOLESTR title, LONG *result) override
    {
        const std::string b = std::to_string(buttons);
        boxes.push_back(std::u16string(prompt) + u"|" + std::u16string(title) + u"|" +
                        std::u16string(b.begin(), b.end()));
        *result = msgBoxAnswer;
        return S_OK;
    }
    HRESULT InputBox(LPCOLESTR, LPCOLESTR, LPCOLESTR def, BSTR *result, BOOL *cancelled) override
    {
        *result = SysAllocString(inputAnswer.empty() ? def : inputAnswer.c_str());
        *cancelled = FALSE;
        return S_OK;
    }

    std::map<std::u16string, ComPtr<IUnknown>> items; // by name as added
    std::vector<ReportedError> errors;
    std::vector<std::u16string> boxes;
    LONG msgBoxAnswer = 1;
    std::u16string inputAnswer;
};

// An object whose members are C++ callables: name -> (flags, args in
// script order, result) -> HRESULT.
class FakeObject : public orlix::com::ComObject<FakeObject, IDispatch>
{
public:
    using Member = std::function<HRESULT(WORD flags, std::vector<VARIANT *> &args, VARIANT *result,
                                         EXCEPINFO *excep)>;
    void add(const std::u16string &name, Member m)
    {
        m_names.push_back(name);
        m_members.push_back(std::move(m));
    }

    HRESULT GetTypeInfoCount(UINT *n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override;
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                   EXCEPINFO *excep, UINT *) override;

    std::vector<std::u16string> calls;

private:
    std::vector<std::u16string> m_names;
    std::vector<Member> m_members;
};

// An engine with the fake site, ready to parse (initialized state).
struct EngineFixture
{
    EngineFixture();
    ~EngineFixture();
    // Parses and runs a text; the ParseScriptText result.
    HRESULT run(const std::u16string &text, ULONG firstLine = 0);
    // Evaluates an expression; the result in value.
    HRESULT eval(const std::u16string &text, Variant &value, EXCEPINFO *excep = nullptr);
    std::u16string text(const std::u16string &expression); // CStr of an expression
    void addItem(const std::u16string &name, DWORD flags, IUnknown *object);

    ComPtr<FakeSite> site;
    ComPtr<IActiveScript> engine;
    ComPtr<IActiveScriptParse> parse;
};

// Runs a program of the language's table: an "Application" item whose
// members are global gives it WriteMessage. The lines it wrote, then one
// line "error N: description (line L)" for each error the site was told of.
std::vector<std::u16string> runProgram(const std::u16string &source);

} // namespace orlix::vbscript::test

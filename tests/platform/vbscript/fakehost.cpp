/*
 * Provides the fake host pieces the VBScript tests share. FakeSite hands named items to the engine
 * and records each error it is told of. FakeObject maps names to C++ callables and dispatches
 * calls to them. EngineFixture builds a connected engine around a FakeSite; items go in through
 * addItem, and text runs through run, eval or text. runProgram registers one FakeObject as the
 * global Application item, runs a source, and returns the written lines followed by one line per
 * recorded error.
 */
#include "fakehost.h"

#include "platform/com/excepinfo.h"
#include "platform/vbscript/vbsengine.h"

#include <gtest/gtest.h>

namespace orlix::vbscript::test {

HRESULT FakeSite::GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown **item, ITypeInfo **ti)
{
    if (ti)
        *ti = nullptr;
    // The engine must ask for the IUnknown, and *ti is left null on every path because no type
    // information is served.
    if (!(mask & SCRIPTINFO_IUNKNOWN) || !item)
        return E_INVALIDARG;
    *item = nullptr;
    auto it = items.find(name);
    // Unknown names and names added with a null object both fail, so the script gets an error when
    // it touches such an item.
    if (it == items.end() || !it->second)
        return E_INVALIDARG;
    return it->second.copyTo(item);
}

HRESULT FakeSite::OnScriptError(IActiveScriptError *error)
{
    ReportedError r;
    EXCEPINFO ei{};
    error->GetExceptionInfo(&ei);
    r.scode = ei.scode;
    if (ei.bstrSource)
        r.source = ei.bstrSource;
    if (ei.bstrDescription)
        r.description = ei.bstrDescription;
    // Frees the EXCEPINFO strings once they have been copied into r.
    orlix::com::clearExcepInfo(ei);
    DWORD ctx = 0;
    LONG col = 0;
    error->GetSourcePosition(&ctx, &r.line, &col);
    BSTR text = nullptr;
    // haveLineText tells an empty line text apart from no line text; SysStringLen gives the length
    // so the whole string is kept.
    if (SUCCEEDED(error->GetSourceLineText(&text))) {
        r.haveLineText = true;
        r.lineText.assign(text, SysStringLen(text));
        SysFreeString(text);
    }
    errors.push_back(r);
    return S_OK;
}

HRESULT FakeObject::GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids)
{
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        const std::u16string n = names[i];
        for (std::size_t k = 0; k < m_names.size(); ++k) {
            const std::u16string &m = m_names[k];
            if (m.size() == n.size() &&
                std::equal(m.begin(), m.end(), n.begin(), [](char16_t a, char16_t b) {
                    return std::tolower(a) == std::tolower(b);
                }))
                ids[i] = DISPID(k + 1);
        }
        if (ids[i] == DISPID_UNKNOWN)
            return DISP_E_UNKNOWNNAME;
    }
    return S_OK;
}

HRESULT FakeObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params,
                           VARIANT *result, EXCEPINFO *excep, UINT *)
{
    // DISPID_VALUE: the member named "" when there is one.
    std::size_t k = std::size_t(id - 1);
    if (id == DISPID_VALUE) {
        auto it = std::find(m_names.begin(), m_names.end(), u"");
        if (it == m_names.end())
            return DISP_E_MEMBERNOTFOUND;
        k = std::size_t(it - m_names.begin());
    } else if (id < 1 || k >= m_members.size()) {
        return DISP_E_MEMBERNOTFOUND;
    }
    std::vector<VARIANT *> args;
    // DISPPARAMS stores arguments last first; with cArgs 3, args gets rgvarg[2], rgvarg[1],
    // rgvarg[0], so a property put's value ends up last.
    for (UINT i = params->cArgs; i-- > 0;)
        args.push_back(&params->rgvarg[i]);
    calls.push_back(m_names[k]);
    return m_members[k](flags, args, result, excep);
}

EngineFixture::EngineFixture()
{
    orlix::vbscript::registerEngine();
    site = orlix::com::makeObject<FakeSite>();
    EXPECT_EQ(orlix::script::CreateScriptEngine(CLSID_VBScript, engine.put()), S_OK);
    parse = engine.as<IActiveScriptParse>();
    // The site is set before InitNew and the state last, so the engine leaves the constructor
    // connected.
    engine->SetScriptSite(site.get());
    parse->InitNew();
    engine->SetScriptState(SCRIPTSTATE_CONNECTED);
}

EngineFixture::~EngineFixture()
{
    if (engine)
        engine->Close();
}

void EngineFixture::addItem(const std::u16string &name, DWORD flags, IUnknown *object)
{
    // Stored before AddNamedItem so a GetItemInfo for the name already finds it; adding a name
    // again replaces its object.
    site->items[name] = ComPtr<IUnknown>(object);
    engine->AddNamedItem(name.c_str(), flags);
}

HRESULT EngineFixture::run(const std::u16string &text, ULONG firstLine)
{
    return parse->ParseScriptText(text.c_str(), nullptr, nullptr, nullptr, 0, firstLine,
                                  SCRIPTTEXT_ISVISIBLE, nullptr, nullptr);
}

HRESULT EngineFixture::eval(const std::u16string &text, Variant &value, EXCEPINFO *excep)
{
    return parse->ParseScriptText(text.c_str(), nullptr, nullptr, nullptr, 0, 0,
                                  SCRIPTTEXT_ISEXPRESSION, value.put(), excep);
}

std::u16string EngineFixture::text(const std::u16string &expression)
{
    Variant v;
    // text(u"1+1") evaluates CStr(1+1) and gives "2"; a failed evaluation or a non-string result
    // gives "<error>".
    if (FAILED(eval(u"CStr(" + expression + u")", v)) || v.vt != VT_BSTR)
        return u"<error>";
    return std::u16string(v.bstrVal, SysStringLen(v.bstrVal));
}

std::vector<std::u16string> runProgram(const std::u16string &source)
{
    EngineFixture f;
    std::vector<std::u16string> lines;
    auto app = orlix::com::makeObject<FakeObject>();
    app->add(u"WriteMessage", [&lines](WORD, std::vector<VARIANT *> &args, VARIANT *, EXCEPINFO *) {
        if (args.empty())
            return DISP_E_BADPARAMCOUNT;
        Variant s;
        // A script variable arrives as a by-reference VARIANT; the value it points to is
        // converted, booleans as words.
        VARIANT *a = args[0]->vt == (VT_BYREF | VT_VARIANT) ? args[0]->pvarVal : args[0];
        if (FAILED(VariantChangeType(&s, a, VARIANT_ALPHABOOL, VT_BSTR)))
            return DISP_E_TYPEMISMATCH;
        lines.emplace_back(s.bstrVal, SysStringLen(s.bstrVal));
        return S_OK;
    });
    f.addItem(u"Application", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS, app.get());
    f.run(source);
    for (const ReportedError &e : f.site->errors) {
        // The low 16 bits of scode give the number, so 0x800A000B prints as 11; the site's line is
        // zero-based, so it is printed plus one.
        const std::string n = std::to_string(e.scode & 0xFFFF);
        const std::string l = std::to_string(e.line + 1);
        lines.push_back(u"error " + std::u16string(n.begin(), n.end()) + u": " + e.description +
                        u" (line " + std::u16string(l.begin(), l.end()) + u")");
    }
    return lines;
}

} // namespace orlix::vbscript::test

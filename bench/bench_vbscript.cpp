// A VBScript arithmetic loop through the engine as a host runs it: one
// million iterations of integer and real arithmetic with a Mod and a
// comparison, parsed once per run.
#include "platform/com/comobject.h"
#include "platform/vbscript/vbsengine.h"

#include <benchmark/benchmark.h>

namespace {

using orlix::com::ComPtr;

class QuietSite : public orlix::com::ComObject<QuietSite, IActiveScriptSite>
{
public:
    HRESULT GetLCID(LCID *plcid) override
    {
        *plcid = 0;
        return S_OK;
    }
    HRESULT GetItemInfo(LPCOLESTR, DWORD, IUnknown **, ITypeInfo **) override { return E_INVALIDARG; }
    HRESULT GetDocVersionString(BSTR *) override { return E_NOTIMPL; }
    HRESULT OnScriptTerminate(const VARIANT *, const EXCEPINFO *) override { return S_OK; }
    HRESULT OnStateChange(SCRIPTSTATE) override { return S_OK; }
    HRESULT OnScriptError(IActiveScriptError *) override
    {
        failed = true;
        return S_OK;
    }
    HRESULT OnEnterScript() override { return S_OK; }
    HRESULT OnLeaveScript() override { return S_OK; }
    bool failed = false;
};

constexpr const char16_t *kLoop = u"Dim i, s, t\n"
                                  u"s = 0: t = 0.5\n"
                                  u"For i = 1 To 1000000\n"
                                  u"  s = s + (i * 3) Mod 7\n"
                                  u"  If s > 100000 Then s = s - 100000\n"
                                  u"  t = t * 1.0000001 + 0.25\n"
                                  u"Next\n";

void BM_VBScriptArithmeticLoop(benchmark::State &state)
{
    orlix::vbscript::registerEngine();
    auto site = orlix::com::makeObject<QuietSite>();
    for (auto _ : state) {
        ComPtr<IActiveScript> engine;
        orlix::script::CreateScriptEngine(CLSID_VBScript, engine.put());
        auto parse = engine.as<IActiveScriptParse>();
        engine->SetScriptSite(site.get());
        parse->InitNew();
        engine->SetScriptState(SCRIPTSTATE_CONNECTED);
        parse->ParseScriptText(kLoop, nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISVISIBLE, nullptr,
                               nullptr);
        engine->Close();
    }
    if (site->failed)
        state.SkipWithError("the script failed");
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_VBScriptArithmeticLoop)->Unit(benchmark::kMillisecond);

} // namespace

// Script engines: the same arithmetic loop of one million steps in both
// languages (JScript as a console expression, VBScript as statements run at
// once). JScript runs with its JITs off, as the interpreters compare.

#include "platform/com/comobject.h"
#include "platform/com/variant.h"
#include "platform/jscript/jscript.h"
#include "platform/script/activscp.h"
#include "platform/vbscript/vbsengine.h"

#include <benchmark/benchmark.h>

using namespace orlix::com;

namespace {

// A script site whose callbacks all return fixed results; it offers no named items, so the loop
// scripts reach no host object.
class QuietSite : public ComObject<QuietSite, IActiveScriptSite>
{
public:
    HRESULT GetLCID(LCID *lcid) override
    {
        *lcid = 0;
        return S_OK;
    }
    // Every named-item lookup fails, since the engine is given no named items.
    HRESULT GetItemInfo(LPCOLESTR, DWORD, IUnknown **, ITypeInfo **) override
    {
        return E_INVALIDARG;
    }
    HRESULT GetDocVersionString(BSTR *) override { return E_NOTIMPL; }
    HRESULT OnScriptTerminate(const VARIANT *, const EXCEPINFO *) override { return S_OK; }
    HRESULT OnStateChange(SCRIPTSTATE) override { return S_OK; }
    // Returns E_FAIL to the engine for any script error; the failure then surfaces through
    // ParseScriptText in runLoop.
    HRESULT OnScriptError(IActiveScriptError *) override { return E_FAIL; }
    HRESULT OnEnterScript() override { return S_OK; }
    HRESULT OnLeaveScript() override { return S_OK; }
};

constexpr int Steps = 1000000;

// Sets the site, calls InitNew and connects the engine before anything is parsed. Each iteration
// parses and runs the whole text again, so parsing is timed along with the loop. The default flag
// runs the text as an expression whose value lands in result.
void runLoop(benchmark::State &state, REFCLSID engineId, const char16_t *code,
             DWORD flags = SCRIPTTEXT_ISEXPRESSION)
{
    ComPtr<IActiveScript> engine;
    // With no engine the benchmark is skipped and nothing else is touched.
    if (FAILED(orlix::script::CreateScriptEngine(engineId, engine.put()))) {
        state.SkipWithError("no engine");
        return;
    }
    auto site = makeObject<QuietSite>();
    auto parse = engine.as<IActiveScriptParse>();
    engine->SetScriptSite(site.get());
    parse->InitNew();
    engine->SetScriptState(SCRIPTSTATE_CONNECTED);
    for (auto _ : state) {
        Variant result;
        if (FAILED(parse->ParseScriptText(code, nullptr, nullptr, nullptr, 0, 0,
                                          flags, &result, nullptr))) {
            state.SkipWithError("the loop failed");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    // One item per loop step; Steps must match both scripts' counts (JScript's i < 1000000,
    // VBScript's 0 To 999999).
    state.SetItemsProcessed(state.iterations() * Steps);
    engine->Close();
}

void BM_JScriptArithmeticLoopNoJit(benchmark::State &state)
{
    // The JIT is switched off before the engine is registered and created, so every run is
    // interpreted.
    orlix::jscript::setJitEnabled(false);
    orlix::jscript::registerEngine();
    runLoop(state, CLSID_JScript,
            u"var s = 0; for (var i = 0; i < 1000000; i++) { s = (s + i * 3) % 1000003; } s");
}
BENCHMARK(BM_JScriptArithmeticLoopNoJit)->Unit(benchmark::kMillisecond);

void BM_VBScriptArithmeticLoop(benchmark::State &state)
{
    orlix::vbscript::registerEngine();
    // Flags 0 run the text as statements; result gets no value.
    runLoop(state, CLSID_VBScript,
            u"s = 0\r\nFor i = 0 To 999999\r\n    s = (s + i * 3) Mod 1000003\r\nNext\r\n", 0);
}
BENCHMARK(BM_VBScriptArithmeticLoop)->Unit(benchmark::kMillisecond);

} // namespace

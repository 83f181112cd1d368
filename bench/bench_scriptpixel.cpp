// A script reading Pixel of a frame object against a bare round trip to the
// GUI thread, in the same run. The scripts run on the benchmark's thread, as
// on the script thread; every Pixel read hands its work to the main thread's
// event loop and waits for it. The bare round trip is a blocking queued call
// that reads the same pixel. Reported per read (items).

#include "benchnoui.h"
#include "datafile/qelautoinfo.h"
#include "datafile/timagingframe.h"
#include "datafile/timagingframegroup.h"
#include "datafile/tjovfile.h"
#include "datafile/tqelframe.h"
#include "platform/com/comobject.h"
#include "platform/com/dispatchcall.h"
#include "platform/com/variant.h"
#include "platform/jscript/jscript.h"
#include "platform/script/activscp.h"
#include "platform/vbscript/vbsengine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <thread>
#include <vector>

using namespace orlix::com;

namespace {

constexpr int Reads = 20000;
constexpr int Side = 64;

TImagingFrame *g_frame = nullptr;

// The frame object as the script's named item "Frame".
class FrameSite : public ComObject<FrameSite, IActiveScriptSite>
{
public:
    HRESULT GetLCID(LCID *lcid) override
    {
        *lcid = 0;
        return S_OK;
    }
    HRESULT GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown **item, ITypeInfo **type) override
    {
        if (std::u16string_view(name) != u"Frame" || !(mask & SCRIPTINFO_IUNKNOWN) || !item)
            return E_INVALIDARG;
        if (type)
            *type = nullptr;
        IQELFrame *frame = g_frame->autoFrame.get();
        frame->AddRef();
        *item = static_cast<IUnknown *>(frame);
        return S_OK;
    }
    HRESULT GetDocVersionString(BSTR *) override { return E_NOTIMPL; }
    HRESULT OnScriptTerminate(const VARIANT *, const EXCEPINFO *) override { return S_OK; }
    HRESULT OnStateChange(SCRIPTSTATE) override { return S_OK; }
    HRESULT OnScriptError(IActiveScriptError *) override { return E_FAIL; }
    HRESULT OnEnterScript() override { return S_OK; }
    HRESULT OnLeaveScript() override { return S_OK; }
};

// Runs code as statements each iteration; its variable s must then hold the sum.
void runScript(benchmark::State &state, REFCLSID engineId, const char16_t *code)
{
    ComPtr<IActiveScript> engine;
    if (FAILED(orlix::script::CreateScriptEngine(engineId, engine.put()))) {
        state.SkipWithError("no engine");
        return;
    }
    auto site = makeObject<FrameSite>();
    auto parse = engine.as<IActiveScriptParse>();
    engine->SetScriptSite(site.get());
    parse->InitNew();
    engine->AddNamedItem(u"Frame", SCRIPTITEM_ISVISIBLE);
    engine->SetScriptState(SCRIPTSTATE_CONNECTED);
    const LONG expected = LONG(g_frame->Pixels(5, 7)) * Reads;
    for (auto _ : state) {
        Variant result;
        if (FAILED(parse->ParseScriptText(code, nullptr, nullptr, nullptr, 0, 0, 0, nullptr,
                                          nullptr)) ||
            FAILED(parse->ParseScriptText(u"s", nullptr, nullptr, nullptr, 0, 0,
                                          SCRIPTTEXT_ISEXPRESSION, &result, nullptr)) ||
            FAILED(VariantChangeType(&result, &result, 0, VT_I4)) || result.lVal != expected) {
            state.SkipWithError("the script's sum is wrong");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * Reads);
    engine->Close();
}

void BM_VBScriptPixelRead(benchmark::State &state)
{
    runScript(state, CLSID_VBScript,
              u"s = 0\r\nFor i = 1 To 20000\r\n    s = s + Frame.Pixel(5, 7)\r\nNext\r\n");
}

void BM_JScriptPixelRead(benchmark::State &state)
{
    runScript(state, CLSID_JScript,
              u"var s = 0; for (var i = 0; i < 20000; i++) { s += Frame.Pixel(5, 7); }");
}

// The frame object's Pixel through IDispatch from this thread, no script.
void BM_DispatchPixelRead(benchmark::State &state)
{
    IDispatch *frame = static_cast<IQELFrame *>(g_frame->autoFrame.get());
    for (auto _ : state) {
        LONG sum = 0;
        for (int i = 0; i < Reads; ++i) {
            Variant args[2] = {Variant(std::int32_t(5)), Variant(std::int32_t(7))}, result;
            if (FAILED(invoke(frame, DISPID_QELFrame_Pixel, DISPATCH_PROPERTYGET, args, &result)))
                state.SkipWithError("Pixel failed");
            sum += result.lVal;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Reads);
}

// The bare round trip: a blocking queued call that reads the pixel on the GUI thread.
void BM_BareGuiRoundTrip(benchmark::State &state)
{
    QCoreApplication *app = QCoreApplication::instance();
    for (auto _ : state) {
        LONG sum = 0;
        for (int i = 0; i < Reads; ++i) {
            LONG v = 0;
            QMetaObject::invokeMethod(
                app, [&v] { v = LONG(g_frame->Pixels(5, 7)); }, Qt::BlockingQueuedConnection);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Reads);
}

// Wall-clock time (the work is shared with the GUI thread); thread wake-ups
// vary on a loaded machine, so the median of five interleaved runs is the figure.
void fiveRuns(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_BareGuiRoundTrip)->Apply(fiveRuns);
BENCHMARK(BM_VBScriptPixelRead)->Apply(fiveRuns);
BENCHMARK(BM_JScriptPixelRead)->Apply(fiveRuns);
BENCHMARK(BM_DispatchPixelRead)->Apply(fiveRuns);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The runs of the four take turns, so that each sees the machine's load alike.
    std::vector<char *> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    orlix::vbscript::registerEngine();
    orlix::jscript::registerEngine();

    orlix::bench::NoUi ui;
    std::unique_ptr<TJovFile> doc = TJovFile::CreateWorkspace(Side, Side, "Bench", ui);
    doc->AddFrameGroup(TImagingFrameGroup::Create(doc.get()));
    g_frame = doc->GetFrames(0)->channels[0].get();
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x)
            g_frame->SetPixels(x, y, std::int16_t(x + y * 3));

    // The benchmarks run on a thread of their own while this one serves the
    // GUI thread's queue.
    std::thread runner([&] {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); });
    });
    app.exec();
    runner.join();
    return 0;
}

// ROI detection of one object that covers the whole frame, at 512 x 512 and
// 2048 x 2048, each beside a plain threshold count of the same frame: the
// detection's cost per pixel at 2048² must stay within 1.5 times its cost
// per pixel at 512² (the fill's stack and pixel list grow without copying).

#include "bench/benchnoui.h"
#include "datafile/timagingframegroup.h"
#include "datafile/tjovfile.h"
#include "datafile/troilist.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

using orlix::bench::NoUi;

struct Frame
{
    NoUi ui;
    std::unique_ptr<TJovFile> ws;

    explicit Frame(std::int32_t side)
    {
        ws = TJovFile::CreateWorkspace(side, side, "bench", ui);
        auto g = TImagingFrameGroup::CreateForOp(ws.get());
        g->SetFrameWidth(side);
        g->SetFrameHeight(side);
        auto &data = g->channels[0]->data;
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = std::int16_t(1000 + i % 1000);
        ws->AddFrameGroup(std::move(g));
    }
};

Frame &frameOf(std::int32_t side)
{
    static std::map<std::int32_t, std::unique_ptr<Frame>> frames;
    auto &f = frames[side];
    if (!f)
        f = std::make_unique<Frame>(side);
    return *f;
}

void BM_DetectROIs(benchmark::State &state)
{
    const auto side = std::int32_t(state.range(0));
    Frame &f = frameOf(side);
    for (auto _ : state) {
        TROIList rois;
        f.ws->DetectROIs(rois, 0, 0, 0, 1000, 1, 0, 0, 0);
        if (rois.Count() != 1 || rois.GetROIs(0)->PixelCount() != side * side)
            state.SkipWithError("not one frame-sized object");
        benchmark::DoNotOptimize(rois);
    }
    state.counters["ns_per_pixel"] = benchmark::Counter(
        double(state.iterations()) * side * side,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DetectROIs)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

// The plain count of the frame's pixels at or above the threshold.
void BM_ThresholdCount(benchmark::State &state)
{
    const auto side = std::int32_t(state.range(0));
    Frame &f = frameOf(side);
    const TDataArray &data = f.ws->GetFrames(0)->channels[0]->data;
    for (auto _ : state) {
        std::int64_t n = 0;
        for (const std::int16_t v : data)
            n += v >= 1000;
        benchmark::DoNotOptimize(n);
    }
    state.counters["ns_per_pixel"] = benchmark::Counter(
        double(state.iterations()) * side * side,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ThresholdCount)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

} // namespace

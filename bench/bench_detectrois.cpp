// ROI detection of one object that covers the whole frame, at 512 x 512 and
// 2048 x 2048: beside a plain threshold count of the same frame (the cost per
// pixel at 2048² must stay within 1.5 times the cost per pixel at 512², the
// fill's stack and pixel list growing without copying), and beside
// scipy.ndimage's label and value_indices of the same thresholded frame with
// the same 8-neighbourhood, which give the same objects and their pixels.

#include "bench/benchnoui.h"
#include "bench/pythontime.h"
#include "bench/sidebyside.h"
#include "datafile/timagingframegroup.h"
#include "datafile/tjovfile.h"
#include "datafile/troilist.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace {

using orlix::bench::NoUi;

constexpr std::int16_t kThreshold = 1000;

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
            data[i] = std::int16_t(kThreshold + i % 1000);
        ws->AddFrameGroup(std::move(g));
    }
    const TDataArray &samples() const { return ws->GetFrames(0)->channels[0]->data; }
};

Frame &frameOf(std::int32_t side)
{
    static std::map<std::int32_t, std::unique_ptr<Frame>> frames;
    auto &f = frames[side];
    if (!f)
        f = std::make_unique<Frame>(side);
    return *f;
}

// One detection; false unless it found the one frame-sized object.
bool detectOnce(Frame &f, std::int32_t side)
{
    TROIList rois;
    f.ws->DetectROIs(rois, 0, 0, 0, kThreshold, 1, 0, 0, 0);
    benchmark::DoNotOptimize(rois);
    return rois.Count() == 1 && rois.GetROIs(0)->PixelCount() == side * side;
}

void BM_DetectROIs(benchmark::State &state)
{
    const auto side = std::int32_t(state.range(0));
    Frame &f = frameOf(side);
    for (auto _ : state)
        if (!detectOnce(f, side))
            state.SkipWithError("not one frame-sized object");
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
    const TDataArray &data = f.samples();
    for (auto _ : state) {
        std::int64_t n = 0;
        for (const std::int16_t v : data)
            n += v >= kThreshold;
        benchmark::DoNotOptimize(n);
    }
    state.counters["ns_per_pixel"] = benchmark::Counter(
        double(state.iterations()) * side * side,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ThresholdCount)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

constexpr int kRuns = 7;

// Each repetition times scipy's kRuns inside one Python process (start-up and
// imports excluded) and ours kRuns, the two in turns, and reports both medians
// and their ratio (scipy's time over ours: above 1 we are faster).
void BM_DetectROIsBesideScipy(benchmark::State &state)
{
    const auto side = std::int32_t(state.range(0));
    Frame &f = frameOf(side);
    const TDataArray &samples = f.samples();
    const PythonTimer scipy(
        {reinterpret_cast<const std::uint16_t *>(samples.data()), samples.size()}, side,
        "from scipy import ndimage\n"
        "eight = np.ones((3, 3), dtype=bool)\n"
        "def detect():\n"
        "    labels, n = ndimage.label(s >= " + std::to_string(kThreshold) + ", structure=eight)\n"
        "    return ndimage.value_indices(labels, ignore_value=0)\n"
        "assert len(detect()) == 1",
        "detect()", kRuns);
    const std::vector<double> ms = orlix::bench::timeSideBySide(
        state, {{[&] {
                     std::vector<double> runs;
                     for (int r = 0; r < kRuns; ++r) {
                         bool found = false;
                         runs.push_back(orlix::bench::millisecondsOf([&] { found = detectOnce(f, side); }));
                         if (!found)
                             return -1.0;
                     }
                     return orlix::bench::medianOf(runs);
                 },
                 "not one frame-sized object"},
                {[&] { return scipy.seconds() * 1e3; }, "python3 with scipy did not run"}});
    if (ms.empty())
        return;
    state.counters["orlix_ms"] = ms[0];
    state.counters["scipy_ms"] = ms[1];
    state.counters["scipy_over_orlix"] = ms[1] / ms[0];
}
BENCHMARK(BM_DetectROIsBesideScipy)
    ->Arg(512)
    ->Arg(2048)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace

// ROI averages: the mean over an ellipse inscribed in a 512 x 512 frame must
// cost at most 1.5 times summing a rectangle of the same pixel count
// (TJovFile::GetAverage, and the same rectangle as a ROI). All run on a
// workspace frame held in memory.

#include "bench/benchnoui.h"
#include "datafile/ijovfilewindowfactory.h"
#include "datafile/timagingframegroup.h"
#include "datafile/tjovfile.h"
#include "datafile/troilist.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr std::int32_t kSide = 512;

using orlix::bench::NoUi;

struct Fixture
{
    NoUi ui;
    std::unique_ptr<TJovFile> ws;
    TROIList rois;
    TRect sameCount; // a rectangle with the ellipse's pixel count

    Fixture()
    {
        ws = TJovFile::CreateWorkspace(kSide, kSide, "bench", ui);
        auto g = TImagingFrameGroup::CreateForOp(ws.get());
        g->SetFrameWidth(kSide);
        g->SetFrameHeight(kSide);
        auto &data = g->channels[0]->data;
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = std::int16_t(i * 7 % 4096);
        ws->AddFrameGroup(std::move(g));
        rois.AddEllipticalROI(0, {0, 0, kSide, kSide}, 0);
        const std::int32_t n = rois.GetROIs(0)->PixelCount();
        sameCount = {0, 0, kSide - 1, n / kSide - 1};
        rois.AddRectangularROI(0, sameCount, 0);
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_EllipseAverage(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.ws->GetROIAverageValue(f.rois, 0, 0));
    state.counters["pixels"] = f.rois.GetROIs(0)->PixelCount();
}
BENCHMARK(BM_EllipseAverage);

void BM_RectangleSum(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.ws->GetAverage(0, 0, f.sameCount));
    state.counters["pixels"] = double(f.sameCount.right + 1) * (f.sameCount.bottom + 1);
}
BENCHMARK(BM_RectangleSum);

// The same rectangle as a ROI: the sum the ellipse's spans are held against.
void BM_RectangleROIAverage(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.ws->GetROIAverageValue(f.rois, 1, 0));
    state.counters["pixels"] = f.rois.GetROIs(1)->PixelCount();
}
BENCHMARK(BM_RectangleROIAverage);

} // namespace

// ROI averages. On a workspace frame held in memory: the mean over an ellipse
// inscribed in a 512 x 512 frame (TJovFile::GetROIAverageValue), a rectangle
// of the same pixel count (TJovFile::GetAverage), the same rectangle as a ROI
// and a detected object of the whole frame; the rectangle must cost no more
// than the ellipse. On a data file of 1,000 frames of 512 x 512: the
// ellipse's time course, one average per frame as the plot window's series is
// made, beside reading the same number of frame-sized blocks of the file with
// pread(); the time course must cost at most twice the reads. The paired
// benchmarks time both sides in each repetition and report both medians with
// their ratio.

#include "bench/benchdatafile.h"
#include "bench/benchfiles.h"
#include "bench/benchnoui.h"
#include "bench/sidebyside.h"
#include "datafile/ijovfilewindowfactory.h"
#include "datafile/qyfcontainer.h"
#include "datafile/timagingframegroup.h"
#include "datafile/tjovfile.h"
#include "datafile/troilist.h"
#include "platform/storage/propertysetstorage.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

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
        ws->DetectROIs(rois, 0, 0, 0, 0, 1, 0, 0, 0); // the whole frame, one object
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

// A detected object of the whole frame: its pixel list is summed by runs.
void BM_FrameSizedObjectAverage(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.ws->GetROIAverageValue(f.rois, 2, 0));
    state.counters["pixels"] = f.rois.GetROIs(2)->PixelCount();
}
BENCHMARK(BM_FrameSizedObjectAverage);

// Runs ours and the peer in turns, runs times each, in every iteration, and
// reports both medians (milliseconds) and peer / ours.
void pairMedians(benchmark::State &state, int runs, const std::function<void()> &ours,
                 const std::function<void()> &peer, const std::string &oursName,
                 const std::string &peerName)
{
    using orlix::bench::timed;
    const std::vector<double> ms = orlix::bench::timeSideBySide(state, {timed(ours), timed(peer)}, runs);
    if (ms.empty())
        return;
    state.counters[oursName + "_ms"] = ms[0];
    state.counters[peerName + "_ms"] = ms[1];
    state.counters[peerName + "_over_" + oursName] = ms[1] / ms[0];
}

// GetAverage of the rectangle beside the ellipse's ROI average, 1,000 each.
void BM_RectangleBesideEllipse(benchmark::State &state)
{
    Fixture &f = fixture();
    pairMedians(
        state, 5,
        [&] {
            for (int i = 0; i < 1000; ++i)
                benchmark::DoNotOptimize(f.ws->GetAverage(0, 0, f.sameCount));
        },
        [&] {
            for (int i = 0; i < 1000; ++i)
                benchmark::DoNotOptimize(f.ws->GetROIAverageValue(f.rois, 0, 0));
        },
        "rectangle", "ellipse");
}
BENCHMARK(BM_RectangleBesideEllipse)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

constexpr std::int32_t kFrames = 1000;
constexpr std::size_t kFrameBytes = std::size_t(kSide) * kSide * 2;

// A data file of one 512 x 512 channel and kFrames frames, made once.
const std::string &movieFile()
{
    static orlix::bench::ScratchFiles files("roi", [](const std::string &path, std::uint64_t size) {
        orlix::bench::writeFilledMovie(path, kSide, size);
    });
    return files.ofSize(std::uint64_t(kFrames) * kFrameBytes);
}

// The ellipse's time course over every frame of the file (what the plot
// window's series costs) beside pread() of kFrames frame-sized blocks of the
// same file, both from the page cache after a first pass.
void BM_TimeCourseBesidePread(benchmark::State &state)
{
    NoUi ui;
    auto doc = TJovFile::CreateFromFile(QString::fromStdString(movieFile()), ui);
    if (!doc->OpenedOK() || doc->FrameCount() != kFrames)
        std::abort();
    TROIList rois;
    rois.AddEllipticalROI(0, {0, 0, kSide, kSide}, 0);
    const int fd = open(movieFile().c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<std::uint8_t> block(kFrameBytes);
    std::vector<double> series(kFrames);
    pairMedians(
        state, 3,
        [&] {
            for (std::int32_t f = 0; f < kFrames; ++f)
                series[std::size_t(f)] = doc->GetROIAverageValue(rois, 0, f);
            benchmark::DoNotOptimize(series.data());
        },
        [&] {
            for (std::int32_t f = 0; f < kFrames; ++f)
                if (pread(fd, block.data(), kFrameBytes, off_t(f) * off_t(kFrameBytes)) !=
                    ssize_t(kFrameBytes))
                    std::abort();
            benchmark::DoNotOptimize(block.data());
        },
        "timecourse", "pread");
    close(fd);
}
BENCHMARK(BM_TimeCourseBesidePread)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace

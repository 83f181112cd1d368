// One FRET redraw of a 512 x 512 frame at the 5 x 5 median: both median
// filters, the ratio and the render into 24-bit pixels; beside it the two
// median filters alone, the ratio and render alone, and the viewer's plain
// composition pass of one 512 x 512 channel for scale.
#include "common/lookuptable.h"
#include "datafile/fretratio.h"
#include "viewer/image/framecomposer.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int Side = 512;
constexpr int Mask = 5;

struct Scene
{
    std::vector<std::int16_t> donor, acceptor, filteredDonor, filteredAcceptor;
    std::vector<double> ratio;
    std::vector<std::uint8_t> rgb;
    TLookupTable lut;
    QImage bitmap{Side, Side, QImage::Format_BGR888};

    Scene() : donor(Side * Side), acceptor(Side * Side), rgb(Side * Side * 3)
    {
        std::mt19937 rng(4711);
        std::uniform_int_distribution<int> d(20, 1800), noise(-30, 30);
        for (std::size_t i = 0; i < donor.size(); ++i) {
            donor[i] = std::int16_t(d(rng));
            acceptor[i] = std::int16_t(donor[i] * 3 / 2 + noise(rng));
        }
        lut.SetLUTType(CS_FALSECOLORS_RED);
        lut.SetMinPixelColor(0);
        lut.SetLookupTableColors();
    }
    void filter()
    {
        FRETRatio::MedianFiltered(donor.data(), Side, Side, Mask, filteredDonor);
        FRETRatio::MedianFiltered(acceptor.data(), Side, Side, Mask, filteredAcceptor);
    }
    void ratioAndRender()
    {
        FRETRatio::ComputeRatio(filteredDonor.data(), filteredAcceptor.data(), donor.size(), 20, 30,
                                10, ratio);
        FRETRatio::RenderRGB(ratio, 1.0, 2.0, lut, nullptr, nullptr, rgb.data());
    }
};

void BM_FRETRedraw512At5x5(benchmark::State &state)
{
    Scene s;
    for (auto _ : state) {
        s.filter();
        s.ratioAndRender();
        benchmark::DoNotOptimize(s.rgb.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FRETRedraw512At5x5)->Unit(benchmark::kMillisecond);

void BM_FRETTwoMedianFilters5x5(benchmark::State &state)
{
    Scene s;
    for (auto _ : state) {
        s.filter();
        benchmark::DoNotOptimize(s.filteredAcceptor.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FRETTwoMedianFilters5x5)->Unit(benchmark::kMillisecond);

void BM_FRETRatioAndRender(benchmark::State &state)
{
    Scene s;
    s.filter();
    for (auto _ : state) {
        s.ratioAndRender();
        benchmark::DoNotOptimize(s.rgb.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FRETRatioAndRender)->Unit(benchmark::kMillisecond);

void BM_FRETRatioAlone(benchmark::State &state)
{
    Scene s;
    s.filter();
    for (auto _ : state) {
        FRETRatio::ComputeRatio(s.filteredDonor.data(), s.filteredAcceptor.data(), s.donor.size(),
                                20, 30, 10, s.ratio);
        benchmark::DoNotOptimize(s.ratio.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FRETRatioAlone)->Unit(benchmark::kMillisecond);

void BM_FRETRenderAlone(benchmark::State &state)
{
    Scene s;
    s.filter();
    s.ratioAndRender();
    for (auto _ : state) {
        FRETRatio::RenderRGB(s.ratio, 1.0, 2.0, s.lut, nullptr, nullptr, s.rgb.data());
        benchmark::DoNotOptimize(s.rgb.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FRETRenderAlone)->Unit(benchmark::kMillisecond);

// The viewer's display pass of one 512 x 512 channel through its table.
void BM_ViewerPlainComposition512(benchmark::State &state)
{
    Scene s;
    const FrameComposer::Layer layer{&s.lut, s.donor.data()};
    for (auto _ : state) {
        FrameComposer::ComposePanel(s.bitmap.bits(), s.bitmap.bytesPerLine(), 0, Side, Side,
                                    std::span(&layer, 1));
        benchmark::DoNotOptimize(s.bitmap.constBits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ViewerPlainComposition512)->Unit(benchmark::kMillisecond);

} // namespace

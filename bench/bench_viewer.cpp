// The viewer's composition of one 512 x 512 frame of four displayed channels,
// channel 1 merged into channel 0's panel (five table lookups per frame
// pixel), into a 24-bit picture of four panels with separators: through the
// composer's row mapping, and through GetPixelColor per pixel and channel
// with the bytes written one by one (the plain reading of the display pass);
// and the heat-map pass of one channel beside its plain pass.
#include "common/lookuptable.h"
#include "viewer/image/framecomposer.h"
#include "viewer/image/heatmap.h"

#include "pythontime.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

namespace {

constexpr int Side = 512;
constexpr int Channels = 4;

struct Scene
{
    std::array<std::vector<std::int16_t>, Channels> frames;
    std::array<TLookupTable, Channels> tables;
    QImage bitmap{Channels * Side + Channels - 1, Side, QImage::Format_BGR888};

    Scene()
    {
        std::mt19937 rng(12345);
        std::uniform_int_distribution<int> dist(-40, 2100);
        const TColorScheme schemes[Channels] = {CS_GFP, CS_GRAYSCALE, CS_FALSECOLORS_RED,
                                                CS_CUSTOMLUT};
        for (int c = 0; c < Channels; ++c) {
            frames[c].resize(Side * Side);
            for (auto &s : frames[c])
                s = static_cast<std::int16_t>(dist(rng));
            tables[c].SetLUTType(schemes[c]);
            tables[c].SetMinPixelValue(-32);
            tables[c].SetMaxPixelValue(1800);
        }
    }
    // The channels drawn into panel i: its own, and channel 1 into panel 0.
    std::vector<int> contributors(int i) const
    {
        return i == 0 ? std::vector<int>{0, 1} : std::vector<int>{i};
    }
};

void BM_ViewerComposeFourChannelsWithMerge(benchmark::State &state)
{
    Scene s;
    for (auto _ : state) {
        for (int i = 0; i < Channels; ++i) {
            std::vector<FrameComposer::Layer> layers;
            for (int j : s.contributors(i))
                layers.push_back({&s.tables[j], s.frames[j].data()});
            FrameComposer::ComposePanel(s.bitmap.bits(), s.bitmap.bytesPerLine(), i * (Side + 1),
                                        Side, Side, layers);
        }
        benchmark::DoNotOptimize(s.bitmap.constBits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Side * Side * Channels);
}
BENCHMARK(BM_ViewerComposeFourChannelsWithMerge)->Unit(benchmark::kMillisecond);

void BM_ViewerPerPixelGetPixelColor(benchmark::State &state)
{
    Scene s;
    for (auto _ : state) {
        for (int i = 0; i < Channels; ++i) {
            const std::vector<int> from = s.contributors(i);
            for (int y = 0; y < Side; ++y) {
                std::uint8_t *row = s.bitmap.scanLine(y) + 3 * i * (Side + 1);
                for (int x = 0; x < Side; ++x) {
                    std::uint8_t *p = row + 3 * x;
                    for (std::size_t k = 0; k < from.size(); ++k) {
                        const TColor c = s.tables[from[k]].GetPixelColor(
                            s.frames[from[k]][std::size_t(y * Side + x)]);
                        const std::uint8_t b = std::uint8_t(c >> 16), g = std::uint8_t(c >> 8),
                                           r = std::uint8_t(c);
                        if (k == 0) {
                            p[0] = b, p[1] = g, p[2] = r;
                        } else {
                            p[0] |= b, p[1] |= g, p[2] |= r;
                        }
                    }
                }
            }
        }
        benchmark::DoNotOptimize(s.bitmap.constBits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Side * Side * Channels);
}
BENCHMARK(BM_ViewerPerPixelGetPixelColor)->Unit(benchmark::kMillisecond);

// The heat-map pass of one 512 x 512 channel: the median-filtered copy of the
// frame (the argument is the mask's side), then the panel composed through
// the channel's table with the heat colours over the pixels that rose more
// than the threshold above the background; beside it the plain pass of the
// same channel, and scipy.ndimage.median_filter of the same size.
struct HeatScene
{
    std::vector<std::int16_t> frame, background, filtered;
    TLookupTable table, heat;
    QImage bitmap{Side, Side, QImage::Format_BGR888};

    HeatScene() : frame(Side * Side), background(Side * Side, 300), filtered(Side * Side)
    {
        std::mt19937 rng(4242);
        std::uniform_int_distribution<int> dist(0, 4095);
        for (auto &s : frame)
            s = static_cast<std::int16_t>(dist(rng));
        table.SetLUTType(CS_GFP);
        table.SetMaxPixelValue(4095);
        heat.SetLUTType(CS_FALSECOLORS_RED);
        heat.SetMaxPixelColor(0x0000FF);
        heat.SetMaxPixelValue(4095);
    }
    std::vector<std::uint16_t> unsignedFrame() const
    {
        return std::vector<std::uint16_t>(frame.begin(), frame.end());
    }
};

void BM_ViewerPlainPassOneChannel(benchmark::State &state)
{
    HeatScene s;
    const FrameComposer::Layer layer{&s.table, s.frame.data()};
    for (auto _ : state) {
        FrameComposer::ComposePanel(s.bitmap.bits(), s.bitmap.bytesPerLine(), 0, Side, Side,
                                    {&layer, 1});
        benchmark::DoNotOptimize(s.bitmap.constBits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ViewerPlainPassOneChannel)->Unit(benchmark::kMillisecond);

void BM_ViewerHeatMapPassOneChannel(benchmark::State &state)
{
    HeatScene s;
    const int sizeIndex = int(state.range(0) - 1) / 2;
    const FrameComposer::Layer layer{&s.table, s.frame.data()};
    const FrameComposer::RowHook hook = [&s](TRGBTriple *row, int y) {
        const std::size_t offset = std::size_t(y) * Side;
        HeatMap::HeatMapRow(s.heat, true, 100, s.filtered.data() + offset,
                            s.background.data() + offset, row, Side);
    };
    for (auto _ : state) {
        HeatMap::FilterHeatMapFrame(sizeIndex, s.frame.data(), Side, Side, s.filtered.data());
        FrameComposer::ComposePanel(s.bitmap.bits(), s.bitmap.bytesPerLine(), 0, Side, Side,
                                    {&layer, 1}, 0, hook);
        benchmark::DoNotOptimize(s.bitmap.constBits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ViewerHeatMapPassOneChannel)->Arg(5)->Arg(29)->Unit(benchmark::kMillisecond);

void BM_HeatMapMedianScipy(benchmark::State &state)
{
    TimeInPython(state, HeatScene().unsignedFrame(), Side, "from scipy import ndimage",
                 "ndimage.median_filter(f, size=" + std::to_string(state.range(0)) + ")");
}
BENCHMARK(BM_HeatMapMedianScipy)
    ->Arg(5)
    ->Arg(29)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

// Speed of the image kernels on a 512 x 512 frame, each beside its peer in the
// same run: the medians against ranking by nth_element, scipy.ndimage and
// cv2.medianBlur; the fixed filters against cv2.blur and cv2.filter2D with the
// same kernels; one phase correlation as motion correction runs it against its
// own two FFTs and skimage.registration.phase_cross_correlation. Python peers
// are timed inside Python (interpreter start-up and imports excluded).

#include "datafile/tmotioncorrection.h"
#include "datafile/zq_ippi.h"
#include "platform/imaging/fixedfilters.h"
#include "platform/imaging/medianfilter.h"

#include "pythontime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

// Every allocation of the program is counted, so a benchmark can report how
// many its loop makes.
std::atomic<long> g_allocations{0};

void *operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

constexpr int kSide = 512;

const std::vector<std::uint16_t> &frame()
{
    static const std::vector<std::uint16_t> f = [] {
        std::mt19937 gen(42);
        std::uniform_int_distribution<int> dist(0, 4095); // 12-bit samples, as acquired
        std::vector<std::uint16_t> v(std::size_t(kSide) * kSide);
        for (auto &s : v)
            s = std::uint16_t(dist(gen));
        return v;
    }();
    return f;
}

std::vector<std::int16_t> signedFrame()
{
    return std::vector<std::int16_t>(frame().begin(), frame().end());
}

// The medians: 3 x 3 and 5 x 5 by the sorting network, the larger masks by the histogram.
void BM_Median(benchmark::State &state)
{
    const int m = int(state.range(0));
    const int h = m / 2;
    std::vector<std::uint16_t> out(frame().size());
    for (auto _ : state) {
        orlix::imaging::medianFilter16u(frame().data() + h * (kSide + 1), kSide * 2,
                                        out.data() + h * (kSide + 1), kSide * 2,
                                        {kSide - 2 * h, kSide - 2 * h}, {m, m}, {h, h});
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Median)->Arg(3)->Arg(5)->Arg(15)->Arg(29)->Unit(benchmark::kMillisecond);

// The straightforward median: copy every window and rank it with nth_element.
void BM_MedianSort(benchmark::State &state)
{
    const int m = int(state.range(0));
    const int h = m / 2;
    std::vector<std::uint16_t> out(frame().size()), window(std::size_t(m) * m);
    for (auto _ : state) {
        for (int y = h; y < kSide - h; ++y)
            for (int x = h; x < kSide - h; ++x) {
                auto w = window.begin();
                for (int j = -h; j <= h; ++j)
                    w = std::copy_n(frame().begin() + (y + j) * kSide + x - h, m, w);
                std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
                out[std::size_t(y * kSide + x)] = window[window.size() / 2];
            }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MedianSort)->Arg(29)->Unit(benchmark::kMillisecond);

void timeInPython(benchmark::State &state, const std::string &imports,
                  const std::string &statement)
{
    TimeInPython(state, frame(), kSide, imports, statement);
}

void BM_MedianScipy(benchmark::State &state)
{
    timeInPython(state, "from scipy import ndimage",
                 "ndimage.median_filter(f, size=" + std::to_string(state.range(0)) + ")");
}
BENCHMARK(BM_MedianScipy)->Arg(29)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MedianCv2(benchmark::State &state)
{
    timeInPython(state, "import cv2", "cv2.medianBlur(f, " + std::to_string(state.range(0)) + ")");
}
BENCHMARK(BM_MedianCv2)->Arg(3)->Arg(5)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The fixed filters on the signed frame; the argument is the mask's side, and
// 0 stands for the sharpen filter.
void BM_FixedFilter(benchmark::State &state, int kind)
{
    const std::vector<std::int16_t> in = signedFrame();
    std::vector<std::int16_t> out(in.size());
    const int side = state.range(0) == 0 ? 3 : int(state.range(0));
    const int h = side / 2;
    const orlix::imaging::Size roi{kSide - 2 * h, kSide - 2 * h};
    const std::int16_t *src = in.data() + h * (kSide + 1);
    std::int16_t *dst = out.data() + h * (kSide + 1);
    for (auto _ : state) {
        if (kind == 0)
            orlix::imaging::lowpass16s(src, kSide * 2, dst, kSide * 2, roi, side);
        else if (kind == 1)
            orlix::imaging::highpass16s(src, kSide * 2, dst, kSide * 2, roi, side);
        else
            orlix::imaging::sharpen16s(src, kSide * 2, dst, kSide * 2, roi);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK_CAPTURE(BM_FixedFilter, Lowpass, 0)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FixedFilter, Highpass, 1)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FixedFilter, Sharpen, 2)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_BlurCv2(benchmark::State &state)
{
    const std::string m = std::to_string(state.range(0));
    timeInPython(state, "import cv2", "cv2.blur(s, (" + m + ", " + m + "))");
}
BENCHMARK(BM_BlurCv2)->Arg(3)->Arg(5)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// cv2.filter2D with the high-pass kernels (side 3 or 5) and the sharpen kernel (0).
void BM_Filter2DCv2(benchmark::State &state)
{
    const int side = state.range(0) == 0 ? 3 : int(state.range(0));
    const std::string centre =
        state.range(0) == 0 ? "2.0" : std::to_string(side * side - 1) + ".0";
    const std::string neighbour = state.range(0) == 0 ? "-0.125" : "-1.0";
    timeInPython(state,
                 "import cv2\nk = np.full((" + std::to_string(side) + ", " + std::to_string(side) +
                     "), " + neighbour + ", np.float32)\nk[" + std::to_string(side / 2) + ", " +
                     std::to_string(side / 2) + "] = " + centre,
                 "cv2.filter2D(s, -1, k)");
}
BENCHMARK(BM_Filter2DCv2)->Arg(3)->Arg(5)->Arg(0)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kMillisecond);

// One frame of motion correction at 512 x 512: filter, window, forward FFT,
// cross-power spectrum against a reference, normalise, inverse FFT, peak.
void BM_Correlation512(benchmark::State &state)
{
    const int n = kSide;
    const int step = n * 4;
    const TIppiSize roi{n, n};
    TIppiFFTSpec *spec = nullptr;
    ippiFFTInitAlloc_R_32f(&spec, 9, 9, fftDivInverseByN, fftHintAccurate);
    std::vector<float> ref(std::size_t(n) * n), cur(ref.size()), magnitude(ref.size());
    std::vector<TComplex32f> full(ref.size());
    std::vector<std::int16_t> filtered(ref.size());
    auto spectrum = [&](std::vector<float> &out) {
        const std::int16_t *src = reinterpret_cast<const std::int16_t *>(frame().data());
        ippiFilterLowpass_16s_C1R(src + n + 1, n * 2, filtered.data() + n + 1, n * 2,
                                  {n - 2, n - 2}, mask3x3);
        for (int i = 0; i < kSide * kSide; ++i)
            out[std::size_t(i)] = filtered[std::size_t(i)];
        ippiWinHamming_32f_C1IR(out.data(), step, roi);
        ippiFFTFwd_RToPack_32f_C1IR(out.data(), step, spec, nullptr);
    };
    spectrum(ref);
    for (auto _ : state) {
        spectrum(cur);
        ippiMulPackConj_32f_C1IR(ref.data(), step, cur.data(), step, roi);
        ippiMagnitudePack_32f_C1R(cur.data(), step, magnitude.data(), step, roi);
        ippiPackToCplxExtend_32f32fc_C1R(cur.data(), roi, step, full.data(), n * 8);
        // Elements of magnitude 0 stay as they are (divided by 1).
        float *pairs = reinterpret_cast<float *>(full.data());
        for (int i = 0; i < kSide * kSide; ++i) {
            const float m = magnitude[std::size_t(i)];
            const float d = m != 0.0f ? m : 1.0f;
            pairs[2 * i] /= d;
            pairs[2 * i + 1] /= d;
        }
        ippiCplxExtendToPack_32fc32f_C1R(full.data(), n * 8, roi, cur.data(), step);
        ippiFFTInv_PackToR_32f_C1IR(cur.data(), step, spec, nullptr);
        // The peak: the first sample above every earlier one and above 0.
        float best = 0.0f;
        std::size_t peak = 0;
        for (std::size_t i = 0; i < cur.size(); ++i)
            if (cur[i] > best) {
                best = cur[i];
                peak = i;
            }
        benchmark::DoNotOptimize(peak);
    }
    ippiFFTFree_R_32f(spec);
}
BENCHMARK(BM_Correlation512)->Unit(benchmark::kMillisecond);

// The two transforms of one correlation alone: forward of the frame, inverse of the product.
void BM_CorrelationFfts512(benchmark::State &state)
{
    const int n = kSide;
    const int step = n * 4;
    TIppiFFTSpec *spec = nullptr;
    ippiFFTInitAlloc_R_32f(&spec, 9, 9, fftDivInverseByN, fftHintAccurate);
    std::vector<float> data(frame().begin(), frame().end());
    for (auto _ : state) {
        ippiFFTFwd_RToPack_32f_C1IR(data.data(), step, spec, nullptr);
        ippiFFTInv_PackToR_32f_C1IR(data.data(), step, spec, nullptr);
        benchmark::DoNotOptimize(data.data());
    }
    ippiFFTFree_R_32f(spec);
}
BENCHMARK(BM_CorrelationFfts512)->Unit(benchmark::kMillisecond);

// One corrected frame as a motion correction run writes it: the 5 x 5 median,
// the shift against the reference (the frame itself), and the copy of one
// channel moved back by it; the frame is the reference moved by (3, 2), as in
// the skimage peer below. Reports the allocations of the loop per frame.
void BM_MotionCorrectedFrame512(benchmark::State &state)
{
    const std::vector<std::int16_t> reference = signedFrame();
    std::vector<std::int16_t> moved(reference.size()), out(reference.size());
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            moved[std::size_t(((y + 3) % kSide) * kSide + (x + 2) % kSide)] =
                reference[std::size_t(y * kSide + x)];
    TMotionCorrelator correlator(kSide, kSide, MCF_MEDIAN, 5);
    correlator.SetReferenceFrame(reference.data());
    int dx = 0, dy = 0;
    const long before = g_allocations.load();
    for (auto _ : state) {
        correlator.FindFrameShift(moved.data(), dx, dy);
        CopyShiftedSamples(moved.data(), kSide, kSide, dx, dy, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["allocations_per_frame"] =
        double(g_allocations.load() - before) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["dx"] = dx;
    state.counters["dy"] = dy;
}
BENCHMARK(BM_MotionCorrectedFrame512)->Unit(benchmark::kMillisecond);

// skimage's phase correlation of the frame against itself moved by (3, 2).
void BM_PhaseCorrelationSkimage(benchmark::State &state)
{
    timeInPython(state,
                 "from skimage.registration import phase_cross_correlation\n"
                 "r = f.astype(np.float32)\nm = np.roll(r, (3, 2), axis=(0, 1))",
                 "phase_cross_correlation(r, m)");
}
BENCHMARK(BM_PhaseCorrelationSkimage)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kMillisecond);

} // namespace

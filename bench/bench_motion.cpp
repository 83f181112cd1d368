// Motion correction of a data file of 100 frames of 512 x 512 (MakeMotionCorrectionFile,
// from the first read to the committed copy) beside the bare FFTs that run needs, timed
// in the same iteration: one forward transform per reference, one forward and one
// inverse per correlated frame, FFTW on the half spectrum with nothing around it.
//
// Each iteration times both, the order alternating, so both meet the same load on a
// shared machine; the figure to read is the median of "ratio" (ours / FFTs) over the
// repetitions (--benchmark_repetitions=5). The files lie in /dev/shm where it exists, so
// the copy's writes and its flush cost what the page cache costs, not what the disk does.
//
// Arguments: the filter (0: 3 x 3 low-pass, 1: 3 x 3 median, 2: 5 x 5 median) and the
// reference (0: frame 1, 1: the previous corrected frame), rolling average 1.

#include "benchdatafile.h"
#include "benchnoui.h"
#include "sidebyside.h"
#include "datafile/qyfcontainer.h"
#include "datafile/qyfstreams.h"
#include "datafile/tjovfile.h"
#include "datafile/tmotioncorrection.h"
#include "platform/imaging/realfft2d.h"

#include <QDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <random>

namespace {

namespace img = orlix::imaging;

constexpr int kSide = 512, kFrames = 100;
// The scene is larger than a frame by the largest move on every side.
constexpr int kMargin = 12, kScene = kSide + 2 * kMargin;

const QString &Folder()
{
    static const orlix::bench::ScratchFolder scratch(QStringLiteral("motion"), true);
    return scratch.path();
}

// A textured scene: noise smoothed by two passes of a 5 x 5 box, 12-bit levels.
std::vector<std::int16_t> Scene()
{
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> level(0, 4095);
    std::vector<int> a(std::size_t(kScene) * kScene), b(a.size());
    for (int &v : a)
        v = level(gen);
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 0; y < kScene; ++y)
            for (int x = 0; x < kScene; ++x) {
                int sum = 0;
                for (int d = -2; d <= 2; ++d)
                    sum += a[std::size_t(y * kScene + std::clamp(x + d, 0, kScene - 1))];
                b[std::size_t(y * kScene + x)] = sum / 5;
            }
        for (int y = 0; y < kScene; ++y)
            for (int x = 0; x < kScene; ++x) {
                int sum = 0;
                for (int d = -2; d <= 2; ++d)
                    sum += b[std::size_t(std::clamp(y + d, 0, kScene - 1) * kScene + x)];
                a[std::size_t(y * kScene + x)] = sum / 5;
            }
    }
    return std::vector<std::int16_t>(a.begin(), a.end());
}

// The frames show the scene moved along a random walk that stays within the margin.
QString DataFile()
{
    static const QString path = [] {
        const QString p = QDir(Folder()).filePath(QStringLiteral("movie.qyf"));
        const std::vector<std::int16_t> scene = Scene();
        std::mt19937 gen(3);
        std::uniform_int_distribution<int> step(-2, 2);
        std::vector<std::int16_t> samples;
        samples.reserve(std::size_t(kFrames) * kSide * kSide);
        int mx = 0, my = 0;
        for (int f = 0; f < kFrames; ++f) {
            for (int y = 0; y < kSide; ++y) {
                const std::int16_t *row =
                    scene.data() + std::size_t(y + kMargin - my) * kScene + (kMargin - mx);
                samples.insert(samples.end(), row, row + kSide);
            }
            mx = std::clamp(mx + step(gen), -kMargin, kMargin);
            my = std::clamp(my + step(gen), -kMargin, kMargin);
        }
        orlix::bench::writeSamplesFile(p, orlix::bench::greenMovie(kSide), samples);
        return p;
    }();
    return path;
}

orlix::bench::NoUi &Ui()
{
    static orlix::bench::NoUi ui;
    return ui;
}

// The bare transforms: forwards of the frame-sized image, inverses of a half spectrum.
class BareFfts
{
public:
    BareFfts()
        : m_image(img::allocateRealArray({kSide, kSide})),
          m_surface(img::allocateRealArray({kSide, kSide})),
          m_half(img::allocateHalfSpectrum({kSide, kSide}))
    {
        if (img::RealFft2d::create({kSide, kSide}, img::RealFft2d::Scaling::DivideInverse, m_fft) !=
                img::Status::Ok ||
            !m_image || !m_surface || !m_half)
            std::abort();
        std::mt19937 gen(1);
        std::uniform_real_distribution<float> level(0.0f, 4095.0f);
        std::generate_n(m_image.get(), kSide * kSide, [&] { return level(gen); });
    }
    void run(int forwards, int inverses)
    {
        for (int i = 0; i < std::max(forwards, inverses); ++i) {
            if (i < forwards)
                m_fft->forwardToHalf(m_image.get(), m_half.get());
            if (i < inverses)
                m_fft->inverseFromHalf(m_half.get(), m_surface.get());
            benchmark::DoNotOptimize(m_surface.get());
        }
    }

private:
    std::unique_ptr<img::RealFft2d> m_fft;
    img::AlignedArray<float> m_image, m_surface;
    img::AlignedArray<img::Complex> m_half;
};

void BM_MotionCorrection(benchmark::State &state)
{
    const struct
    {
        TMotionCorrectionFilter type;
        int size;
    } filters[] = {{MCF_LOWPASS, 3}, {MCF_MEDIAN, 3}, {MCF_MEDIAN, 5}};
    const auto filter = filters[state.range(0)];
    const bool rolling = state.range(1) == 1;
    auto doc = TJovFile::CreateSimple(DataFile(), Ui());
    const QString out = QDir(Folder()).filePath(QStringLiteral("movie_MC.qyf"));
    BareFfts ffts;
    // Every frame but the reference is correlated; the fixed reference is transformed
    // once, the rolling one once for each corrected frame that a later frame meets.
    const int correlated = kFrames - 1;
    const int references = rolling ? kFrames - 1 : 1;
    const auto correct = [&] {
        TFileErr fe = feOK;
        if (!doc->MakeMotionCorrectionFile(out, fe, rolling ? -1 : 0, 0, filter.type, filter.size, 1))
            std::abort();
    };
    const auto transforms = [&] { ffts.run(correlated + references, correlated); };
    using orlix::bench::timed;
    const std::vector<double> ms = orlix::bench::timeSideBySide(state, {timed(correct), timed(transforms)});
    if (ms.empty())
        return;
    state.counters["ffts_ms"] = ms[1];
    state.counters["ratio"] = ms[0] / ms[1];
}
BENCHMARK(BM_MotionCorrection)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"filter", "rolling"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

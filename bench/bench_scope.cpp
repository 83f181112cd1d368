// The oscilloscope's drawing: one 700 x 400 panel redrawn (background, grid,
// the trace of 1,000,000 samples in view reduced to a highest and a lowest
// point per column, the cursors) against a baseline of the least any such
// picture costs: fill the image, a plain per-column min/max of the same
// samples and one polyline. Also the sweep's reading (1M samples of four
// channels) and one cursor move.
#include "controls/cursortrackbars.h"
#include "tests/viewer/scope/scopefixture.h"

#include <QApplication>
#include <QFile>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int Samples = 1000000;
constexpr int Width = 700, Height = 400;

class Scopes
{
public:
    static Scopes &instance()
    {
        static Scopes s;
        return s;
    }
    TScope *one = nullptr;  // one channel, a 700 x 400 scope area
    TScope *four = nullptr; // four channels

private:
    Scopes()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_CONFIG_HOME", QByteArray("/tmp/orlix_bench_scope_config"));
        static int argc = 1;
        static char name[] = "bench_scope";
        static char *argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        m_ui.SetShowWindows(false);
        one = open(1, QStringLiteral("one"));
        four = open(4, QStringLiteral("four"));
        // Grow the window until its scope area is 700 x 400.
        one->resize(842, 563);
        one->FormResize();
        one->resize(one->width() + Width - one->ScopeRect().width(),
                    one->height() + Height - one->ScopeRect().height());
        one->FormResize();
        if (one->ScopeRect().size() != QSize(Width, Height) || one->SamplesInView() != Samples)
            std::abort();
    }
    TScope *open(int channels, const QString &tag)
    {
        orlix::test::ScopeFile spec;
        spec.channels.clear();
        for (int c = 0; c < channels; ++c)
            spec.channels.push_back(c);
        spec.samples = Samples;
        spec.frequency = 100000;
        spec.timeBase = 10; // 10 s: all 1M samples in view
        spec.sample = [](int ch, int s) {
            const double noise = double((s * 7919 + ch * 104729) % 2001) - 1000;
            return std::int16_t(12000 * std::sin(2 * M_PI * s / 20000.0) + noise);
        };
        const QString path =
            QStringLiteral("/tmp/orlix_bench_scope_%1_%2.qyf").arg(tag).arg(getpid());
        if (!orlix::test::writeScopeFile(path, spec))
            std::abort();
        m_paths << path;
        m_docs.push_back(TJovFile::CreateFromFile(path, m_ui));
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *s = qobject_cast<TScope *>(w); s && s->Document() == m_docs.back().get())
                return s;
        std::abort();
    }
    ~Scopes()
    {
        for (const QString &p : m_paths)
            QFile::remove(p);
    }

    std::unique_ptr<QApplication> m_app;
    TOrlixWindowFactory m_ui;
    std::vector<std::unique_ptr<TJovFile>> m_docs;
    QStringList m_paths;
};

void BM_ScopeRedrawPanel(benchmark::State &state)
{
    TScope *s = Scopes::instance().one;
    for (auto _ : state) {
        s->Redraw();
        benchmark::DoNotOptimize(s->OffscreenBitmap().constBits());
    }
    state.counters["samples"] = double(s->SweepLength());
}
BENCHMARK(BM_ScopeRedrawPanel)->Unit(benchmark::kMicrosecond);

// The least a redraw costs: fill, a plain min/max per column, one polyline.
void BM_ScopeRedrawBaseline(benchmark::State &state)
{
    TScope *s = Scopes::instance().one;
    const std::vector<std::int16_t> &data = s->Panel(0)->sweepData;
    QImage image(Width, Height, QImage::Format_RGB32);
    std::vector<QPoint> points(2 * Width);
    const std::int64_t n = std::int64_t(data.size());
    for (auto _ : state) {
        image.fill(Qt::black);
        for (int c = 0; c < Width; ++c) {
            const std::int64_t i = c * n / Width, j = std::max((c + 1) * n / Width, i + 1);
            const auto [lo, hi] = std::minmax_element(data.begin() + i, data.begin() + j);
            points[std::size_t(2 * c)] = QPoint(c, (32767 - *hi) * (Height - 1) / 65535);
            points[std::size_t(2 * c + 1)] = QPoint(c, (32767 - *lo) * (Height - 1) / 65535);
        }
        QPainter p(&image);
        p.setPen(Qt::white);
        p.drawPolyline(points.data(), int(points.size()));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ScopeRedrawBaseline)->Unit(benchmark::kMicrosecond);

void BM_ScopeLoadSweepFourChannels(benchmark::State &state)
{
    TScope *s = Scopes::instance().four;
    for (auto _ : state)
        s->LoadSweep();
    state.counters["samples"] = double(s->SweepLength()) * s->PanelCount();
}
BENCHMARK(BM_ScopeLoadSweepFourChannels)->Unit(benchmark::kMillisecond);

void BM_ScopeCursorMove(benchmark::State &state)
{
    TScope *s = Scopes::instance().one;
    THorzTrackBar *bar = s->XTrackBar();
    int x = 100;
    for (auto _ : state) {
        x = x == 100 ? 500 : 100;
        bar->setPosition(x);
    }
}
BENCHMARK(BM_ScopeCursorMove)->Unit(benchmark::kMicrosecond);

} // namespace

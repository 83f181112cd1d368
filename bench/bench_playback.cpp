// One playback step of the viewer over a 512 x 512 two-channel file, its
// window hidden: ShowFrame (composition, labels, track bar, the histogram)
// and the colour bar's picture, beside the composition of the same two
// panels alone, in the same run. A step of a loop also reads the next frame
// from the file; that step is measured as well.
#include "datafile/timagingframegroup.h"
#include "datafile/tjovfile.h"
#include "tests/viewer/viewerfixtures.h"
#include "viewer/image/framecomposer.h"
#include "viewer/image/tviewer.h"
#include "viewer/torlixwindowfactory.h"

#include <QApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <memory>
#include <string>

namespace {

constexpr int Side = 512;
constexpr int Frames = 16;

class Playback
{
public:
    static Playback &instance()
    {
        static Playback p;
        return p;
    }
    TViewer *viewer = nullptr;

private:
    Playback()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench_playback";
        static char *argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        m_path = QStringLiteral("/tmp/orlix_bench_playback_%1.qyf").arg(getpid());
        orlix::test::ViewerFile spec;
        spec.width = spec.height = Side;
        spec.frames = Frames;
        spec.sample = [](int c, int f, int x, int y) {
            return std::int16_t((x * 7 + y * 13 + f * 31 + c * 500) % 2100 - 30);
        };
        spec.adjust = [](TQYFProperties &p) {
            p.fLUTColorSchemes[0] = CS_GFP;
            p.fLUTColorSchemes[1] = CS_FALSECOLORS_RED;
            p.fLUTMaxPixelValues[0] = p.fLUTMaxPixelValues[1] = 1800;
        };
        if (!orlix::test::writeViewerFile(m_path, spec))
            std::abort();
        m_ui.SetShowWindows(false);
        m_doc = TJovFile::CreateFromFile(m_path, m_ui);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *v = qobject_cast<TViewer *>(w))
                viewer = v;
        if (!m_doc->OpenedOK() || !viewer)
            std::abort();
    }
    ~Playback() { QFile::remove(m_path); }

    std::unique_ptr<QApplication> m_app;
    QString m_path;
    TOrlixWindowFactory m_ui;
    std::unique_ptr<TJovFile> m_doc;
};

void BM_PlaybackStepShowFrame(benchmark::State &state)
{
    TViewer *v = Playback::instance().viewer;
    for (auto _ : state) {
        v->ShowFrame();
        QImage bar = v->ColorBarImage();
        benchmark::DoNotOptimize(bar.constBits());
        benchmark::DoNotOptimize(v->HistogramBitmap().constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlaybackStepShowFrame)->Unit(benchmark::kMicrosecond);

void BM_PlaybackCompositionAlone(benchmark::State &state)
{
    TViewer *v = Playback::instance().viewer;
    TImagingFrameGroup *group = v->mpFile->GetFrames(v->CurrentFrameIndex());
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c) {
            const FrameComposer::Layer layer{v->LUTs[c].get(), group->channels[c]->data.data()};
            FrameComposer::ComposePanel(v->frameBitmap.bits(), v->frameBitmap.bytesPerLine(),
                                        c * (Side + 1), Side, Side, {&layer, 1}, 0);
        }
        benchmark::DoNotOptimize(v->frameBitmap.constBits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlaybackCompositionAlone)->Unit(benchmark::kMicrosecond);

// A loop's whole step: the next frame read from the file, then ShowFrame.
void BM_PlaybackStepWithFrameRead(benchmark::State &state)
{
    TViewer *v = Playback::instance().viewer;
    for (auto _ : state)
        v->SetCurrentFrameIndex((v->CurrentFrameIndex() + 1) % Frames);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlaybackStepWithFrameRead)->Unit(benchmark::kMicrosecond);

} // namespace

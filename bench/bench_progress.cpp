// The TIFF export of 200 frames of 512 x 512 (the export benchmark's movie)
// with the progress window up, beside the same export without it, in turns
// within each iteration. The window's share is the ratio of the two (target:
// within 10 %). Run it under a real display (xvfb-run -a) to count the window
// system's repaints; without one it runs on the offscreen platform.
#include "benchdatafile.h"
#include "benchnoui.h"
#include "common/iprogress.h"
#include "datafile/tjovfile.h"
#include "sidebyside.h"
#include "viewer/tprogressform.h"

#include <QApplication>
#include <QDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kSide = 512, kFrames = 200;

struct Scene
{
    Scene()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench_progress";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        form = std::make_unique<TProgressForm>();
        const QString path = QDir(scratch.path()).filePath(QStringLiteral("movie.qyf"));
        orlix::bench::writeExportMovie(path, kSide, kFrames);
        doc = TJovFile::CreateSimple(path, ui);
        if (!doc || !doc->OpenedOK())
            std::abort();
    }
    // One export of every frame, with or without the window; milliseconds.
    double exportOnce(bool window)
    {
        const QString out = QDir(scratch.path()).filePath(QStringLiteral("movie.tif"));
        SetProgressForm(window ? form.get() : nullptr);
        if (window) {
            form->InitProgress(kFrames);
            form->ShowProgress();
        }
        const double ms = orlix::bench::millisecondsOf([&] {
            benchmark::DoNotOptimize(
                doc->MakeTIFF(out, false, {true, false, false, false}, 0, kFrames - 1));
        });
        if (window)
            form->HideProgress();
        SetProgressForm(nullptr);
        return ms;
    }

    orlix::bench::ScratchFolder scratch{QStringLiteral("progress"), false};
    orlix::bench::NoUi ui;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<TProgressForm> form;
    std::unique_ptr<TJovFile> doc;
};

Scene &scene()
{
    static Scene s;
    return s;
}

void BM_TIFFExportWithAndWithoutProgressWindow(benchmark::State &state)
{
    Scene &s = scene();
    const std::vector<double> ms =
        orlix::bench::timeSideBySide(state,
                                     {orlix::bench::timed([&] { s.exportOnce(true); }),
                                      orlix::bench::timed([&] { s.exportOnce(false); })},
                                     3);
    if (ms.empty())
        return;
    state.counters["window_ms"] = ms[0];
    state.counters["bare_ms"] = ms[1];
    state.counters["window_over_bare"] = ms[0] / ms[1];
    state.counters["window_us_per_frame"] = (ms[0] - ms[1]) * 1e3 / kFrames;
}
BENCHMARK(BM_TIFFExportWithAndWithoutProgressWindow)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

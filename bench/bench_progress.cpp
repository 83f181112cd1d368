// The TIFF export of 200 frames of 512 x 512 (the export benchmark's movie),
// and the motion correction of 100 such frames, each with the progress window
// up beside the same work without it, in turns within each iteration. The
// window's share is the ratio of the two (target: within 10 %). Each run is
// timed whole, from taking the window to hiding it. The window has been shown
// once before the first run, as the program's windows have been by the time a
// user starts a long operation; the motion correction is also timed with a
// window made anew for each run (its first showing, as at the program's first
// run when the window is made by its first use). Run it under a real display
// (xvfb-run -a, with a window manager: tests/support/with-window-manager) to
// count the window system's mapping and repaints; without one it runs on the
// offscreen platform.
#include "benchdatafile.h"
#include "benchnoui.h"
#include "common/iprogress.h"
#include "datafile/tjovfile.h"
#include "datafile/tmotioncorrection.h"
#include "sidebyside.h"
#include "viewer/tprogressform.h"

#include <QApplication>
#include <QDir>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr int kSide = 512, kExportFrames = 200, kMotionFrames = 100;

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
        // The process's first window costs what any first window costs (the
        // fonts' glyphs, the window system's buffers), which a user's program
        // has paid with its own windows before its first long operation.
        form->ShowProgress();
        while (!form->windowHandle()->isExposed())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        form->HideProgress();
        QApplication::processEvents();
        exportDoc = movie(QStringLiteral("movie.qyf"), kExportFrames);
        motionDoc = movie(QStringLiteral("motion.qyf"), kMotionFrames);
    }
    // The scene goes at the program's exit, after the main thread's own data,
    // which a native window needs as it goes: the window and the application
    // are left to the process's end (the documents and the scratch folder go).
    ~Scene()
    {
        exportDoc.reset();
        motionDoc.reset();
        (void)form.release();
        (void)app.release();
    }
    std::unique_ptr<TJovFile> movie(const QString &name, int frames)
    {
        const QString path = QDir(scratch.path()).filePath(name);
        orlix::bench::writeExportMovie(path, kSide, frames);
        std::unique_ptr<TJovFile> doc = TJovFile::CreateSimple(path, ui);
        if (!doc || !doc->OpenedOK())
            std::abort();
        return doc;
    }
    // One run of work over steps frames of doc, with or without the window
    // under a run, as the windows drive it, the window made anew when fresh;
    // milliseconds of the work.
    double runOnce(TJovFile &doc, bool window, int steps, const std::function<void()> &work,
                   bool fresh = false)
    {
        if (window && fresh)
            form = std::make_unique<TProgressForm>();
        SetProgressForm(window ? form.get() : nullptr);
        std::optional<TProgressRun> run;
        if (window) {
            run.emplace(&doc);
            if (!*run)
                std::abort();
            run->Start(steps);
        }
        const double ms = orlix::bench::millisecondsOf(work);
        run.reset();
        SetProgressForm(nullptr);
        return ms;
    }
    double exportOnce(bool window)
    {
        const QString out = QDir(scratch.path()).filePath(QStringLiteral("movie.tif"));
        return runOnce(*exportDoc, window, kExportFrames, [&] {
            benchmark::DoNotOptimize(
                exportDoc->MakeTIFF(out, false, {true, false, false, false}, 0, kExportFrames - 1));
        });
    }
    // Against the first frame, the 3 x 3 low-pass filter, no rolling average.
    double correctIn(bool window, bool fresh)
    {
        const QString out = QDir(scratch.path()).filePath(QStringLiteral("motion_MC.qyf"));
        return runOnce(
            *motionDoc, window, kMotionFrames,
            [&] {
                TFileErr fe = feOK;
                if (!motionDoc->MakeMotionCorrectionFile(out, fe, 0, 0, MCF_LOWPASS, 3, 1))
                    std::abort();
            },
            fresh);
    }
    double correctOnce(bool window) { return correctIn(window, false); }
    double correctInFreshWindowOnce(bool window) { return correctIn(window, true); }

    orlix::bench::ScratchFolder scratch{QStringLiteral("progress"), false};
    orlix::bench::NoUi ui;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<TProgressForm> form;
    std::unique_ptr<TJovFile> exportDoc, motionDoc;
};

Scene &scene()
{
    static Scene s;
    return s;
}

// Times once(true) beside once(false), three runs of each per iteration.
void compare(benchmark::State &state, double (Scene::*once)(bool), int frames)
{
    Scene &s = scene();
    const std::vector<double> ms =
        orlix::bench::timeSideBySide(state,
                                     {orlix::bench::timed([&] { (s.*once)(true); }),
                                      orlix::bench::timed([&] { (s.*once)(false); })},
                                     3);
    if (ms.empty())
        return;
    state.counters["window_ms"] = ms[0];
    state.counters["bare_ms"] = ms[1];
    state.counters["window_over_bare"] = ms[0] / ms[1];
    state.counters["window_us_per_frame"] = (ms[0] - ms[1]) * 1e3 / frames;
}

void BM_TIFFExportWithAndWithoutProgressWindow(benchmark::State &state)
{
    compare(state, &Scene::exportOnce, kExportFrames);
}
BENCHMARK(BM_TIFFExportWithAndWithoutProgressWindow)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_MotionCorrectionWithAndWithoutProgressWindow(benchmark::State &state)
{
    compare(state, &Scene::correctOnce, kMotionFrames);
}
BENCHMARK(BM_MotionCorrectionWithAndWithoutProgressWindow)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_MotionCorrectionInAFreshProgressWindow(benchmark::State &state)
{
    compare(state, &Scene::correctInFreshWindowOnce, kMotionFrames);
}
BENCHMARK(BM_MotionCorrectionInAFreshProgressWindow)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

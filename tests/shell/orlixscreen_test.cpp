// The real program on a real X server (run by CTest through xvfb-run) with a
// window manager: it starts with a data file, the login is answered with the
// Return key, and a screenshot of the whole screen shows the file's two
// channels, uncovered, in the active viewer.

#include "testsupport.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>

#include <gtest/gtest.h>

namespace {

using orlix::test::runProgram;
using orlix::test::waitFor;

// Pixels of the sample's patterns: the red gradient (channel 0) has many
// levels of pure red, the rings (channel 1) are full green.
struct PatternPixels
{
    int redLevels = 0;
    int fullGreen = 0;
};

PatternPixels patternPixels(const QImage &shot)
{
    QSet<int> reds;
    PatternPixels out;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (qGreen(p) == 0 && qBlue(p) == 0 && qRed(p) > 0)
                reds.insert(qRed(p));
            if (p == qRgb(0, 255, 0))
                ++out.fullGreen;
        }
    out.redLevels = int(reds.size());
    return out;
}

TEST(OrlixScreen, LoginThenTheViewerOfTheCommandLineFile)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !orlix::test::haveProgram("xdotool") ||
        !orlix::test::haveProgram("import"))
        GTEST_SKIP() << "needs an X server, xdotool and import (run by the xvfb test)";
    orlix::test::ScratchDir dir;
    // A window manager stacks and focuses the windows as a desktop does.
    orlix::test::WindowManager windowManager;
    const bool managed = orlix::test::haveProgram("openbox");
    if (managed) {
        ASSERT_TRUE(windowManager.start()) << windowManager.error().toStdString();
    }
    QProcess orlix;
    orlix.setProcessEnvironment(orlix::test::programEnvironment(dir));
    orlix.setProcessChannelMode(QProcess::ForwardedChannels);
    // The program opens its data files exclusively: a copy of its own keeps
    // another process that has the build's sample open from refusing it.
    const QString sample = dir.path() + QStringLiteral("/sample.qyf");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORLIX_SAMPLE), sample));
    orlix.start(ORLIX_PROGRAM, {sample});
    ASSERT_TRUE(orlix.waitForStarted());

    // The login window offers the first user; Return presses its default OK.
    const bool loggedIn = waitFor(
        [] {
            const auto found = runProgram("xdotool", {"search", "--name", "Orlix Login"});
            const QByteArray id = found.out.split('\n').value(0).trimmed();
            return found.exitCode == 0 && !id.isEmpty() &&
                   orlix::test::typeInWindow(QString::fromLatin1(id), {"key", "Return"});
        },
        std::chrono::seconds(60), std::chrono::milliseconds(100));
    ASSERT_TRUE(loggedIn) << "no login window";

    // The viewer shows the file's first frame: grab the screen until it appears.
    const QString out = qEnvironmentVariable("ORLIX_SCREENSHOT_DIR", dir.path()) +
                        QStringLiteral("/orlix_screenshot.png");
    // Nothing is raised by hand: the file's viewer must come up in front,
    // not covered by the file manager.
    PatternPixels seen;
    bool grabbed = true;
    waitFor(
        [&] {
            grabbed = runProgram("import", {"-window", "root", out}).exitCode == 0;
            seen = grabbed ? patternPixels(QImage(out)) : PatternPixels();
            return !grabbed || (seen.redLevels >= 200 && seen.fullGreen >= 5000);
        },
        std::chrono::seconds(60), std::chrono::milliseconds(250));
    ASSERT_TRUE(grabbed) << "import could not grab the screen";
    EXPECT_GE(seen.redLevels, 200) << "the gradient is not on the screen: " << out.toStdString();
    EXPECT_GE(seen.fullGreen, 5000) << "the rings are not on the screen: " << out.toStdString();
    ASSERT_EQ(orlix.state(), QProcess::Running);
    if (managed) {
        const auto active = runProgram("xdotool", {"getactivewindow", "getwindowname"});
        EXPECT_TRUE(active.out.contains("sample.qyf - Viewer 1")) << active.out.toStdString();
    }

    // File, Exit on the main window ends the program although the viewer is open.
    const auto main = runProgram("xdotool", {"search", "--onlyvisible", "--name", "^Orlix$"});
    const QString mainId = QString::fromLatin1(main.out.split('\n').value(0).trimmed());
    EXPECT_TRUE(orlix::test::typeInWindow(mainId, {"key", "alt+f", "sleep", "0.5", "key", "e"}));
    const bool ended = orlix.waitForFinished(60000);
    EXPECT_TRUE(ended) << "the program did not end with its main window";
    if (!ended) {
        orlix.kill();
        orlix.waitForFinished(10000);
    }
    EXPECT_EQ(orlix.exitStatus(), QProcess::NormalExit);
    windowManager.stop();
}

} // namespace

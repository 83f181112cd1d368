// The real program on a real X server (run by CTest through xvfb-run) with a
// window manager: the script window runs an endless loop in each language,
// Ctrl+F11 pressed twice asks once whether to abort it, and Yes ends the run.
// SpiderMonkey is loaded only once the script window makes a JScript engine.

#include "testsupport.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

namespace {

using orlix::test::runProgram;
using orlix::test::waitFor;
using namespace std::chrono_literals;

// Each check runs xdotool: a pause between them leaves the X server to the program.
constexpr std::chrono::milliseconds kPoll = 200ms;

QStringList windows(const QString &name)
{
    const auto found = runProgram("xdotool", {"search", "--onlyvisible", "--name", name});
    QStringList ids;
    for (const QByteArray &line : found.out.split('\n'))
        if (!line.trimmed().isEmpty())
            ids << QString::fromLatin1(line.trimmed());
    return ids;
}

bool xdo(const QStringList &args)
{
    return runProgram("xdotool", args).exitCode == 0;
}

struct Geometry
{
    int x = 0, y = 0, width = 0, height = 0;
};

Geometry geometryOf(const QString &id)
{
    Geometry g;
    const auto out = runProgram("xdotool", {"getwindowgeometry", "--shell", id}).out;
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> kv = line.split('=');
        if (kv.size() != 2)
            continue;
        const int v = kv[1].trimmed().toInt();
        if (kv[0] == "X")
            g.x = v;
        else if (kv[0] == "Y")
            g.y = v;
        else if (kv[0] == "WIDTH")
            g.width = v;
        else if (kv[0] == "HEIGHT")
            g.height = v;
    }
    return g;
}

// Whether openbox has framed the window (it sets the frame's extents when it
// manages one).
bool framed(const QString &id)
{
    return runProgram("xprop", {"-id", id, "_NET_FRAME_EXTENTS"}).out.contains(" = ");
}

// Red text pixels at the left end of the script window's status bar, where
// "Script Running" shows in red and "Ready" in black.
int redStatusPixels(const QString &shotPath, const Geometry &g)
{
    const QImage shot(shotPath);
    int red = 0;
    const int bottom = g.y + g.height;
    for (int y = std::max(0, bottom - 60); y < std::min(shot.height(), bottom + 10); ++y)
        for (int x = std::max(0, g.x); x < std::min(shot.width(), g.x + 150); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (qRed(p) > 180 && qGreen(p) < 80 && qBlue(p) < 80)
                ++red;
        }
    return red;
}

// Whether the process has a library of that name mapped.
bool hasLibrary(qint64 pid, const QByteArray &name)
{
    return orlix::test::readFile(QStringLiteral("/proc/%1/maps").arg(pid)).contains(name);
}

struct Language
{
    const char *name;
    bool vbScript;
    const char *endlessLoop;
};

class ScriptAbortKey : public ::testing::TestWithParam<Language>
{
};

TEST_P(ScriptAbortKey, CtrlF11AsksOnceAndYesEndsAnEndlessRun)
{
    const Language &language = GetParam();
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !orlix::test::haveProgram("xdotool") ||
        !orlix::test::haveProgram("import") || !orlix::test::haveProgram("openbox"))
        GTEST_SKIP() << "needs an X server, openbox, xdotool and import (run by the xvfb test)";
    orlix::test::ScratchDir dir;
    ASSERT_TRUE(orlix::test::writeFile(dir.file("config/Orlix.ini"),
                                       QByteArray("[Scripting engine]\nVBScript=") +
                                           (language.vbScript ? "1" : "0") + "\n"));
    orlix::test::WindowManager windowManager;
    ASSERT_TRUE(windowManager.start()) << windowManager.error().toStdString();
    QProcess orlix;
    orlix.setProcessEnvironment(orlix::test::programEnvironment(dir));
    orlix.setProcessChannelMode(QProcess::ForwardedChannels);
    orlix.start(ORLIX_PROGRAM, {});
    ASSERT_TRUE(orlix.waitForStarted());
    const auto stop = [&] {
        orlix.kill();
        orlix.waitForFinished(60000);
        windowManager.stop();
    };

    // The login window's default OK.
    QString login;
    ASSERT_TRUE(waitFor([&] { return !(login = windows("Orlix Login").value(0)).isEmpty(); }, 60s, kPoll));
    ASSERT_TRUE(orlix::test::typeInWindow(login, {"key", "Return"}));
    QString mainId;
    ASSERT_TRUE(waitFor([&] { return !(mainId = windows("^Orlix$").value(0)).isEmpty(); }, 60s, kPoll));
    QThread::msleep(1000);
    // Neither the script engine nor the cloud's HTTP and signing libraries are
    // loaded before their first use.
    for (const char *library : {"libmozjs", "libcurl", "libcrypto"})
        EXPECT_FALSE(hasLibrary(orlix.processId(), library)) << library;

    // Windows > Scripting IDE.
    ASSERT_TRUE(
        xdo({"windowactivate", "--sync", mainId, "key", "alt+w", "sleep", "0.5", "key", "s"}));
    QString ide;
    ASSERT_TRUE(
        waitFor([&] { return !(ide = windows("^Scripting Integrated").value(0)).isEmpty(); }, 60s, kPoll));
    // Where openbox has placed it: framed, and the same at two looks in a row.
    Geometry g;
    ASSERT_TRUE(waitFor(
        [&] {
            const Geometry before = g;
            g = geometryOf(ide);
            return framed(ide) && g.width > 0 && g.x == before.x && g.y == before.y &&
                   g.width == before.width && g.height == before.height;
        },
        60s, kPoll));
    EXPECT_EQ(hasLibrary(orlix.processId(), "libmozjs"), !language.vbScript);

    // An endless loop as the global code (the editor fills the window's middle), then Run Script.
    ASSERT_TRUE(
        xdo({"windowactivate", "--sync", ide, "mousemove", QString::number(g.x + g.width / 2),
             QString::number(g.y + g.height / 2), "click", "1", "sleep", "0.3", "key", "ctrl+a",
             "type", "--delay", "30", language.endlessLoop}));
    ASSERT_TRUE(
        xdo({"windowactivate", "--sync", mainId, "key", "alt+s", "sleep", "0.5", "key", "r"}));
    const QString shot = qEnvironmentVariable("ORLIX_SCREENSHOT_DIR", dir.path()) +
                         QStringLiteral("/orlix_scriptabort_%1.png").arg(language.name);
    const auto redNow = [&] {
        return runProgram("import", {"-window", "root", shot}).exitCode == 0
                   ? redStatusPixels(shot, g)
                   : -1;
    };
    EXPECT_TRUE(waitFor([&] { return redNow() > 20; }, 60s, kPoll))
        << "no run shown: " << shot.toStdString();

    // Ctrl+F11 twice: one question.
    ASSERT_TRUE(xdo(
        {"windowactivate", "--sync", ide, "key", "ctrl+F11", "sleep", "0.5", "key", "ctrl+F11"}));
    QStringList boxes;
    ASSERT_TRUE(waitFor([&] { return !(boxes = windows("^Information$")).isEmpty(); }, 60s, kPoll));
    QThread::msleep(1500);
    EXPECT_EQ(windows("^Information$").size(), 1);

    // Yes (the default button) ends the run: the status goes back to "Ready" in black.
    ASSERT_TRUE(orlix::test::typeInWindow(boxes[0], {"key", "Return"}, true));
    EXPECT_TRUE(waitFor([&] { return windows("^Information$").isEmpty(); }, 60s, kPoll));
    EXPECT_TRUE(waitFor([&] { return redNow() == 0; }, 60s, kPoll))
        << "the run did not end: " << shot.toStdString();
    EXPECT_EQ(orlix.state(), QProcess::Running);
    stop();
}

INSTANTIATE_TEST_SUITE_P(Languages, ScriptAbortKey,
                         ::testing::Values(Language{"VBScript", true, "Do: Loop"},
                                           Language{"JScript", false, "for (;;) {}"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

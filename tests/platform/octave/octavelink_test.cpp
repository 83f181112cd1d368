#include "platform/octave/octavelink.h"
#include "platform/octave/octaveserver.h"

#include "platform/com/bstr.h"
#include "platform/com/comerror.h"
#include "platform/com/dispatchcall.h"
#include "platform/com/safearray.h"

#include "tests/support/testpump.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <limits>
#include <sys/stat.h>

using namespace orlix::com;
using namespace orlix::octave;
using orlix::test::ScopedEnv;
using orlix::test::ScratchDir;
using orlix::test::TestPump;
using orlix::test::waitFor;

namespace {

// True once the process is gone or only a zombie waiting for its reaper.
bool processGone(qint64 pid)
{
    const QByteArray stat = orlix::test::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.isEmpty())
        return true;
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.size() > close + 2 && stat.at(close + 2) == 'Z';
}

// True when no live process (zombies aside) is left in the process group.
bool groupGone(qint64 pgid)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &e : entries) {
        bool isPid = false;
        const qint64 pid = e.toLongLong(&isPid);
        if (!isPid || processGone(pid))
            continue;
        const QByteArray stat = orlix::test::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields.at(2).toLongLong() == pgid)
            return false;
    }
    return true;
}

constexpr std::chrono::seconds kGoneLimit{60};
constexpr std::chrono::milliseconds kGonePoll{50};

// Waits generously (a loaded machine) for a killed group's last process to go:
// the kill is delivered while the caller goes on.
bool waitGroupGone(qint64 pgid)
{
    return waitFor([pgid] { return groupGone(pgid); }, kGoneLimit, kGonePoll);
}

// Waits generously (a loaded machine) for a process to go.
bool waitGone(qint64 pid)
{
    return waitFor([pid] { return processGone(pid); }, kGoneLimit, kGonePoll);
}

std::string text(const Variant &v)
{
    return v.vt == VT_BSTR ? BStr::copyOf(v.bstrVal).toUtf8() : std::string("<not text>");
}

// The folder under which the link makes the folders Octave works in.
QString workParent(const ScratchDir &data)
{
    return data.file("orlix/octave");
}

class OctaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folders Octave works in go to a data folder of the test's own.
        env.set("XDG_DATA_HOME", data.path());
        QString error;
        link = new OctaveLink;
        server = OctaveServer::start(link, &error);
        ASSERT_TRUE(server) << error.toStdString();
    }
    void TearDown() override { server.reset(); }

    // Execute called late-bound by name, as the console does.
    HRESULT execute(const std::string &command, std::string *output = nullptr)
    {
        Variant arg(BStr::fromUtf8(command).str());
        Variant result;
        const HRESULT hr = callMethod(server.get(), u"Execute", {&arg, 1}, &result);
        if (output)
            *output = SUCCEEDED(hr) ? text(result) : BStr(currentErrorDescription()).toUtf8();
        return hr;
    }
    std::string run(const std::string &command)
    {
        std::string out;
        EXPECT_EQ(execute(command, &out), S_OK) << command << ": " << out;
        return out;
    }
    HRESULT put(const std::u16string &name, const std::u16string &workspace, Variant real,
                Variant imaginary = {})
    {
        Variant args[] = {Variant(name), Variant(workspace), std::move(real), std::move(imaginary)};
        return callMethod(server.get(), u"PutFullMatrix", args);
    }
    // Interrupts the next command once the link reports it busy, as the busy box's button does.
    void interruptWhenBusy()
    {
        QObject::connect(link, &OctaveLink::busyChanged, link, [this](bool busy) {
            if (busy)
                link->interrupt();
        });
    }

    ScratchDir data;
    ScopedEnv env;
    TestPump pump;              // the link's waits pass the queue here
    OctaveLink *link = nullptr; // owned by server
    ComPtr<IDispatch> server;
};

TEST_F(OctaveTest, ExecuteReturnsOutputAndFailsWithOctavesMessage)
{
    EXPECT_EQ(run("x = 5"), "x = 5\n");
    EXPECT_EQ(run("disp (x * 2); y = [1 2; 3 4];"), "10\n");
    EXPECT_EQ(run("printf ('%s|', 'h\xc3\xa9llo'); disp (size (y))"), "h\xc3\xa9llo|   2   2\n");

    std::string message;
    EXPECT_TRUE(FAILED(execute("error ('boom %d', 3)", &message)));
    EXPECT_EQ(message, "boom 3");
    EXPECT_TRUE(FAILED(execute("undefined_thing_here", &message)));
    EXPECT_NE(message.find("undefined_thing_here"), std::string::npos) << message;
    // Quotes and line breaks are data, not Octave text around the command.
    EXPECT_EQ(run("s = 'a''b\"c'; disp (s)\ndisp (x)"), "a'b\"c\n5\n");
    // An error leaves the workspace as it was.
    EXPECT_EQ(run("disp (x)"), "5\n");

    // The text may come by reference as a variant, as the console passes it.
    Variant inner(u"disp (x + 1)");
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_VARIANT;
    ref.pvarVal = &inner;
    Variant arg = Variant::adopt(ref);
    Variant result;
    ASSERT_EQ(callMethod(server.get(), u"Execute", {&arg, 1}, &result), S_OK);
    EXPECT_EQ(text(result), "6\n");
    arg = Variant();
}

TEST_F(OctaveTest, MatricesArriveColumnMajorWithEveryDouble)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // One dimension: an n × 1 column.
    SafeArray v = SafeArray::vector(VT_R8, 0, 4);
    {
        SafeArray::Access<double> a(v.get());
        a.data()[0] = 0.1;
        a.data()[1] = nan;
        a.data()[2] = inf;
        a.data()[3] = -inf;
    }
    Variant vec;
    vec.vt = VT_ARRAY | VT_R8;
    vec.parray = v.detach();
    ASSERT_EQ(put(u"ROI_1", u"base", vec), S_OK) << BStr(currentErrorDescription()).toUtf8();
    EXPECT_EQ(run("disp (size (ROI_1)); printf ('%.17g ', ROI_1)"),
              "   4   1\n0.10000000000000001 NaN Inf -Inf ");

    // Two dimensions with lower bounds of 1: element (r, c) at r + c × rows.
    SafeArray m(VT_R8, {SAFEARRAYBOUND{2, 1}, SAFEARRAYBOUND{3, 1}});
    {
        SafeArray::Access<double> a(m.get());
        for (int i = 0; i < 6; ++i)
            a.data()[i] = i + 1 + 1e-15;
    }
    // By reference, with an empty VT_R8 array as the imaginary part.
    SAFEARRAY *raw = m.get();
    Variant byRef;
    byRef.vt = VT_BYREF | VT_ARRAY | VT_R8;
    byRef.pparray = &raw;
    Variant emptyImag;
    emptyImag.vt = VT_ARRAY | VT_R8;
    emptyImag.parray = nullptr;
    ASSERT_EQ(put(u"frame", u"base", byRef, emptyImag), S_OK)
        << BStr(currentErrorDescription()).toUtf8();
    byRef = Variant();
    EXPECT_EQ(run("disp (size (frame)); printf ('%.17g ', frame(1, :))"),
              "   2   3\n1.0000000000000011 3.0000000000000009 5.0000000000000009 ");

    // "workspace" means the global workspace, which the base does not see undeclared.
    SafeArray g = SafeArray::vector(VT_R8, 0, 1);
    SafeArray::Access<double>(g.get()).data()[0] = 42;
    Variant gv;
    gv.vt = VT_ARRAY | VT_R8;
    gv.parray = g.detach();
    ASSERT_EQ(put(u"G", u"workspace", gv), S_OK) << BStr(currentErrorDescription()).toUtf8();
    EXPECT_EQ(run("disp (exist ('G'))"), "0\n");
    EXPECT_EQ(run("global G; disp (G)"), "42\n");

    // The private matrix file is gone after each call.
    EXPECT_FALSE(
        QFile::exists(QString::fromStdString(run("printf ('%s', getenv ('ORLIX_LINK_DIR'))")) +
                      QStringLiteral("/matrix")));
}

TEST_F(OctaveTest, RefusesBadNamesWorkspacesAndArraysBeforeOctaveSeesThem)
{
    ScratchDir scratch;
    run("cd ('" + QDir(scratch.path()).absolutePath().toStdString() + "')");
    auto column = [] {
        SafeArray a = SafeArray::vector(VT_R8, 0, 2);
        Variant v;
        v.vt = VT_ARRAY | VT_R8;
        v.parray = a.detach();
        return v;
    };
    const std::u16string longName(64, u'a');
    struct Case
    {
        std::u16string name;
        std::u16string workspace;
    } cases[] = {
        {u"1a", u"base"},
        {u"a b", u"base"},
        {u"end", u"base"},
        {u"x;system('touch f')", u"base"},
        {longName, u"base"},
        {u"", u"base"},
        {u"_x", u"base"},
        {u"x", u"caller"},
        {u"x", u"Base"},
        {u"x", u""},
        {u"x", u"base;system('touch f')"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(put(c.name, c.workspace, column()), E_INVALIDARG)
            << BStr(c.name).toUtf8() << " in " << BStr(c.workspace).toUtf8();
        EXPECT_FALSE(currentErrorDescription().empty());
    }
    EXPECT_TRUE(QDir(scratch.path()).isEmpty());
    EXPECT_EQ(run("disp (numel (who ()))"), "0\n");

    // The longest name Octave takes passes.
    EXPECT_EQ(put(std::u16string(63, u'a'), u"base", column()), S_OK);

    // Arrays other than doubles in one or two dimensions, and complex parts.
    Variant notArray(u"1 2 3");
    EXPECT_TRUE(FAILED(put(u"x", u"base", notArray)));
    SafeArray cube(VT_R8, {SAFEARRAYBOUND{2, 0}, SAFEARRAYBOUND{2, 0}, SAFEARRAYBOUND{2, 0}});
    Variant c3;
    c3.vt = VT_ARRAY | VT_R8;
    c3.parray = cube.detach();
    EXPECT_EQ(put(u"x", u"base", c3), E_INVALIDARG);
    EXPECT_EQ(put(u"x", u"base", column(), column()), E_INVALIDARG);
    EXPECT_EQ(run("disp (exist ('x'))"), "0\n");
}

TEST_F(OctaveTest, InterruptStopsTheCommandAndKeepsTheWorkspace)
{
    run("x = 5;");
    interruptWhenBusy();
    std::string message;
    EXPECT_TRUE(FAILED(execute("while true, end", &message)));
    EXPECT_EQ(message, "interrupted");
    EXPECT_EQ(run("disp (x)"), "5\n");

    // The shell's child gets the interrupt too; system() then returns.
    execute("system ('sleep 30');", &message);
    EXPECT_EQ(run("disp (x)"), "5\n");

    EXPECT_TRUE(link->isRunning());
}

TEST_F(OctaveTest, InterruptedKeyboardEndsOctave)
{
    const qint64 pid = link->processId();
    bool ended = false;
    QObject::connect(link, &OctaveLink::ended, [&] { ended = true; });
    interruptWhenBusy();
    EXPECT_TRUE(FAILED(execute("keyboard")));
    EXPECT_FALSE(link->isRunning());
    EXPECT_TRUE(waitGone(pid)); // killed, and seen out without a wait
    QCoreApplication::processEvents();
    EXPECT_TRUE(ended);
    std::string message;
    EXPECT_TRUE(FAILED(execute("1", &message)));
    EXPECT_EQ(message, "Octave has ended");
}

TEST_F(OctaveTest, ACommandWhileBusyIsRefused)
{
    QString secondError;
    bool second = true;
    QObject::connect(link, &OctaveLink::busyChanged, link, [&](bool busy) {
        if (!busy)
            return;
        QByteArray out;
        second = link->execute("1", &out, &secondError);
        link->interrupt();
    });
    EXPECT_TRUE(FAILED(execute("while true, end")));
    EXPECT_FALSE(second);
    EXPECT_EQ(secondError, QStringLiteral("Octave is busy with another command."));
    EXPECT_EQ(run("disp (1)"), "1\n");
}

TEST_F(OctaveTest, QuitAndReleaseReapTheChild)
{
    const qint64 pid = link->processId();
    const QString dir = QString::fromStdString(run("printf ('%s', getenv ('ORLIX_LINK_DIR'))"));
    EXPECT_TRUE(QFileInfo(dir).isDir());
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(callMethod(server.get(), u"Quit"), S_OK);
    EXPECT_FALSE(link->isRunning());
    EXPECT_TRUE(waitGone(pid));
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(dir); }, kGoneLimit, kGonePoll));
    // Nothing was saved: the folder Octave worked in goes too.
    EXPECT_TRUE(waitFor([&] { return QDir(workParent(data)).isEmpty(); }, kGoneLimit, kGonePoll));

    // Releasing a running link quits too, its group included.
    QString error;
    auto *second = new OctaveLink;
    server = OctaveServer::start(second, &error);
    ASSERT_TRUE(server) << error.toStdString();
    link = second;
    run("system ('sleep 300 &');");
    const qint64 pid2 = second->processId();
    server.reset();
    EXPECT_TRUE(waitGone(pid2));
    EXPECT_TRUE(waitGroupGone(pid2)); // what it started in the background went too
}

TEST_F(OctaveTest, AChildThatExitsByItselfFailsTheCall)
{
    const qint64 pid = link->processId();
    bool ended = false;
    QObject::connect(link, &OctaveLink::ended, [&] { ended = true; });
    std::string message;
    EXPECT_TRUE(FAILED(execute("exit", &message)));
    EXPECT_EQ(message, "Octave has ended");
    EXPECT_TRUE(processGone(pid));
    QCoreApplication::processEvents();
    EXPECT_TRUE(ended);
}

TEST_F(OctaveTest, AnInterruptThatMissesItsCommandSparesTheNext)
{
    run("x = 5;");
    // Interrupts at moments around the end of a short command: before it is
    // read, while it runs, after its answer. The next command must not suffer.
    for (int i = 0; i < 20; ++i) {
        bool sent = false;
        QTimer::singleShot((i * 7) % 60, link, [this, &sent] {
            link->interrupt();
            sent = true;
        });
        std::string message;
        if (FAILED(execute("pause (0.03); y = 1;", &message))) {
            EXPECT_EQ(message, "interrupted") << i;
        }
        while (!sent)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ASSERT_TRUE(link->isRunning()) << i;
        EXPECT_EQ(run("disp (x)"), "5\n") << i;
    }
}

// What a command saves under a relative name goes to a new folder of the
// user's data, 0700 whatever the umask, and stays when Octave ends; each
// start makes a folder of its own, passing over names that are taken by
// anything planted there, never following it.
TEST(OctaveStart, WhatACommandSavesStaysInANewFolderOfTheUsersData)
{
    const TestPump pump;
    ScratchDir data, temp, victim;
    ScopedEnv env;
    env.set("XDG_DATA_HOME", data.path());
    env.set("TMPDIR", temp.path());
    // The names of the coming minute: the first taken by a link to another
    // folder, the second by a file, the third by a link that leads nowhere.
    const QString parent = workParent(data);
    ASSERT_TRUE(QDir().mkpath(parent));
    const QDateTime now = QDateTime::currentDateTime();
    QStringList planted;
    for (int second = -1; second < 60; ++second) {
        const QString stem =
            parent + QLatin1Char('/') + now.addSecs(second).toString("yyyyMMdd-HHmmss");
        ASSERT_TRUE(QFile::link(victim.path(), stem + "-1"));
        ASSERT_TRUE(orlix::test::writeFile(stem + "-2", "planted"));
        ASSERT_TRUE(QFile::link(victim.file("nowhere"), stem + "-3"));
        planted << stem + "-1" << stem + "-2" << stem + "-3";
    }

    QString first;
    {
        const mode_t umask = ::umask(0);
        QString error;
        ComPtr<IDispatch> server = OctaveServer::start(&error);
        ::umask(umask);
        ASSERT_TRUE(server) << error.toStdString();
        OctaveLink *link = OctaveServer::linkOf(server.get());
        first = link->workFolder();
        EXPECT_EQ(QFileInfo(first).absolutePath(), parent);
        EXPECT_TRUE(first.endsWith("-4")) << first.toStdString();
        struct stat st = {};
        ASSERT_EQ(::lstat(QFile::encodeName(first).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, ::getuid());
        EXPECT_TRUE(QDir(first).isEmpty());
        QByteArray output;
        EXPECT_TRUE(link->execute("disp (pwd ()); x = magic (4); save results.mat x", &output,
                                  &error))
            << error.toStdString();
        EXPECT_EQ(output, QFile::encodeName(first) + "\n");
        EXPECT_TRUE(QFileInfo(first + "/results.mat").isFile());
    }
    // Octave has ended; the link's own folder is gone, what was saved stays.
    EXPECT_TRUE(waitFor([&] { return QDir(temp.path()).isEmpty(); }, kGoneLimit, kGonePoll));
    EXPECT_EQ(QDir(first).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"results.mat"});
    EXPECT_TRUE(QDir(victim.path()).isEmpty());
    for (const QString &p : planted)
        EXPECT_TRUE(QFileInfo(p).isSymLink() || QFileInfo(p).isFile()) << p.toStdString();

    // The next start works in a folder of its own, and reads the file back.
    QString error;
    ComPtr<IDispatch> server = OctaveServer::start(&error);
    ASSERT_TRUE(server) << error.toStdString();
    OctaveLink *link = OctaveServer::linkOf(server.get());
    EXPECT_NE(link->workFolder(), first);
    EXPECT_TRUE(QDir(link->workFolder()).isEmpty());
    QByteArray output;
    EXPECT_TRUE(link->execute(QStringLiteral("load ('%1/results.mat'); disp (x(2, 3))")
                                  .arg(first)
                                  .toUtf8(),
                              &output, &error))
        << error.toStdString();
    EXPECT_EQ(output, "10\n");
}

// Octave runs none of what lies in the folder the program works in (where
// Octave would look for functions before its own), nor what its own
// environment variables would add at its start: each planted file leaves a
// marker when it runs.
TEST(OctaveStart, NothingInTheWorkingFolderOrFromOctavesVariablesRuns)
{
    const TestPump pump;
    ScratchDir work, extra, markers;
    const auto marking = [&](const QString &name) {
        return QStringLiteral("fclose (fopen ('%1', 'w'));\n").arg(markers.file(name)).toUtf8();
    };
    for (const char *function : {"fullfile", "addpath", "getenv", "fread", "evalin", "disp"}) {
        const QString name = QString::fromLatin1(function);
        ASSERT_TRUE(orlix::test::writeFile(work.file(name + QStringLiteral(".m")),
                                           "function varargout = " + name.toUtf8() +
                                               " (varargin)\n" + marking(name) +
                                               "error ('planted');\nendfunction\n"));
    }
    ASSERT_TRUE(orlix::test::writeFile(work.file(".octaverc"), marking("octaverc")));
    ASSERT_TRUE(orlix::test::writeFile(work.file("site.m"), marking("site")));
    ASSERT_TRUE(orlix::test::writeFile(extra.file("PKG_ADD"), marking("PKG_ADD")));
    ScratchDir data;
    ScopedEnv env;
    env.set("XDG_DATA_HOME", data.path());
    env.set("OCTAVE_PATH", extra.path());
    env.set("OCTAVE_SITE_INITFILE", work.file("site.m"));
    env.set("OCTAVE_INITFILE", work.file(".octaverc"));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    {
        QString error;
        ComPtr<IDispatch> server = OctaveServer::start(&error);
        ASSERT_TRUE(QDir::setCurrent(before));
        ASSERT_TRUE(server) << error.toStdString();
        OctaveLink *link = OctaveServer::linkOf(server.get());
        ASSERT_NE(link, nullptr);
        const double values[] = {1, 2, 3, 4};
        EXPECT_TRUE(link->putFullMatrix("m", "base", 2, 2, values, &error)) << error.toStdString();
        QByteArray output;
        EXPECT_TRUE(link->execute("disp (fullfile ('a', 'b')); disp (m(2, 1))", &output, &error))
            << error.toStdString();
        EXPECT_EQ(output, "a/b\n2\n");
    }
    QDir::setCurrent(before);
    EXPECT_EQ(QDir(markers.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST(OctaveStart, NoOctaveOnPathFailsTheStart)
{
    const TestPump pump;
    ScratchDir empty;
    ScopedEnv env;
    env.set("PATH", empty.path());
    env.set("XDG_DATA_HOME", empty.path());
    QString error;
    EXPECT_FALSE(OctaveServer::start(&error));
    EXPECT_FALSE(error.isEmpty());
}

// The link waits only through a pump its caller installed: without one
// nothing starts, and no private folder is made.
TEST(OctaveStart, WithoutAPumpNothingStarts)
{
    ScratchDir temp, data;
    ScopedEnv env;
    env.set("TMPDIR", temp.path());
    env.set("XDG_DATA_HOME", data.path());
    OctaveLink link;
    QString error;
    EXPECT_FALSE(link.start(&error));
    EXPECT_EQ(error, "Octave is waited for only through a window's wait.");
    EXPECT_EQ(link.processId(), 0);
    EXPECT_TRUE(QDir(temp.path()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(workParent(data)));
}

TEST(OctaveStart, ACrashOrSilenceFailsTheStartAndLeavesNothing)
{
    struct Case
    {
        const char *name;
        QByteArray script;
        const char *message;
    } cases[] = {
        {"crash", "#!/bin/sh\necho $$ > \"$0.pid\"\necho 'fatal: no display' >&2\nexit 3\n",
         "fatal: no display"},
        {"silence", "#!/bin/sh\necho $$ > \"$0.pid\"\nexec sleep 600\n", "did not answer"},
    };
    const TestPump pump;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ScratchDir temp; // where the private folder goes
        ScratchDir data; // where the folder Octave works in goes
        ScopedEnv env;
        env.set("TMPDIR", temp.path());
        env.set("XDG_DATA_HOME", data.path());
        const QString program = dir.file(QString::fromLatin1(c.name));
        ASSERT_TRUE(orlix::test::writeFile(program, c.script));
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        OctaveLink::Options options;
        options.program = program;
        options.startTimeoutMs = 3000;
        OctaveLink link(options);
        QString error;
        EXPECT_FALSE(link.start(&error));
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << error.toStdString();
        EXPECT_FALSE(link.isRunning());
        const qint64 pid =
            orlix::test::readFile(program + QStringLiteral(".pid")).trimmed().toLongLong();
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(waitGone(pid));
        // Seen out without a wait: the folder goes once the child has.
        EXPECT_TRUE(waitFor([&] { return QDir(temp.path()).isEmpty(); }, kGoneLimit, kGonePoll));
        EXPECT_TRUE(QDir(workParent(data)).isEmpty());
    }
}

// A program that cannot be run fails the start with the system's reason, as
// soon as that is known, and leaves nothing.
TEST(OctaveStart, AProgramThatCannotRunFailsTheStart)
{
    const TestPump pump;
    ScratchDir dir, temp, data;
    ScopedEnv env;
    env.set("TMPDIR", temp.path());
    env.set("XDG_DATA_HOME", data.path());
    const QString program = dir.file("not-a-program");
    ASSERT_TRUE(orlix::test::writeFile(program, "plain text\n"));
    OctaveLink::Options options;
    options.program = program;
    OctaveLink link(options);
    QString error;
    EXPECT_FALSE(link.start(&error));
    EXPECT_TRUE(error.startsWith("octave-cli could not be started: ")) << error.toStdString();
    EXPECT_FALSE(link.isRunning());
    EXPECT_TRUE(waitFor([&] { return QDir(temp.path()).isEmpty(); }, kGoneLimit, kGonePoll));
    EXPECT_TRUE(QDir(workParent(data)).isEmpty());
}

TEST(OctaveStart, AKilledParentTakesItsOctave)
{
    // The killed helper cannot clear its private folder: it goes with this one.
    ScratchDir temp, data;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    QProcess helper;
    helper.setProcessEnvironment(env);
    helper.start(QStringLiteral(ORLIX_OCTAVE_HELPER), {});
    ASSERT_TRUE(helper.waitForStarted());
    ASSERT_TRUE(helper.waitForReadyRead(180000)) << helper.readAllStandardError().toStdString();
    bool ok = false;
    const qint64 pid = helper.readLine().trimmed().toLongLong(&ok);
    ASSERT_TRUE(ok && pid > 0);
    EXPECT_FALSE(processGone(pid));
    ::kill(pid_t(helper.processId()), SIGKILL);
    helper.waitForFinished();
    EXPECT_TRUE(waitGone(pid));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

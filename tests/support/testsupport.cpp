#include "testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace orlix::test {

QString dataPath(const QString &relative)
{
    return QDir(QStringLiteral(ORLIX_TEST_DATA_DIR)).filePath(relative);
}

ScratchDir::ScratchDir() : m_dir(QDir::tempPath() + QStringLiteral("/orlix-test-XXXXXX")) {}

bool waitFor(const std::function<bool()> &pred, std::chrono::milliseconds limit,
             std::chrono::milliseconds pause)
{
    const QDeadlineTimer deadline(limit);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (pause.count() > 0)
            QThread::msleep(static_cast<unsigned long>(pause.count()));
    }
    return true;
}

ProcessResult runProgram(const QString &program, const QStringList &args,
                         const QByteArray &stdinData, int timeoutMs)
{
    ProcessResult result;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return result;
    if (!stdinData.isEmpty())
        p.write(stdinData);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return result;
    }
    result.out = p.readAllStandardOutput();
    result.err = p.readAllStandardError();
    result.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return result;
}

ProcessResult runPython(const QString &script, const QStringList &args, const QByteArray &stdinData)
{
    QStringList all{QStringLiteral("-c"), script};
    all += args;
    return runProgram(QStringLiteral("/usr/bin/python3"), all, stdinData);
}

bool haveProgram(const QString &program)
{
    if (QFileInfo(program).isAbsolute())
        return QFileInfo(program).isExecutable();
    return !QStandardPaths::findExecutable(program).isEmpty();
}

bool startWindowManager(QProcess &windowManager, std::chrono::milliseconds limit)
{
    windowManager.start(QStringLiteral("openbox"), {});
    if (!windowManager.waitForStarted())
        return false;
    const QDeadlineTimer deadline(limit);
    while (windowManager.state() == QProcess::Running) {
        const ProcessResult check =
            runProgram(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"}, {}, 5000);
        if (check.exitCode == 0 && check.out.contains("window id"))
            return true;
        if (deadline.hasExpired())
            break;
        QThread::msleep(100);
    }
    return false;
}

QProcessEnvironment programEnvironment(const ScratchDir &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.file("config"));
    env.insert("XDG_DATA_HOME", dir.file("data"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    return env;
}

bool typeInWindow(const QString &window, const QStringList &typing, bool activate)
{
    const QString focus =
        activate ? QStringLiteral("windowactivate") : QStringLiteral("windowfocus");
    return runProgram(QStringLiteral("xdotool"), {focus, QStringLiteral("--sync"), window})
                   .exitCode == 0 &&
           runProgram(QStringLiteral("xdotool"), typing).exitCode == 0;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

ScopedEnv::~ScopedEnv()
{
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
        if (it->wasSet)
            qputenv(it->name.constData(), it->value);
        else
            qunsetenv(it->name.constData());
    }
}

void ScopedEnv::remember(const char *name)
{
    m_saved.append({QByteArray(name), qgetenv(name), qEnvironmentVariableIsSet(name)});
}

void ScopedEnv::set(const char *name, const QString &value)
{
    remember(name);
    qputenv(name, value.toLocal8Bit());
}

void ScopedEnv::unset(const char *name)
{
    remember(name);
    qunsetenv(name);
}

} // namespace orlix::test

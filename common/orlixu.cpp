#include "common/orlixu.h"

#include <QCoreApplication>
#include <QDir>

#include <atomic>
#include <mutex>

namespace Orlixu {
namespace {

struct Strings
{
    std::mutex mutex;
    QString programName;
    QString sessionName;
    QString userName;
    QString dataDirectory;
    QString scriptDirectory;
    QString blogURL;
    QString vbScriptHelpPath;
};

Strings &strings()
{
    static Strings s;
    return s;
}

QString get(QString Strings::*field)
{
    Strings &s = strings();
    const std::lock_guard lock(s.mutex);
    return s.*field;
}

void set(QString Strings::*field, const QString &value)
{
    Strings &s = strings();
    const std::lock_guard lock(s.mutex);
    s.*field = value;
}

} // namespace

QString ProgramName()
{
    return get(&Strings::programName);
}
void SetProgramName(const QString &name)
{
    set(&Strings::programName, name);
}
QString SessionName()
{
    return get(&Strings::sessionName);
}
void SetSessionName(const QString &name)
{
    set(&Strings::sessionName, name);
}
QString UserName()
{
    return get(&Strings::userName);
}
void SetUserName(const QString &name)
{
    set(&Strings::userName, name);
}
QString DataDirectory()
{
    return get(&Strings::dataDirectory);
}
void SetDataDirectory(const QString &folder)
{
    set(&Strings::dataDirectory, folder);
}
QString ScriptDirectory()
{
    return get(&Strings::scriptDirectory);
}
void SetScriptDirectory(const QString &folder)
{
    set(&Strings::scriptDirectory, folder);
}
QString BlogURL()
{
    return get(&Strings::blogURL);
}
void SetBlogURL(const QString &url)
{
    set(&Strings::blogURL, url);
}
QString VBScriptHelpPath()
{
    return get(&Strings::vbScriptHelpPath);
}
void SetVBScriptHelpPath(const QString &path)
{
    set(&Strings::vbScriptHelpPath, path);
}
QString VBScriptHelpFile(const QString &setting)
{
    if (setting.isEmpty() || QDir::isAbsolutePath(setting))
        return setting;
    // Without an application object there is no program folder to take it in.
    const QString programFolder =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return programFolder.isEmpty() ? QString() : QDir(programFolder).absoluteFilePath(setting);
}

namespace {
std::atomic<bool> g_verboseTIFF{false};
}
bool VerboseTIFF()
{
    return g_verboseTIFF;
}
void SetVerboseTIFF(bool on)
{
    g_verboseTIFF = on;
}

} // namespace Orlixu

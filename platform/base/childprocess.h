#pragma once
// How the program finds the programs it starts: only in the absolute folders
// of PATH, never through a relative entry (".") that would name a program in
// whatever folder the program happens to run in.

#include <QDir>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace orlix {

// name itself when it holds a folder; else the program of that name in the
// first absolute folder of PATH that has it, or empty when none has.
inline QString findSystemProgram(const QString &name)
{
    if (name.contains(QLatin1Char('/')))
        return name;
    QStringList folders;
    for (const QString &folder : qEnvironmentVariable("PATH").split(QLatin1Char(':')))
        if (QDir::isAbsolutePath(folder))
            folders << folder;
    return folders.isEmpty() ? QString() : QStandardPaths::findExecutable(name, folders);
}

} // namespace orlix

#include "shell/fileassociation.h"

#include "common/userfile.h"
#include "platform/base/childprocess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

const QByteArray kMimeType = "application/x-qyf";
const QByteArray kDesktopFile = "orlix.desktop";
const QByteArray kDefaultGroup = "[Default Applications]";

// Empty for a file that cannot be read; a FIFO or a device is not waited on.
QByteArray fileContent(const QString &path)
{
    QFile f(path);
    return openUserFileForRead(f) ? f.readAll() : QByteArray();
}

// Replaces the file only when its content differs, whole or not at all (a
// full disk leaves the old file, other programs' entries with it). True when
// the file was replaced. Something there that is not a regular file (a FIFO,
// a device, a folder) is left alone: the write fails, and the failure is
// ignored like any other.
bool replaceWhenChanged(const QString &path, const QByteArray &content)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return false;
    if (QFileInfo::exists(path) && fileContent(path) == content)
        return false;
    QDir().mkpath(QFileInfo(path).path());
    return writeUserFile(path, content);
}

bool isGroupHeader(const QByteArray &line)
{
    return line.trimmed().startsWith('[');
}

} // namespace

QString FileAssociation::execArgument(const QString &argument)
{
    // Characters that make an argument need quotes in an Exec value.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = argument.isEmpty();
    for (const QChar c : argument)
        quote = quote || reserved.contains(c);

    QString arg;
    if (quote) {
        arg += QLatin1Char('"');
        for (const QChar c : argument) {
            // Inside quotes, ", `, $ and \ are escaped with a backslash.
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\'))
                arg += QLatin1Char('\\');
            arg += c;
        }
        arg += QLatin1Char('"');
    } else {
        arg = argument;
    }
    // A literal % is doubled so that it is no field code.
    arg.replace(QLatin1Char('%'), QLatin1String("%%"));

    // Then the escapes of every string value of the file, applied before the
    // quoting rule when the entry is read.
    QString out;
    for (const QChar c : arg) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

QByteArray FileAssociation::mimePackageText()
{
    // Globs match without regard to case, so "*.QYF" files are found too.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"application/x-qyf\">\n"
           "    <comment>Orlix data file</comment>\n"
           "    <glob pattern=\"*.qyf\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

QByteArray FileAssociation::desktopEntryText(const QString &programPath)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Orlix\n"
           "Exec=" +
           execArgument(programPath).toUtf8() +
           " %f\n"
           "MimeType=application/x-qyf;\n"
           "Terminal=false\n";
}

QByteArray FileAssociation::mimeAppsText(const QByteArray &existing)
{
    const QByteArray entry = kMimeType + '=' + kDesktopFile;
    QList<QByteArray> lines = existing.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the final line break

    qsizetype group = -1;
    for (qsizetype i = 0; i < lines.size() && group < 0; ++i)
        if (lines[i].trimmed() == kDefaultGroup)
            group = i;
    if (group < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QByteArray();
        lines << kDefaultGroup << entry;
    } else {
        qsizetype end = group + 1;
        while (end < lines.size() && !isGroupHeader(lines[end]))
            ++end;
        bool found = false;
        for (qsizetype i = group + 1; i < end; ++i) {
            const qsizetype eq = lines[i].indexOf('=');
            if (eq >= 0 && lines[i].left(eq).trimmed() == kMimeType) {
                if (!found)
                    lines[i] = entry;
                else
                    lines[i].clear(); // a second line for the type would be ambiguous
                found = true;
            }
        }
        if (!found) {
            // After the group's last value, before blank lines that separate groups.
            qsizetype at = end;
            while (at > group + 1 && lines[at - 1].trimmed().isEmpty())
                --at;
            lines.insert(at, entry);
        }
    }
    return lines.join('\n') + '\n';
}

FileAssociation::Changes FileAssociation::write(const QString &programPath)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString mimeDir = data + QStringLiteral("/mime");
    const QString appsList = config + QStringLiteral("/mimeapps.list");

    Changes changes;
    changes.mimePackage =
        replaceWhenChanged(mimeDir + QStringLiteral("/packages/orlix-qyf.xml"), mimePackageText());
    changes.desktopEntry = replaceWhenChanged(data + QStringLiteral("/applications/orlix.desktop"),
                                              desktopEntryText(programPath));
    changes.mimeApps = replaceWhenChanged(appsList, mimeAppsText(fileContent(appsList)));

    if (changes.mimePackage) {
        // The refresh runs on its own, at home, while the program starts (it
        // takes seconds on a large database); nobody waits for it.
        const QString updater = orlix::findSystemProgram(QStringLiteral("update-mime-database"));
        if (!updater.isEmpty() && QDir::isAbsolutePath(mimeDir)) {
            QProcess p;
            p.setProgram(updater);
            p.setArguments({mimeDir});
            p.setWorkingDirectory(QDir::homePath());
            p.setStandardInputFile(QProcess::nullDevice());
            p.setStandardOutputFile(QProcess::nullDevice());
            p.setStandardErrorFile(QProcess::nullDevice());
            p.startDetached();
        }
    }
    return changes;
}

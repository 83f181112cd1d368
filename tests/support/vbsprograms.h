#pragma once
// The language's table of VBScript programs: every NAME.vbs beside its
// NAME.out in tests/platform/vbscript/programs, run by the engine's test and
// again through the script window, and read here for both.

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace orlix::test {

inline QString vbsProgramsDir()
{
    return QStringLiteral(ORLIX_SOURCE_DIR "/tests/platform/vbscript/programs");
}

// The programs' names (NAME of NAME.vbs), sorted.
inline std::vector<std::string> vbsProgramNames()
{
    std::vector<std::string> names;
    const QStringList files =
        QDir(vbsProgramsDir()).entryList({QStringLiteral("*.vbs")}, QDir::Files, QDir::Name);
    for (const QString &f : files)
        names.push_back(f.chopped(4).toStdString());
    return names;
}

// The name of a program's case: a test name holds only letters, digits and '_'.
inline std::string vbsProgramTestName(const ::testing::TestParamInfo<std::string> &info)
{
    std::string n = info.param;
    for (char &c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return n;
}

// One program of the table. NAME.out holds the lines its WriteMessage calls
// write; a program that ends in an error ends it with the line
// "error N: description (line L)".
struct VbsProgram
{
    struct Error
    {
        QString number;
        QString description;
        QString line;
    };
    QString source;      // NAME.vbs, empty when it cannot be read
    QStringList output;  // every line of NAME.out
    QStringList written; // the lines before the error line
    std::optional<Error> error;
};

inline VbsProgram readVbsProgram(const std::string &name)
{
    const QString base = vbsProgramsDir() + u'/' + QString::fromStdString(name);
    const auto readText = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    VbsProgram p;
    p.source = readText(base + QStringLiteral(".vbs"));
    // Lines ended by LF or CRLF; a last line without an end counts.
    QString out = readText(base + QStringLiteral(".out"));
    out.remove(u'\r');
    p.output = out.split(u'\n');
    if (!p.output.isEmpty() && p.output.last().isEmpty())
        p.output.removeLast();
    p.written = p.output;
    static const QRegularExpression errorLine(
        QStringLiteral("^error (\\d+): (.*) \\(line (\\d+)\\)$"));
    if (!p.written.isEmpty()) {
        const QRegularExpressionMatch m = errorLine.match(p.written.last());
        if (m.hasMatch()) {
            p.error = VbsProgram::Error{m.captured(1), m.captured(2), m.captured(3)};
            p.written.removeLast();
        }
    }
    return p;
}

} // namespace orlix::test

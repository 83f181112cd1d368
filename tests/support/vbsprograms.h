#pragma once
// The language's table of VBScript programs: every NAME.vbs beside its
// NAME.out in tests/platform/vbscript/programs, run by the engine's test and
// again through the script window.

#include <QDir>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cctype>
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

} // namespace orlix::test

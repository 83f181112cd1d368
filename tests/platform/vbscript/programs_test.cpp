// Small programs with the output the language's rules give them: every
// programs/NAME.vbs runs with an "Application" item whose members are global,
// and each WriteMessage line must match NAME.out line by line. A run that ends
// in an error adds the line "error N: description" (line L) for the site's report.
// Each runs twice: with appends in place and without, the general way.

#include "fakehost.h"
#include "vbsprograms.h"

#include "platform/vbscript/vbsinterpreter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

namespace orlix::vbscript::test {
namespace {

class VBScriptProgram : public ::testing::TestWithParam<std::string>
{
};

TEST_P(VBScriptProgram, GivesTheDocumentedOutput)
{
    const orlix::test::VbsProgram program = orlix::test::readVbsProgram(GetParam());
    ASSERT_FALSE(program.source.isEmpty()) << "cannot read " << GetParam() << ".vbs";
    const QStringList &expected = program.output;
    ASSERT_TRUE(QFile::exists(orlix::test::vbsProgramsDir() + u'/' +
                              QString::fromStdString(GetParam()) + QStringLiteral(".out")))
        << GetParam() << ".out is missing";
    // Once with appends in place, once the general way: both give these lines.
    for (const bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "appends in place" : "appends the general way");
        setAppendInPlace(inPlace);
        const std::vector<std::u16string> lines = runProgram(program.source.toStdU16String()).lines;
        setAppendInPlace(true);
        const std::size_t n = std::max(std::size_t(expected.size()), lines.size());
        for (std::size_t i = 0; i < n; ++i) {
            const QString want = i < std::size_t(expected.size()) ? expected[qsizetype(i)]
                                                                  : QStringLiteral("<no line>");
            const QString got = i < lines.size() ? QString::fromStdU16String(lines[i])
                                                 : QStringLiteral("<no line>");
            EXPECT_EQ(got.toStdString(), want.toStdString()) << GetParam() << " line " << i + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, VBScriptProgram,
                         ::testing::ValuesIn(orlix::test::vbsProgramNames()),
                         orlix::test::vbsProgramTestName);

} // namespace
} // namespace orlix::vbscript::test

// The VBScript programs with their documented output (every NAME.vbs beside
// its NAME.out in the language's table) run in the real script window of the
// real program: each program is the script's global code, run on the script
// thread, and the lines its WriteMessage calls put in the message pane must
// be the .out file's lines. A program that ends in an error ends its .out
// with "error N: description (line L)"; the window reports it in its error
// box, which names the line and the description but not the number, so those
// two are compared.

#include "scriptwindowfixture.h"
#include "vbsprograms.h"

#include <string>

namespace {

class VBScriptProgramInTheScriptWindow : public ScriptWindowTest,
                                         public ::testing::WithParamInterface<std::string>
{
};

TEST_P(VBScriptProgramInTheScriptWindow, WritesTheDocumentedLinesToThePane)
{
    const orlix::test::VbsProgram program = orlix::test::readVbsProgram(GetParam());
    ASSERT_FALSE(program.source.isEmpty()) << "cannot read " << GetParam() << ".vbs";
    const QStringList &expected = program.written;

    ASSERT_TRUE(start());
    // Ended once the global code has written every expected line (or ended
    // in an error); End Script lets code that is still running finish first,
    // so a surplus line is caught too.
    const Run run = ScriptWindowTest::run(
        program.source, [&](const QStringList &lines) { return lines.size() >= expected.size(); });
    ASSERT_TRUE(run.ended);
    // A Boolean handed straight to WriteMessage reaches its text parameter
    // through the automation layer's coercion, which (without
    // VARIANT_ALPHABOOL) writes -1 and 0; the language's own conversions
    // write True and False. Only such lines may differ.
    QStringList got = run.lines;
    for (qsizetype i = 0; i < std::min(got.size(), expected.size()); ++i) {
        if ((expected[i] == QLatin1String("True") && got[i] == QLatin1String("-1")) ||
            (expected[i] == QLatin1String("False") && got[i] == QLatin1String("0")))
            got[i] = expected[i];
    }
    EXPECT_EQ(got, expected);
    if (program.error) {
        ASSERT_TRUE(run.error.has_value()) << "no error box";
        EXPECT_FALSE(run.success);
        const QString text = run.error->text;
        EXPECT_TRUE(text.contains(
            QStringLiteral("\r\nError in \"Initialization\" code section: line %1, column 1")
                .arg(program.error->line)))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n") + program.error->description))
            << text.toStdString();
    } else {
        EXPECT_FALSE(run.error.has_value()) << run.error->text.toStdString();
        EXPECT_TRUE(run.success);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, VBScriptProgramInTheScriptWindow,
                         ::testing::ValuesIn(orlix::test::vbsProgramNames()),
                         orlix::test::vbsProgramTestName);

} // namespace

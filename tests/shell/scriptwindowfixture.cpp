#include "scriptwindowfixture.h"

#include "platform/jscript/jscriptmodule.h"
#include "scripting/tscriptingstatus.h"
#include "scripting/tscriptmodel.h"
#include "shell/tcommandline.h"
#include "testsupport.h"

#include <QAction>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTest>

#include <Qsci/qsciscintilla.h>

using orlix::test::waitFor;

namespace {

const QString EndOfRun = QStringLiteral("end of run");

} // namespace

void ScriptWindowTest::SetUp()
{
    ShellTest::SetUp();
    Orlixu::SetScriptDirectory(m_dir.path());
}

void ScriptWindowTest::TearDown()
{
    if (windows) {
        windows->mainform.close();
        settle();
        windows.reset();
        settle();
    }
    ShellTest::TearDown();
}

bool ScriptWindowTest::start(const QStringList &args, bool vbScript)
{
    TRegistryIniFile settings = ini();
    settings.WriteBool(QStringLiteral("Scripting engine"), QStringLiteral("VBScript"), vbScript);
    settings.UpdateFile();
    windows = std::make_unique<TShellWindows>(TCommandLine::parse(args));
    // JScript's engine comes from the module the build puts beside the
    // program, as the program loads it (not beside this test).
    orlix::jscript::registerEngineModule(QStringLiteral(ORLIX_JSCRIPT_MODULE_DIR));
    windows->Show();
    settle();
    windows->mainform.ScriptingIDEMenuItem->trigger();
    return waitFor([this] {
        return ScriptWnd && windows->mainform.ScriptingStatus() == scsReady &&
               ScriptWnd->ComboBox1->count() == 11;
    });
}

QStringList ScriptWindowTest::paneLines() const
{
    QString text = window().MessageMemo->toPlainText();
    text.remove(u'\r');
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

ScriptWindowTest::Run ScriptWindowTest::run(const QString &code,
                                            std::function<bool(const QStringList &)> done)
{
    TScriptWnd &w = window();
    Run result;
    for (int s = 1; s < TScriptModel::SectionCount; ++s)
        w.Script().scriplets[s].clear();
    if (w.ShownSection() != 0)
        w.ComboBox1->setCurrentIndex(0);
    const bool marked = !done;
    if (marked) {
        done = [](const QStringList &lines) {
            return !lines.isEmpty() && lines.last() == EndOfRun;
        };
        const QString mark = w.VBScriptChecked() ? QStringLiteral("\r\nWriteMessage \"%1\"")
                                                 : QStringLiteral("\r\nWriteMessage(\"%1\");");
        w.SynEdit1->setText(code + mark.arg(EndOfRun));
    } else {
        w.SynEdit1->setText(code);
    }
    const qsizetype before = paneLines().size();
    const std::size_t boxes = prompts.records().size();
    windows->mainform.StartScriptBtnClick();
    if (!w.ScriptInProgress())
        return result;
    // The pane holds "Script started at ..." and then what the run writes.
    auto written = [&] { return paneLines().mid(before + 1); };
    // A program that builds large arrays and texts takes a minute or more on a
    // busy two-core machine: the run is given the test's own time limit, not
    // the default wait.
    constexpr std::chrono::minutes runLimit(10);
    waitFor([&] { return !w.ScriptInProgress() || done(written()); }, runLimit);
    if (w.ScriptInProgress())
        w.EndScriptBtn->trigger();
    result.ended = waitFor(
        [&] { return !w.ScriptInProgress() && windows->mainform.ScriptingStatus() == scsReady; },
        runLimit);
    QStringList lines = written();
    // The run's outcome closes the pane's lines.
    if (!lines.isEmpty()) {
        result.success = lines.last().startsWith(QLatin1String("Script was run successfully. "));
        lines.removeLast();
    }
    for (std::size_t i = boxes; i < prompts.records().size(); ++i) {
        const PromptRecord &box = prompts.records()[i];
        if (box.type == mtError && box.text.contains(QLatin1String("\r\nError in ")))
            result.error = box;
    }
    // The error's text is in the pane too, after the lines written before it.
    if (result.error) {
        QString text = result.error->text;
        text.remove(u'\r');
        const QStringList errorLines = text.split(u'\n');
        if (lines.size() >= errorLines.size() &&
            lines.mid(lines.size() - errorLines.size()) == errorLines)
            lines = lines.mid(0, lines.size() - errorLines.size());
    }
    if (marked && !lines.isEmpty() && lines.last() == EndOfRun)
        lines.removeLast();
    result.lines = lines;
    return result;
}

QStringList ScriptWindowTest::console(const QString &line)
{
    QPlainTextEdit *c = window().Console;
    const qsizetype before = paneLines().size();
    c->setFocus();
    c->moveCursor(QTextCursor::End);
    c->insertPlainText(line);
    QTest::keyClick(c, Qt::Key_Return);
    // The evaluation's end writes the next prompt.
    waitFor([c] { return c->toPlainText().endsWith(u'>'); });
    return paneLines().mid(before);
}

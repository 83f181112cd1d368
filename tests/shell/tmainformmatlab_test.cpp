/*
 * These tests drive the main form's Matlab commands against a real octave-cli, through the option
 * dialog and the console's text box. Each start goes through CustomItem3Click. A 20 ms timer,
 * running inside the dialog's own event loop, finds the modal TOptDlg and answers it. Code is
 * typed into Memo1, and the test compares the box's lines. ScriptedPrompts records every message
 * the form shows. The link's state is read from form->matlab.vt, which is VT_DISPATCH while
 * connected and VT_EMPTY otherwise, and from form->mconsole.
 */
#include "common/matlabconnection.h"
#include "common/widgets/promptservice.h"
#include "shell/mconsolefrm.h"
#include "shell/tmainform.h"
#include "shell/toctavebusybox.h"
#include "shell/toptdlg.h"

#include "platform/octave/octavelink.h"
#include "platform/octave/octaveserver.h"

#include "shellfixture.h"
#include "testsupport.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using orlix::octave::OctaveLink;
using orlix::octave::OctaveServer;

namespace {

class MatlabTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The form is made only after the base set-up has run, and it is given the base fixture's
        // m_secrets.
        form = std::make_unique<TMainform>(m_secrets);
    }
    void TearDown() override
    {
        form.reset();
        // The form is destroyed and its queued events are run before the base fixture tears down
        // its part.
        settle();
        ShellTest::TearDown();
    }

    // Runs start (which may show the "Start Matlab" dialog) and answers the
    // dialog when it comes up; dialogSeen tells whether it came.
    void withStartDialog(const std::function<void()> &start, std::function<void(TOptDlg &)> answer)
    {
        dialogSeen = false;
        // The timer lives on this stack frame, so it stops when start returns even if no dialog
        // came; dialogSeen then stays false.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Other modal widgets fail the cast, and polling goes on until a TOptDlg is active.
            if (auto *dlg = qobject_cast<TOptDlg *>(QApplication::activeModalWidget())) {
                // Stopping first makes answer run at most once per call.
                poll.stop();
                dialogSeen = true;
                answer(*dlg);
            }
        });
        poll.start();
        start();
    }
    static void ok(TOptDlg &dlg, bool local, const QString &server = {})
    {
        (local ? dlg.LocalServerBtn : dlg.RemoteServerBtn)->setChecked(true);
        // The text is set for a local start too, so the default empty string clears the field.
        dlg.RemoteServerEdit->setText(server);
        // Clicking Ok accepts the dialog, which ends its modal loop and lets start go on.
        QMetaObject::invokeMethod(&dlg, [&dlg] {
            dlg.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
    }
    void startLocal()
    {
        withStartDialog([this] { form->CustomItem3Click(); }, [](TOptDlg &dlg) { ok(dlg, true); });
    }
    // Types a line into the console and releases Enter.
    static void typeLine(Tmconsole &console, const QString &text)
    {
        QTest::keyClicks(console.Memo1, text);
        QTest::keyClick(console.Memo1, Qt::Key_Return);
    }
    static QStringList lines(const Tmconsole &console)
    {
        // The prompt ">" is the last element after the split, because the console ends with it.
        return console.Memo1->toPlainText().split(QLatin1Char('\n'));
    }

    std::unique_ptr<TMainform> form;
    bool dialogSeen = false;
};

TEST_F(MatlabTest, CancelAndRemoteServerCannotStart)
{
    ScriptedPrompts prompts;
    withStartDialog([this] { form->CustomItem3Click(); }, [](TOptDlg &dlg) { dlg.reject(); });
    EXPECT_TRUE(dialogSeen);
    // A rejected dialog leaves no connection.
    EXPECT_EQ(form->matlab.vt, VT_EMPTY);

    // The stored remote name fills the edit, while the local choice stays checked.
    form->remoteMatlabServer = QStringLiteral("old");
    withStartDialog([this] { form->CustomItem3Click(); },
                    [](TOptDlg &dlg) {
                        // The dialog shows the stored choice first.
                        EXPECT_TRUE(dlg.LocalServerBtn->isChecked());
                        EXPECT_EQ(dlg.RemoteServerEdit->text(), QStringLiteral("old"));
                        ok(dlg, false, QStringLiteral("lab-pc"));
                    });
    EXPECT_EQ(form->matlab.vt, VT_EMPTY);
    // The remote choice and name are kept even though the start fails.
    EXPECT_FALSE(form->bLocalMatlabServer);
    EXPECT_EQ(form->remoteMatlabServer, QStringLiteral("lab-pc"));
    EXPECT_FALSE(form->mconsole);

    // One error prompt comes per failed attempt, both with the same text and type.
    ASSERT_EQ(prompts.records().size(), 2u);
    for (const PromptRecord &r : prompts.records()) {
        EXPECT_EQ(r.text, QStringLiteral("Orlix cannot start Matlab."));
        EXPECT_EQ(r.type, mtError);
    }
}

TEST_F(MatlabTest, NoOctaveOnPathCannotStart)
{
    ScriptedPrompts prompts;
    // PATH names a file that does not exist, so octave-cli cannot be found for a local start.
    m_env.set("PATH", m_dir.file("nothing-here"));
    startLocal();
    EXPECT_EQ(form->matlab.vt, VT_EMPTY);
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text, QStringLiteral("Orlix cannot start Matlab."));
}

TEST_F(MatlabTest, ConsoleSendsPromptedLinesAndShowsOutputLineByLine)
{
    ScriptedPrompts prompts;
    startLocal();
    ASSERT_EQ(form->matlab.vt, VT_DISPATCH) << "octave-cli did not start";
    EXPECT_TRUE(prompts.records().empty());
    EXPECT_EQ(MatlabConnection::matlab(), form->MatlabServer());
    ASSERT_TRUE(form->mconsole);
    Tmconsole &console = *form->mconsole;
    // The welcome text names the link's work folder; the next lines expect two lines about it, an
    // instruction and the prompt.
    const QString folder = OctaveServer::linkOf(form->MatlabServer())->workFolder();
    const QString where = QStringLiteral("Octave works in \"%1\":").arg(folder);
    const QString relative = QStringLiteral("files named without a folder are saved and read there.");
    EXPECT_EQ(lines(console),
              (QStringList{where, relative, "Enter Matlab code after the prompt.", ">"}));

    // Connected: no dialog at all.
    withStartDialog([this] { form->CustomItem3Click(); }, [](TOptDlg &dlg) { dlg.reject(); });
    // While connected, CustomItem3Click asks nothing.
    EXPECT_FALSE(dialogSeen);

    typeLine(console, QStringLiteral("x = [1; 2; 3]"));
    // Octave's output is split into its own lines, blank ones included, and a new ">" follows.
    EXPECT_EQ(lines(console),
              (QStringList{where, relative, "Enter Matlab code after the prompt.", ">x = [1; 2; 3]",
                           "x =", "", "   1", "   2", "   3", "", ">"}));

    // A line whose prompt was deleted is not sent; a fresh prompt follows.
    QTest::keyClick(console.Memo1, Qt::Key_Backspace);
    // Backspace removed the ">", so this line is only left in the box and a fresh prompt is added.
    typeLine(console, QStringLiteral("y = 1"));
    EXPECT_EQ(lines(console).mid(lines(console).size() - 2), (QStringList{"y = 1", ">"}));
    typeLine(console, QStringLiteral("printf ('%d', exist ('y'))"));
    // exist prints 0, which shows that y was never assigned.
    EXPECT_EQ(lines(console).mid(lines(console).size() - 2), (QStringList{"0", ">"}));

    // An Octave error is reported with its text, and the console goes on.
    typeLine(console, QStringLiteral("error ('no such thing')"));
    // The error text goes to a prompt rather than the box.
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text, QStringLiteral("no such thing"));
    EXPECT_EQ(lines(console).constLast(), QStringLiteral(">"));
}

// The console says where Octave works: what a command saves under a relative
// name is there, in the user's data folder, after Octave has ended.
TEST_F(MatlabTest, TheConsoleNamesTheFolderWhereSavedFilesStay)
{
    ScriptedPrompts prompts;
    startLocal();
    ASSERT_EQ(form->matlab.vt, VT_DISPATCH) << "octave-cli did not start";
    Tmconsole &console = *form->mconsole;
    const QString folder = OctaveServer::linkOf(form->MatlabServer())->workFolder();
    // The work folder's parent is data/orlix/octave inside the fixture's folder.
    EXPECT_EQ(QFileInfo(folder).absolutePath(), m_dir.file("data/orlix/octave"));
    EXPECT_EQ(lines(console).constFirst(), "Octave works in \"" + folder + "\":");
    typeLine(console, QStringLiteral("x = 42; save results.mat x"));
    EXPECT_TRUE(prompts.records().empty());
    form->CustomItem5Click(); // "Stop Matlab"
    EXPECT_EQ(form->matlab.vt, VT_EMPTY);
    // Settling lets Octave finish ending, so that the file is written before it is checked.
    settle();
    EXPECT_TRUE(QFileInfo(folder + "/results.mat").isFile());
    const QByteArray saved = orlix::test::readFile(folder + "/results.mat");
    // Either a binary MAT header or Octave's text header is accepted, depending on the format
    // Octave saves in.
    EXPECT_TRUE(saved.startsWith("MATLAB 5.0 MAT-file") || saved.startsWith("# Created by Octave"))
        << saved.left(40).toStdString();
}

TEST_F(MatlabTest, TheBusyBoxInterruptsALongCommand)
{
    ScriptedPrompts prompts;
    startLocal();
    ASSERT_EQ(form->matlab.vt, VT_DISPATCH) << "octave-cli did not start";
    Tmconsole &console = *form->mconsole;
    // This value is read back after each interrupt, to show that the session lived through it.
    typeLine(console, QStringLiteral("x = 5;"));

    // The button, then Escape.
    std::size_t asked = 0;
    // The first pass clicks the Interrupt button and the second presses Escape on the busy box.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Interrupt");
        bool boxSeen = false;
        QTimer poll;
        // The busy box is found the same way as the start dialog, by polling the active modal
        // widget.
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<TOctaveBusyBox *>(QApplication::activeModalWidget())) {
                poll.stop();
                boxSeen = true;
                if (escape)
                    QTest::keyClick(box, Qt::Key_Escape);
                else
                    box->InterruptBtn->click();
            }
        });
        poll.start();
        // typeLine returns only after the busy box's modal loop has ended.
        typeLine(console, QStringLiteral("while true, end"));
        EXPECT_TRUE(boxSeen);
        // Prompts add up across passes, so the expected count grows by one each time.
        ASSERT_EQ(prompts.records().size(), ++asked);
        EXPECT_EQ(prompts.records().back().text, QStringLiteral("interrupted"));
        settle();
        // After settling, no modal box is left open.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

        typeLine(console, QStringLiteral("disp (x)"));
        // "5" shows that x kept its value after the interrupt.
        EXPECT_EQ(lines(console).mid(lines(console).size() - 2), (QStringList{"5", ">"}));
    }
}

// The console closed while its command waits for Octave stands until the
// command's handler has returned, then goes; it shows no answer and no box.
TEST_F(MatlabTest, AConsoleClosedDuringItsCommandGoesAfterTheWait)
{
    ScriptedPrompts prompts;
    startLocal();
    ASSERT_EQ(form->matlab.vt, VT_DISPATCH) << "octave-cli did not start";
    const QPointer<Tmconsole> console = form->mconsole;
    ASSERT_TRUE(console);
    bool closed = false;
    // The console is closed 200 ms in, while pause (1) still holds the command.
    QTimer::singleShot(200, console, [&] {
        closed = true;
        console->close();
    });
    typeLine(*console, QStringLiteral("pause (1); disp (7)"));
    EXPECT_TRUE(closed);
    // The QPointer is still set while the command's handler has not returned.
    ASSERT_TRUE(console) << "the console stands until its handler has returned";
    EXPECT_FALSE(lines(*console).contains("7"));
    settle();
    // After settling, the deferred deletion has cleared the QPointer.
    EXPECT_FALSE(console);
    EXPECT_TRUE(prompts.records().empty());
    // Closing the console ended the connection too.
    EXPECT_EQ(form->matlab.vt, VT_EMPTY);
}

TEST_F(MatlabTest, ClosingTheConsoleEndsTheLinkAndStopQuits)
{
    startLocal();
    ASSERT_EQ(form->matlab.vt, VT_DISPATCH) << "octave-cli did not start";
    // The process id is taken before the link goes, so that the process's exit can be checked
    // afterwards.
    const qint64 pid = OctaveServer::linkOf(form->MatlabServer())->processId();
    form->mconsole->close();
    settle();
    EXPECT_EQ(form->matlab.vt, VT_EMPTY);
    EXPECT_FALSE(form->mconsole);
    EXPECT_EQ(MatlabConnection::matlab(), nullptr);
    // Octave is seen out without a wait, and reaped once it has ended.
    EXPECT_TRUE(orlix::test::waitFor([pid] { return ::kill(pid_t(pid), 0) != 0; }));

    // A second start after the close shows that a new link can be made; this time Stop Matlab ends
    // it.
    startLocal();
    ASSERT_EQ(form->matlab.vt, VT_DISPATCH);
    const qint64 pid2 = OctaveServer::linkOf(form->MatlabServer())->processId();
    form->CustomItem5Click();
    settle();
    EXPECT_EQ(form->matlab.vt, VT_EMPTY);
    EXPECT_FALSE(form->mconsole);
    EXPECT_TRUE(orlix::test::waitFor([pid2] { return ::kill(pid_t(pid2), 0) != 0; }));
}

TEST_F(MatlabTest, OctaveEndingByItselfDisconnects)
{
    ScriptedPrompts prompts;
    startLocal();
    ASSERT_EQ(form->matlab.vt, VT_DISPATCH) << "octave-cli did not start";
    // exit makes Octave end by itself, rather than the form ending it.
    typeLine(*form->mconsole, QStringLiteral("exit"));
    settle();
    EXPECT_EQ(form->matlab.vt, VT_EMPTY);
    EXPECT_FALSE(form->mconsole);
    ASSERT_EQ(prompts.records().size(), 1u);
    // The form reports the end with a prompt and disconnects.
    EXPECT_EQ(prompts.records()[0].text, QStringLiteral("Octave has ended"));

    // The exporters' path asks "Start Matlab..." again.
    IDispatch *started = nullptr;
    // ensureMatlab shows the start dialog again; rejecting it gives nullptr.
    withStartDialog([&] { started = MatlabConnection::ensureMatlab(); },
                    [](TOptDlg &dlg) { dlg.reject(); });
    EXPECT_EQ(started, nullptr);
    EXPECT_TRUE(dialogSeen);
}

} // namespace

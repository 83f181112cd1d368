/*
 * Tests the file recovery dialog: each test writes a damaged file, sets it as the dialog's
 * damagedFile, and shows the dialog modally, with a zero-delay timer that runs the checks and
 * clicks once the dialog is up. The dialog reports what it could read and fills its pages. It
 * marks each setting with a "?" that a user edit clears, and record() returns the settings that
 * recovery would use. Start with settings that fit no whole frame shows an error and leaves the
 * dialog open; with settings that fit, it recovers the file in place and keeps a .bak copy. The
 * file manager tests reach the same dialog through the manager's recovery question, and use a step
 * hook to make the replace step fail.
 */
#include "shell/tfilerecovdlg.h"

#include "common/widgets/promptservice.h"
#include "shell/tfilemngr.h"

#include "shellfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

class FilerecovdlgTest : public ShellTest
{
protected:
    // Shows the dialog modally and runs action once it is up.
    int showWith(TFilerecovdlg &dlg, std::function<void()> action)
    {
        // The zero-delay timer fires only once ShowModal's own event loop runs, so action sees the
        // dialog shown and can end it; called directly, action would run before the dialog exists
        // on screen.
        QTimer::singleShot(0, &dlg, [action] { action(); });
        // Returns the dialog's result code, so a test can tell Cancel (Rejected) from a successful
        // Start (Accepted).
        return dlg.ShowModal();
    }
    // Gathers the text of the mark label that markOf pairs with each entry, in the order given, so
    // all the marks compare as one list.
    QStringList marked(const TFilerecovdlg &dlg, std::initializer_list<QWidget *> entries)
    {
        QStringList out;
        for (QWidget *e : entries)
            out << dlg.markOf(e)->text();
        return out;
    }
};

TEST_F(FilerecovdlgTest, PagesItemsMarksAndHandlers)
{
    const QString path = m_dir.file("three.qyf");
    writeDamagedFile(path, 3, 2);
    TFilerecovdlg dlg;
    dlg.damagedFile = path;
    const int result = showWith(dlg, [&] {
        EXPECT_EQ(dlg.windowTitle(), "File recovery of three.qyf");
        EXPECT_TRUE(dlg.report->font().bold());
        // The report opens with what the reader met: an unreadable property set, then the channel
        // it found and that channel's sample count.
        EXPECT_TRUE(dlg.report->toPlainText().startsWith(
            "Cannot open property set\nFound imaging channel 1\n"
            "Number of 16-bit samples in channel: 512\n"));
        QStringList tabs;
        for (int i = 0; i < dlg.pages->count(); ++i)
            tabs << dlg.pages->tabText(i);
        EXPECT_EQ(tabs, (QStringList{"Standard", "Imaging Chs", "Analog Chs", "Stack",
                                     "Fast Stack", "Behavioral Cam"}));
        EXPECT_EQ(dlg.triggerBox->itemText(1), "Edge  TTL, one-shot");
        EXPECT_EQ(dlg.scanModeBox->itemText(8), "Photostim Only");
        EXPECT_EQ(dlg.colorSchemeBox->count(), 21);
        EXPECT_FALSE(dlg.analogChBox->isEnabled()); // no analog samples

        // No clock was read: the one shown is the one used.
        EXPECT_EQ(dlg.record().fPixelClock, 16);
        // Loading left every mark; the user's edits clear theirs only.
        EXPECT_EQ(marked(dlg, {dlg.widthEdit, dlg.heightEdit, dlg.pixelClockEdit}),
                  (QStringList{"?", "?", "?"}));
        // Setting the spin boxes counts as an edit, so only these two marks clear and the width
        // keeps its "?".
        dlg.heightEdit->setValue(16);
        dlg.pixelClockEdit->setValue(40);
        EXPECT_EQ(marked(dlg, {dlg.widthEdit, dlg.heightEdit, dlg.pixelClockEdit}),
                  (QStringList{"?", "", ""}));
        EXPECT_EQ(dlg.record().fPixelClock, 40);

        // Rows by scan mode.
        dlg.scanModeBox->setCurrentIndex(SM_XZ_MOVIE);
        EXPECT_FALSE(dlg.heightEdit->isVisibleTo(&dlg));
        EXPECT_TRUE(dlg.zSpanEdit->isVisibleTo(&dlg));
        // The Stack page is checked against itself, not the dialog, because it is not the current
        // tab and every row on it would be hidden from the dialog anyway.
        EXPECT_FALSE(dlg.stackSectionsEdit->isVisibleTo(dlg.pages->widget(3)));
        dlg.scanModeBox->setCurrentIndex(SM_STACK);
        EXPECT_TRUE(dlg.heightEdit->isVisibleTo(&dlg));
        EXPECT_FALSE(dlg.zSpanEdit->isVisibleTo(&dlg));
        EXPECT_TRUE(dlg.stackSectionsEdit->isVisibleTo(dlg.pages->widget(3)));
        // Plain stack mode shows the Stack page's rows but not the Fast Stack page's.
        EXPECT_FALSE(dlg.fastSectionsEdit->isVisibleTo(dlg.pages->widget(4)));
        // Back to XY movie so the scan mode does not affect the resonant checks.
        dlg.scanModeBox->setCurrentIndex(SM_XY_MOVIE);

        // Resonant scanning with three channels: -2, width 512 and fixed.
        dlg.resonantButton->setChecked(true);
        EXPECT_EQ(dlg.record().fPixelClock, -2);
        EXPECT_EQ(dlg.record().fFrameWidth, 512);
        EXPECT_FALSE(dlg.widthEdit->isEnabled());
        EXPECT_FALSE(dlg.pixelClockEdit->isVisibleTo(&dlg));
        // Back to galvo, the width unlocks and the record again uses the clock the user set (40),
        // not -2.
        dlg.galvoButton->setChecked(true);
        EXPECT_TRUE(dlg.widthEdit->isEnabled());
        EXPECT_EQ(dlg.record().fPixelClock, 40);

        // The imaging selector shows each channel; the camera sets the video size.
        dlg.imagingChBox->setCurrentIndex(3);
        // This channel's enabled box is left unchecked and keeps its "?".
        EXPECT_FALSE(dlg.imagingEnabledBox->isChecked());
        EXPECT_EQ(dlg.markOf(dlg.imagingEnabledBox)->text(), "?");
        // The camera choice alone fixes the streaming video size at 720 x 540.
        dlg.cameraBox->setCurrentIndex(1);
        EXPECT_EQ(dlg.record().fStreamingVideoWidth, 720);
        EXPECT_EQ(dlg.record().fStreamingVideoHeight, 540);
        dlg.cancelButton->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    // Cancel lets the file go.
    std::shared_ptr<IStorage> root;
    EXPECT_EQ(NewOpenStorage(path.toStdU16String(), QYF_OPEN_READWRITE, root), S_OK);
}

TEST_F(FilerecovdlgTest, ValidationKeepsTheDialogOpenUntilTheSettingsFit)
{
    const QString path = m_dir.file("one.qyf");
    writeDamagedFile(path, 1, 2);
    ScriptedPrompts prompts;
    TFilerecovdlg dlg;
    dlg.damagedFile = path;
    const int result = showWith(dlg, [&] {
        // ScriptedPrompts records each prompt's text and type, so the test can check the error
        // without a box blocking it.
        dlg.startButton->click(); // 512 x 512 holds no whole frame
        ASSERT_EQ(prompts.records().size(), 1u);
        EXPECT_EQ(prompts.records()[0].text,
                  "Frame count equals 0 for one or more channels, cannot recover file");
        EXPECT_EQ(prompts.records()[0].type, mtError);
        // No override cursor is left behind after the error.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(dlg.isVisible());
        // 16 x 16 frames with clock 20 fit the samples, so the second Start goes through and
        // accepts the dialog.
        dlg.widthEdit->setValue(16);
        dlg.heightEdit->setValue(16);
        dlg.pixelClockEdit->setValue(20);
        dlg.startButton->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(dlg.bRecoverySuccess);
    // Still one prompt: the successful recovery asked nothing more.
    EXPECT_EQ(prompts.records().size(), 1u);
    EXPECT_TRUE(QFile::exists(path + ".bak"));
    EXPECT_TRUE(dlg.report->toPlainText().endsWith("The damaged file was kept as " + path + ".bak"));
    // feOK shows the rewritten file now reads as a valid data file.
    EXPECT_EQ(TFileList::IsJovFile(path), feOK);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

class FileMngrRecoveryTest : public FilerecovdlgTest
{
protected:
    void SetUp() override
    {
        FilerecovdlgTest::SetUp();
        // The manager runs with its windows hidden.
        m_mngr = std::make_unique<TFileMngr>();
        m_mngr->WindowFactory().SetShowWindows(false);
        // The manager uses the fixture's dialog, so the test can set its fields. m_dlg is declared
        // before m_mngr, so it outlives the manager that points at it.
        m_mngr->filerecovdlg = &m_dlg;
    }
    void TearDown() override
    {
        // stepHook is static; clearing it keeps one test's failing step out of the next test.
        TFileRecovery::stepHook = {};
        m_mngr.reset();
        settle();
        FilerecovdlgTest::TearDown();
    }
    // Opens path from the file manager, says Yes to the recovery question
    // and lets the dialog recover 16 x 16 frames.
    void openAndRecover(ScriptedPrompts &prompts, const QString &path)
    {
        // Answers are queued in the order the manager asks: the file to open, OK to the list's
        // error box, Yes to the recovery question.
        prompts.answerFile(path);
        prompts.answer(mrOK);  // the list's error box
        prompts.answer(mrYes); // the recovery question
        // Queued before the click, so it runs inside the dialog's modal loop that the click opens.
        QTimer::singleShot(0, &m_dlg, [this] {
            m_dlg.widthEdit->setValue(16);
            m_dlg.heightEdit->setValue(16);
            m_dlg.startButton->click();
        });
        // The click runs the whole chain before it returns: open, error, question, dialog,
        // recovery.
        m_mngr->OpenDataFileButton->click();
    }
    TFilerecovdlg m_dlg;
    std::unique_ptr<TFileMngr> m_mngr;
};

TEST_F(FileMngrRecoveryTest, YesRecoversTheFileAndOpensIt)
{
    const QString path = m_dir.file("damaged.qyf");
    writeDamagedFile(path, 1, 3);
    ScriptedPrompts prompts;
    openAndRecover(prompts, path);
    ASSERT_EQ(m_mngr->ListBox1->topLevelItemCount(), 1);
    EXPECT_EQ(m_mngr->fileList().Strings(0), path);
    // Three records for the three scripted answers; the recovery itself asked nothing more.
    EXPECT_EQ(prompts.records().size(), 3u);
    EXPECT_TRUE(QFile::exists(path + ".bak"));
}

TEST_F(FileMngrRecoveryTest, AFailedWriteSaysSoAndLeavesTheFile)
{
    const QString path = m_dir.file("damaged.qyf");
    writeDamagedFile(path, 1, 3);
    const QByteArray before = orlix::test::readFile(path);
    // Fails only the Replace step; every other step runs normally.
    TFileRecovery::stepHook = [](TRecoveryStep s) { return s != TRecoveryStep::Replace; };
    ScriptedPrompts prompts;
    openAndRecover(prompts, path);
    const auto &records = prompts.records();
    // The three answered prompts, then the write error (index 3) and the manager's failure notice
    // (index 4).
    ASSERT_EQ(records.size(), 5u);
    EXPECT_TRUE(records[3].text.startsWith("Could not write property set.\r\nRecovery failed.\r\n"
                                           "Make sure that file is not write protected.\r\n"))
        << records[3].text.toStdString();
    EXPECT_EQ(records[4].text, "Recovery of \r\n" + path + "\r\nfailed.");
    EXPECT_EQ(m_mngr->fileList().Count(), 0);
    // Unchanged bytes and no .bak show that a failed replace leaves the damaged file as it was.
    EXPECT_EQ(orlix::test::readFile(path), before);
    EXPECT_FALSE(QFile::exists(path + ".bak"));
}

} // namespace

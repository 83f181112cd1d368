#include "shell/tbatchtiffdlg.h"

#include "common/iprogress.h"
#include "common/widgets/promptservice.h"
#include "datafile/tfilelist.h"
#include "datafile/tjovfile.h"
#include "shell/tfilemngr.h"
#include "shell/ttemplatechdlg.h"
#include "viewerfixtures.h"

#include "shellfixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeView>

namespace {

using orlix::test::ViewerFile;
using orlix::test::writeViewerFile;

class CancellingProgress : public IProgress
{
public:
    CancellingProgress() { SetProgressForm(this); }
    ~CancellingProgress() override { SetProgressForm(nullptr); }
    void InitProgress(int) override { cancelled = false; }
    void SetFilename(const QString &) override {}
    void SetMaxCount(int) override {}
    void SetCurrentCount(int) override
    {
        cancelled = cancelled || cancel;
        if (onCount)
            onCount();
    }
    bool Cancelled() const override { return cancelled; }
    void ShowProgress() override {}
    void HideProgress() override {}
    bool cancel = false;
    bool cancelled = false;
    std::function<void()> onCount;
};

class BatchTIFFTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        m_mngr = std::make_unique<TFileMngr>();
        m_mngr->WindowFactory().SetShowWindows(false);
        QDir(m_dir.path()).mkpath("batch/sub");
        folder = m_dir.file("batch");
    }
    void TearDown() override
    {
        dlg.reset();
        m_mngr.reset();
        settle();
        ShellTest::TearDown();
    }
    QString file(const QString &name) const { return QDir(folder).filePath(name); }
    void makeDialog()
    {
        dlg = std::make_unique<TBatchTIFFDlg>(m_mngr->fileList(), m_mngr->WindowFactory());
        dlg->SetFolder(folder);
        auto *model = static_cast<QFileSystemModel *>(dlg->ShellListView1->model());
        const int expected = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return model->rowCount(dlg->ShellListView1->rootIndex()) == expected; }, 5000));
    }
    void select(const QStringList &names)
    {
        auto *model = static_cast<QFileSystemModel *>(dlg->ShellListView1->model());
        dlg->ShellListView1->selectionModel()->clearSelection();
        for (const QString &n : names)
            dlg->ShellListView1->selectionModel()->select(
                model->index(file(n)), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QStringList tifs() const { return QDir(folder).entryList({"*.TIF"}, QDir::Files, QDir::Name); }

    std::unique_ptr<TFileMngr> m_mngr;
    std::unique_ptr<TBatchTIFFDlg> dlg;
    QString folder;
    CancellingProgress progress;
};

TEST_F(BatchTIFFTest, EachBadItemGetsOneBoxTheRestConvertAndNothingIsAltered)
{
    ASSERT_TRUE(writeViewerFile(file("a.qyf"), {}));
    ASSERT_TRUE(writeViewerFile(file("open.qyf"), {}));
    ASSERT_TRUE(orlix::test::writeFile(file("notes.txt"), "not a data file"));
    QByteArray damaged = orlix::test::readFile(file("a.qyf"));
    damaged.replace(0, 8, QByteArray(8, 'x'));
    ASSERT_TRUE(orlix::test::writeFile(file("broken.qyf"), damaged));
    ASSERT_TRUE(m_mngr->OpenQELFile(file("open.qyf")));
    const QByteArray before = orlix::test::readFile(file("open.qyf"));
    makeDialog();
    select({"a.qyf", "broken.qyf", "notes.txt", "open.qyf", "sub"});
    ScriptedPrompts prompts;
    dlg->ExportClick();
    QStringList boxes;
    for (const PromptRecord &r : prompts.records())
        boxes << r.text;
    boxes.sort();
    EXPECT_EQ(boxes, (QStringList{"Error converting broken.qyf to TIFF file.",
                                  "Error converting notes.txt to TIFF file.",
                                  "Error converting sub.QYF to TIFF file."}));
    EXPECT_EQ(tifs(), (QStringList{"a.TIF", "open.TIF"}));
    EXPECT_EQ(orlix::test::readFile(file("broken.qyf")), damaged);
    EXPECT_EQ(orlix::test::readFile(file("open.qyf")), before);
    // The open document was used and stays open.
    EXPECT_GE(m_mngr->fileList().IndexOf(file("open.qyf")), 0);
    const auto info = orlix::test::runProgram("tiffinfo", {file("a.TIF")});
    EXPECT_EQ(info.out.count("TIFF Directory"), 4) << "two channels of two frames";
    EXPECT_FALSE(dlg->AbortBtn->isEnabled());
    EXPECT_TRUE(dlg->HintLabel->isVisibleTo(dlg.get()));
}

TEST_F(BatchTIFFTest, AnUncheckedOnlyChannelConvertsToNothingWithoutABox)
{
    ViewerFile spec;
    spec.enabled = {true, false, false, false};
    ASSERT_TRUE(writeViewerFile(file("one.qyf"), spec));
    makeDialog();
    dlg->ChannelBoxes[0]->setChecked(false);
    select({"one.qyf"});
    ScriptedPrompts prompts;
    dlg->ExportClick();
    EXPECT_TRUE(prompts.records().empty());
    EXPECT_TRUE(tifs().isEmpty());
}

TEST_F(BatchTIFFTest, CancelOrAbortEndsTheBatchAfterTheFileInHand)
{
    ViewerFile spec;
    spec.frames = 3;
    ASSERT_TRUE(writeViewerFile(file("a.qyf"), spec));
    ASSERT_TRUE(writeViewerFile(file("b.qyf"), spec));
    makeDialog();
    select({"a.qyf", "b.qyf"});
    progress.cancel = true;
    ScriptedPrompts prompts;
    dlg->ExportClick();
    EXPECT_TRUE(dlg->Aborted());
    EXPECT_EQ(tifs(), QStringList{"a.TIF"});
    // The cancelled file is a valid file of the frame written before Cancel.
    const auto info = orlix::test::runProgram("tiffinfo", {file("a.TIF")});
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_EQ(info.out.count("TIFF Directory"), 2) << "one frame of two channels";
    EXPECT_TRUE(prompts.records().empty());

    // "Abort" pressed while a file is written: that file is finished, no other.
    QFile::remove(file("a.TIF"));
    progress.cancel = false;
    progress.onCount = [this] {
        if (dlg->AbortBtn->isEnabled())
            dlg->AbortBtn->click();
    };
    dlg->ExportClick();
    EXPECT_TRUE(dlg->Aborted());
    EXPECT_EQ(tifs(), QStringList{"a.TIF"});
    EXPECT_EQ(orlix::test::runProgram("tiffinfo", {file("a.TIF")}).out.count("TIFF Directory"), 6);
}

TEST_F(BatchTIFFTest, TemplateChannelIsAskedOnlyWhenThereIsAChoice)
{
    const std::pair<std::array<bool, 4>, int> rows[] = {{{false, false, true, false}, 2},
                                                        {{false, false, false, false}, -1}};
    for (const auto &[enabled, expected] : rows) {
        ViewerFile spec;
        spec.enabled = enabled;
        ASSERT_TRUE(writeViewerFile(file("t.qyf"), spec));
        auto doc = TJovFile::CreateSimple(file("t.qyf"), m_mngr->WindowFactory());
        EXPECT_EQ(GetTemplateChIndex(*doc), expected);
        EXPECT_FALSE(TemplateChDlg()->isVisible());
    }
}

} // namespace

namespace {

// Shown again, the batch dialog opens where it was shown before, inside the
// screen (on a real X server too, where the window manager frames it).
TEST_F(BatchTIFFTest, ShownTwiceTheBatchDialogOpensAtTheSamePlace)
{
    makeDialog();
    QRect frames[3];
    for (QRect &frame : frames) {
        dlg->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        // A window manager frames the window a moment after it is shown.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            QTest::qWaitFor([&] { return dlg->frameGeometry() != dlg->geometry(); }, 2000);
        frame = dlg->frameGeometry();
        dlg->hide();
        settle();
    }
    EXPECT_EQ(frames[1], frames[0]);
    EXPECT_EQ(frames[2], frames[0]);
    EXPECT_TRUE(dlg->screen()->availableGeometry().contains(frames[0]));
}

// The folder's list shows its names, sizes, types and dates whole and in view
// ("Date Modified" was cut short).
TEST_F(BatchTIFFTest, TheFileListShowsItsDatesWhole)
{
    ASSERT_TRUE(writeViewerFile(file("a.qyf"), {}));
    makeDialog();
    dlg->show();
    settle();
    // (The view's own hint for a column, asked through its public base.)
    QAbstractItemView *list = dlg->ShellListView1;
    ASSERT_EQ(list->model()->headerData(3, Qt::Horizontal).toString(), "Date Modified");
    for (int c = 0; c < list->model()->columnCount(); ++c)
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return dlg->ShellListView1->columnWidth(c) >= list->sizeHintForColumn(c); },
            2000))
            << c << ": " << dlg->ShellListView1->columnWidth(c) << " of "
            << list->sizeHintForColumn(c);
    // In view without scrolling, at the dialog's own size.
    const auto dateRight = [&] {
        return dlg->ShellListView1->columnViewportPosition(3) + dlg->ShellListView1->columnWidth(3);
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return dateRight() <= dlg->ShellListView1->viewport()->width(); }, 2000))
        << dateRight() << " in " << dlg->ShellListView1->viewport()->width();
}

// On a real X server: the batch dialog fits the screen with its lines in full.
TEST_F(BatchTIFFTest, ScreenshotOfTheBatchDialog)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(writeViewerFile(file("a.qyf"), {}));
    makeDialog();
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    QTest::qWait(300);
    EXPECT_TRUE(dlg->screen()->availableGeometry().contains(dlg->frameGeometry()));
    EXPECT_GE(dlg->HintLabel->width(), dlg->HintLabel->minimumSizeHint().width());
    const QString out = qEnvironmentVariable("ORLIX_SCREENSHOT_DIR", m_dir.path());
    EXPECT_TRUE(dlg->screen()->grabWindow(0).save(QDir(out).filePath("batch_tiff.png")));
}

} // namespace

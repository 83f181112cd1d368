// Texts that come from files and users (a frame's comment, a file or folder
// name, a script's names, a status text) in the program's real windows: none
// of them sets a window's least size; each is cut where the window is narrow
// and shown whole in its tooltip.

#include "common/orlixmessages.h"
#include "common/widgets/elidedlabel.h"
#include "common/widgets/promptservice.h"
#include "datafile/tdocumentrequests.h"
#include "datafile/tjovfile.h"
#include "scripting/widgets/tscriptdebugforms.h"
#include "scripting/widgets/tscriptwnd.h"
#include "shell/samplefile.h"
#include "shell/tbatchtiffdlg.h"
#include "shell/tcloudsettingsdlg.h"
#include "shell/tsearchpage.h"
#include "viewer/dialogs/texportroidlg.h"
#include "viewer/dialogs/tmtransferdlg.h"
#include "viewer/dialogs/tstatdlg.h"
#include "viewer/image/tviewer.h"
#include "viewer/tprogressform.h"

#include "shellwindowsfixture.h"
#include "testsupport.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTextDocumentFragment>

#include <functional>
#include <memory>

namespace {

using orlix::test::mixedFileName;
using orlix::test::mixedText;

class LongTexts : public ShellWindowsTest
{
protected:
    TJovFile *open(const QString &path)
    {
        QString error;
        EXPECT_TRUE(SampleFile::Write(path, {32, 24, 4, 16, 12, 10}, error)) << error.toStdString();
        TJovFile *doc = TDocumentRequests::PostAndWait(orlix::WM_OPENQELFILE, 0, 0, path);
        settle();
        return doc;
    }
    static QString tipText(const QString &tip)
    {
        return QTextDocumentFragment::fromHtml(tip).toPlainText();
    }
    // The window's least size as its layout and its own rules give it.
    static std::pair<QSize, QSize> least(QWidget *w)
    {
        settle();
        return {w->minimumSizeHint(), w->minimumSize()};
    }
};

TEST_F(LongTexts, NoTextFromAFileOrAUserSetsAWindowsLeastSize)
{
    TJovFile *doc = open(m_dir.file("short.qyf"));
    ASSERT_TRUE(doc);
    TViewer *viewer = viewersOf(doc).at(0);
    TMainform &main = m_windows->mainform;
    TFileMngr &mngr = m_windows->fileMngr;
    std::vector<std::unique_ptr<QWidget>> owned;
    const auto shown = [&owned](QWidget *w) {
        owned.emplace_back(w);
        w->show();
        return w;
    };
    const QString folder = m_dir.file(mixedFileName(255, QString()));
    ASSERT_TRUE(QDir().mkpath(folder));

    // Each row: the window, and how a text comes into it (as the user or the
    // program puts it there); it answers the label or tooltip that shows it.
    struct Row
    {
        const char *name;
        std::function<QWidget *()> window;
        std::function<QString(const QString &text)> put;
    };
    TProgressForm *progress = nullptr;
    TCloudSettingsDlg *cloud = nullptr;
    TMTransferDlg *transfer = nullptr;
    TExportROIDlg *masks = nullptr;
    TStatDlg *stats = nullptr;
    TBatchTIFFDlg *batch = nullptr;
    TVariablesForm *variables = nullptr;
    const Row rows[] = {
        {"viewer: the frame's comment", [&] { return viewer; },
         [&](const QString &text) {
             ScriptedPrompts prompts;
             prompts.answerText(text);
             viewer->CommentsClick();
             return viewer->findChild<ElidedLabel *>("Label2")->toolTip();
         }},
        {"file manager: the folder's path", [&] { return &mngr; },
         [&](const QString &) {
             mngr.ShellComboBox1->setEditText(folder);
             QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QCoreApplication::sendEvent(mngr.ShellComboBox1->lineEdit(), &press);
             return mngr.Label1->toolTip();
         }},
        {"search page: the index's status", [&] { return &mngr; },
         [&](const QString &text) {
             mngr.SearchPage()->ShowIndexUnavailable(text);
             return mngr.SearchPage()->findChild<ElidedLabel *>("IndexingLabel")->toolTip();
         }},
        {"main window: a script's button name", [&] { return &main; },
         [&](const QString &text) {
             std::array<QString, 11> names;
             names.fill(QStringLiteral("Button"));
             names[1] = text;
             main.SetButtonNames(names);
             return main.btn[0]->toolTip();
         }},
        {"script window: a status field",
         [&] {
             main.ScriptingIDEMenuItem->trigger();
             return static_cast<QWidget *>(ScriptWnd);
         },
         [&](const QString &text) {
             ScriptWnd->SetStatusText(4, text);
             return ScriptWnd->StatusFields[4]->toolTip();
         }},
        {"progress window: the file's name",
         [&] {
             progress = new TProgressForm(&main);
             owned.emplace_back(progress);
             progress->InitProgress(100);
             progress->ShowProgress();
             return progress;
         },
         [&](const QString &text) {
             progress->SetFilename(text);
             progress->SetCurrentCount(1);
             return progress->findChild<ElidedLabel *>("Label2")->toolTip();
         }},
        {"batch TIFF: the file exported",
         [&] {
             return shown(batch = new TBatchTIFFDlg(mngr.fileList(), mngr.WindowFactory(), &main));
         },
         [&](const QString &text) {
             batch->ExportingName->setText(text);
             batch->ToName->setText(text);
             return batch->ExportingName->toolTip();
         }},
        {"cloud settings: the user's name",
         [&] { return shown(cloud = new TCloudSettingsDlg(&main)); },
         [&](const QString &text) {
             cloud->Load(text, QStringLiteral("S3"), QString(), QString());
             return cloud->Label3->toolTip();
         }},
        {"Matlab transfer: the variable's name",
         [&] { return shown(transfer = new TMTransferDlg(&main)); },
         [&](const QString &text) {
             transfer->Edit1->setText(text);
             return transfer->Label6->toolTip();
         }},
        {"ROI masks: the variable's name", [&] { return shown(masks = new TExportROIDlg(&main)); },
         [&](const QString &text) {
             masks->Edit3->setText(text);
             return masks->Label6->toolTip();
         }},
        {"statistics: the channel's name", [&] { return shown(stats = new TStatDlg(&main)); },
         [&](const QString &text) {
             stats->Label6->setText(text);
             return stats->Label6->toolTip();
         }},
        {"variables: a variable's names",
         [&] { return shown(variables = new TVariablesForm({}, QString(), &main)); },
         [&](const QString &text) {
             for (ElidedLabel *l :
                  {variables->ShortName(), variables->LongName(), variables->TypeName()})
                 l->setText(text);
             return variables->LongName()->toolTip();
         }},
    };
    const struct
    {
        const char *name;
        QString text;
    } texts[] = {
        {"comment of 300", mixedText(300)},
        {"file name of 255", mixedText(255)},
    };
    // Under a real X server, a picture of each window with its long text.
    const QString shots = qEnvironmentVariable("ORLIX_SCREENSHOT_DIR");
    int shot = 0;
    for (const Row &row : rows) {
        QWidget *w = row.window();
        ASSERT_TRUE(w) << row.name;
        const auto before = least(w);
        const int width = w->width();
        for (const auto &text : texts) {
            const QString tip = row.put(text.text);
            const auto after = least(w);
            if (!shots.isEmpty() && QGuiApplication::platformName() == QLatin1String("xcb")) {
                w->raise();
                w->activateWindow();
                QTest::qWaitForWindowExposed(w);
                QTest::qWait(400);
                w->screen()->grabWindow(0).save(
                    QDir(shots).filePath(QStringLiteral("longtext_%1.png").arg(++shot)));
            }
            EXPECT_EQ(after.first, before.first) << row.name << ", " << text.name;
            EXPECT_EQ(after.second, before.second) << row.name << ", " << text.name;
            EXPECT_LE(w->width(), width) << row.name << ", " << text.name;
            // The folder's path is the row's own text; the progress window
            // names a file without its folder.
            QString whole = text.text;
            if (QString(row.name).startsWith("file manager"))
                whole = folder;
            else if (QString(row.name).startsWith("progress"))
                whole = text.text.section(QLatin1Char('/'), -1);
            EXPECT_TRUE(tipText(tip).contains(whole))
                << row.name << ", " << text.name << ": "
                << tipText(tip).toUtf8().toHex().constData() << " lacks "
                << whole.toUtf8().toHex().constData();
        }
    }
}

// A viewer of a file with the longest name the folder takes is no larger at
// least than one of a short name.
TEST_F(LongTexts, AFilesNameLeavesTheViewersLeastSize)
{
    TJovFile *shortDoc = open(m_dir.file("short.qyf"));
    TJovFile *longDoc = open(m_dir.file(mixedFileName(255, QStringLiteral(".qyf"))));
    ASSERT_TRUE(shortDoc);
    ASSERT_TRUE(longDoc);
    TViewer *a = viewersOf(shortDoc).at(0);
    TViewer *b = viewersOf(longDoc).at(0);
    settle();
    EXPECT_EQ(b->minimumSizeHint(), a->minimumSizeHint());
    EXPECT_EQ(b->minimumSize(), a->minimumSize());
}

} // namespace

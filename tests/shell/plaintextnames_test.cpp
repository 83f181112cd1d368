// Names and texts that come from files and folders, shown in the program's
// real windows and boxes: each as it is, never read as markup (a file named
// like a heading with a link must not show as one).

#include "common/widgets/promptservice.h"
#include "datafile/tdocumentrequests.h"
#include "datafile/tfilelist.h"
#include "datafile/tjovfile.h"
#include "shell/samplefile.h"
#include "viewer/image/tviewer.h"

#include "shellwindowsfixture.h"
#include "testsupport.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>

namespace {

class PlainTextNames : public ShellWindowsTest
{
};

TEST_F(PlainTextNames, NamesFromFilesAndFoldersShowAsTheyAre)
{
    // No slash: it would part the name.
    const QString marked =
        QStringLiteral("<h1><font color=red>INJECTED <a href=x.example>click here &amp;");
    const QString folder = m_dir.file(marked);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/" + marked + ".qyf";
    QString error;
    ASSERT_TRUE(SampleFile::Write(path, {32, 24, 4, 16, 12, 10}, error)) << error.toStdString();
    TJovFile *doc = TDocumentRequests::PostAndWait(orlix::WM_OPENQELFILE, 0, 0, path);
    ASSERT_TRUE(doc);
    settle();

    // Opened again: the real box names the file.
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        format = box->textFormat();
        shown = box->text();
        box->close();
    });
    poll.start(5);
    EXPECT_EQ(TDocumentRequests::PostAndWait(orlix::WM_OPENQELFILE, 0, 0, path), nullptr);
    settle();
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, QStringLiteral("File %1 is already opened in Orlix.").arg(path));

    // The file manager's folder page shows the folder's path.
    TFileMngr &mngr = m_windows->fileMngr;
    mngr.ShellComboBox1->setEditText(folder);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(mngr.ShellComboBox1->lineEdit(), &press);
    EXPECT_EQ(mngr.Label1->text(), folder);
    EXPECT_EQ(mngr.Label1->textFormat(), Qt::PlainText);

    // The viewer's status line shows the frame's comment.
    TViewer *viewer = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *v = qobject_cast<TViewer *>(w); v && v->mpFile == doc)
            viewer = v;
    ASSERT_TRUE(viewer);
    {
        ScriptedPrompts prompts;
        prompts.answerText(marked);
        viewer->CommentsClick();
    }
    auto *comment = viewer->findChild<QLabel *>("Label2");
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->text(), marked);
    EXPECT_EQ(comment->textFormat(), Qt::PlainText);
}

} // namespace

// The cloud browser on the offscreen platform, against the S3 emulator (the
// drag rules of the Blob side need no service).
#include "cloud/tclouddownloaddlg.h"
#include "cloudemulators.h"
#include "common/widgets/promptservice.h"
#include "platform/cloud/downloadtemp.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMutex>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Creates the parent folders first. An ASSERT failure here returns from this helper only, and the
// calling test goes on.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The item texts in the list's display order.
QStringList itemTexts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Clears the selection, then selects exactly the items whose text is in texts; names not present
// in the list are ignored.
void select(QListWidget *list, const QStringList &texts)
{
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setSelected(texts.contains(list->item(i)->text()));
}

// After the pool is idle, runs the event loop once so that events posted while the jobs ran reach
// the dialog before the test looks.
void waitTransfers()
{
    CloudTransferManager().pool().waitForDone();
    QCoreApplication::processEvents();
}

class CloudDialogTest : public ::testing::Test
{
protected:
    // GTEST_SKIP in SetUp skips the test body too. Every test then starts with bucket1 holding exp
    // (with its subfolders a and ab) and x, y and z.
    void SetUp() override
    {
        const QString error = emulators.startS3();
        if (!error.isEmpty())
            GTEST_SKIP() << "emulator cannot start: " << error.toStdString();
        dialog = std::make_unique<TCloudDownloadDlg>(QStringLiteral("session"), QLatin1String(CloudEmulators::kS3Access),
                                                     QLatin1String(CloudEmulators::kS3Secret), QStringLiteral("S3"));
        dialog->FormActivate();
        ASSERT_TRUE(dialog->populator()->CreateContainer(QStringLiteral("bucket1")));
        root = local.path() + QLatin1Char('/');
        // exp holds a file of its own: the emulator's root listing misses a
        // folder that holds only folders.
        for (const char *name : {"up/x.qyf", "up/y.qyf", "up/z.qyf", "up/exp/note.qyf", "up/exp/a/one.qyf",
                                 "up/exp/ab/two.qyf"})
            writeFile(root + QLatin1String(name), QByteArray("content of ") + name);
        // Upload the folder "exp" and the three files into the bucket.
        dialog->OpenCloudPath(QStringLiteral("bucket1"), {});
        dialog->OpenLocalPath(root + QStringLiteral("up"));
        select(dialog->LocalFilesList, {QStringLiteral("exp"), QStringLiteral("x.qyf"), QStringLiteral("y.qyf"), QStringLiteral("z.qyf")});
        dialog->UploadSelected();
        waitTransfers();
        dialog->RefreshCloudFiles();
    }
    // Waiting here keeps any transfer from outliving the dialog and the scratch folder, which are
    // destroyed after TearDown.
    void TearDown() override { waitTransfers(); }

    CloudEmulators emulators;
    std::unique_ptr<TCloudDownloadDlg> dialog;
    QTemporaryDir local;
    QString root;
};

// A typed path without the slash after the bracket comes back normalised. The first Back leads to
// exp, the next to the bucket root, and the third to the bucket list with an empty field.
TEST_F(CloudDialogTest, Navigation)
{
    EXPECT_EQ(itemTexts(dialog->CloudFilesList),
              (QStringList{QStringLiteral("exp"), QStringLiteral("x.qyf"), QStringLiteral("y.qyf"), QStringLiteral("z.qyf")}));
    EXPECT_EQ(dialog->CloudPathField->text(), QStringLiteral("[bucket1]/"));

    dialog->CloudPathField->setText(QStringLiteral("[bucket1]exp/a"));
    dialog->CloudPathEntered();
    EXPECT_EQ(dialog->CloudPathField->text(), QStringLiteral("[bucket1]/exp/a/"));
    EXPECT_EQ(itemTexts(dialog->CloudFilesList), QStringList{QStringLiteral("one.qyf")});
    dialog->CloudBack();
    EXPECT_EQ(itemTexts(dialog->CloudFilesList), (QStringList{QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("note.qyf")}));
    dialog->CloudBack();
    dialog->CloudBack();
    EXPECT_EQ(dialog->CloudPathField->text(), QString());
    EXPECT_EQ(itemTexts(dialog->CloudFilesList), QStringList{QStringLiteral("bucket1")});
    select(dialog->CloudFilesList, {QStringLiteral("bucket1")});
    dialog->CloudDoubleClicked();
    EXPECT_EQ(dialog->populator()->GetContainer(), QStringLiteral("bucket1"));

    // A typed path without a bracketed bucket leaves no container open and keeps the path as
    // typed.
    dialog->CloudPathField->setText(QStringLiteral("exp/"));
    dialog->CloudPathEntered();
    EXPECT_TRUE(dialog->populator()->GetContainer().isEmpty());
    EXPECT_EQ(dialog->populator()->GetPath(), QStringLiteral("exp/"));

    // A typed local path opens when it exists, and is left alone otherwise.
    dialog->LocalPathField->setText(root + QStringLiteral("up/exp"));
    dialog->LocalPathEntered();
    EXPECT_EQ(dialog->localPath(), root + QStringLiteral("up/exp/"));
    dialog->LocalPathField->setText(root + QStringLiteral("missing"));
    dialog->LocalPathEntered();
    EXPECT_EQ(dialog->localPath(), root + QStringLiteral("up/exp/"));
    dialog->LocalBack();
    EXPECT_EQ(dialog->localPath(), root + QStringLiteral("up/"));
    dialog->LocalHome();
    EXPECT_TRUE(dialog->localPath().isEmpty());
    // The local home shows the roots, with "/" as one of the entries.
    EXPECT_TRUE(itemTexts(dialog->LocalFilesList).contains(QStringLiteral("/")));
}

// Three conflicting files: Yes to All asks once; No at the first asks again.
TEST_F(CloudDialogTest, ConflictsAskAboutThePathWritten)
{
    // All three targets exist beforehand, so every file in the selection conflicts.
    const QString dest = root + QStringLiteral("down/");
    for (const char *name : {"x.qyf", "y.qyf", "z.qyf"})
        writeFile(dest + QLatin1String(name), "old");
    dialog->OpenLocalPath(dest);
    select(dialog->CloudFilesList, {QStringLiteral("x.qyf"), QStringLiteral("y.qyf"), QStringLiteral("z.qyf")});
    {
        ScriptedPrompts prompts;
        prompts.answer(mrYesToAll);
        dialog->DownloadSelectedFiles();
        waitTransfers();
        EXPECT_EQ(prompts.records().size(), 1u);
        EXPECT_EQ(prompts.records().at(0).text, QStringLiteral("x.qyf already exists. Replace it?"));
    }
    QFile y(dest + QStringLiteral("y.qyf"));
    ASSERT_TRUE(y.open(QIODevice::ReadOnly));
    // Yes to All was given at x, yet y was still replaced, so the one answer covered the later
    // files.
    EXPECT_EQ(y.readAll(), QByteArray("content of up/y.qyf"));
    {
        ScriptedPrompts prompts;
        // No at x and No to All at y: two questions, and z is not asked about.
        prompts.answer(mrNo);
        prompts.answer(mrNoToAll);
        dialog->DownloadSelectedFiles();
        EXPECT_EQ(prompts.records().size(), 2u);
    }
    // A folder is written under its cloud path: the question asks about that place.
    dialog->OpenCloudPath(QStringLiteral("bucket1"), QStringLiteral("exp"));
    // dest/a exists, but the folder is written to dest/exp/a, so the first download asks nothing.
    // The second finds dest/exp/a and asks.
    QDir().mkpath(dest + QStringLiteral("a"));
    select(dialog->CloudFilesList, {QStringLiteral("a")});
    {
        ScriptedPrompts prompts;
        dialog->DownloadSelectedFiles();
        waitTransfers();
        EXPECT_TRUE(prompts.records().empty());
    }
    EXPECT_TRUE(QFile::exists(dest + QStringLiteral("exp/a/one.qyf")));
    {
        ScriptedPrompts prompts;
        prompts.answer(mrNo);
        dialog->DownloadSelectedFiles();
        ASSERT_EQ(prompts.records().size(), 1u);
        EXPECT_TRUE(prompts.records().at(0).text.startsWith(QStringLiteral("The folder 'a' already exists.")));
    }
}

// The items selected together are one batch of downloads: each local folder
// they write into is cleaned of killed downloads' files once, not once per item.
TEST_F(CloudDialogTest, SelectedItemsCleanEachFolderOnce)
{
    // The hook's keys are relative to dest, so dest itself counts under an empty QString.
    const QString dest = root + QStringLiteral("down");
    QDir().mkpath(dest);
    dialog->OpenLocalPath(dest);
    select(dialog->CloudFilesList, {QStringLiteral("exp"), QStringLiteral("x.qyf"),
                                    QStringLiteral("y.qyf"), QStringLiteral("z.qyf")});
    QMutex lock;
    QMap<QString, int> scans;
    orlix::cloud::DownloadTemp::setCleanUpHook([&](const QString &folder) {
        QMutexLocker l(&lock);
        ++scans[QDir(folder).absolutePath().mid(dest.size())];
    });
    {
        ScriptedPrompts prompts;
        dialog->DownloadSelectedFiles();
        waitTransfers();
        EXPECT_TRUE(prompts.records().empty());
    }
    orlix::cloud::DownloadTemp::setCleanUpHook({});
    for (const char *name :
         {"x.qyf", "y.qyf", "z.qyf", "exp/note.qyf", "exp/a/one.qyf", "exp/ab/two.qyf"})
        EXPECT_TRUE(QFile::exists(dest + QLatin1Char('/') + QLatin1String(name))) << name;
    // The files land in four folders, dest, exp, exp/a and exp/ab, and each is scanned once.
    const QMap<QString, int> once{{QString(), 1},
                                  {QStringLiteral("/exp"), 1},
                                  {QStringLiteral("/exp/a"), 1},
                                  {QStringLiteral("/exp/ab"), 1}};
    EXPECT_EQ(scans, once);
}

TEST_F(CloudDialogTest, DeleteAndCreateContainer)
{
    select(dialog->CloudFilesList, {QStringLiteral("x.qyf"), QStringLiteral("y.qyf")});
    {
        // One question covers both selected files.
        ScriptedPrompts prompts;
        prompts.answer(mrYes);
        dialog->DeleteSelected();
        ASSERT_EQ(prompts.records().size(), 1u);
        EXPECT_EQ(prompts.records().at(0).text, QStringLiteral("Are you sure you want to delete these files from the cloud?"));
    }
    EXPECT_EQ(itemTexts(dialog->CloudFilesList), (QStringList{QStringLiteral("exp"), QStringLiteral("z.qyf")}));

    {
        // With a bucket open nothing is asked; at the root an empty name does nothing.
        ScriptedPrompts prompts;
        // With bucket1 open, creating a container asks nothing. At the root, the empty answer and
        // "NewBucket" each give one question.
        dialog->CreateContainerAsked();
        EXPECT_TRUE(prompts.records().empty());
        dialog->CloudHome();
        prompts.answerText(QString());
        dialog->CreateContainerAsked();
        prompts.answerText(QStringLiteral("NewBucket"));
        dialog->CreateContainerAsked();
        ASSERT_EQ(prompts.records().size(), 2u);
        EXPECT_EQ(prompts.records().at(0).caption, QStringLiteral("Create Bucket"));
    }
    // The new bucket appears in lower case, next to bucket1.
    EXPECT_EQ(itemTexts(dialog->CloudFilesList), (QStringList{QStringLiteral("bucket1"), QStringLiteral("newbucket")}));
}

// The transfer table while jobs live, one refresh after they end, and the log
// line hidden while still naming the download folder.
TEST_F(CloudDialogTest, TransfersLogAndRefresh)
{
    // The first OpenLocalPath names a folder not yet made; the path is opened again once mkpath
    // has created it.
    dialog->OpenLocalPath(root + QStringLiteral("down"));
    QDir().mkpath(root + QStringLiteral("down"));
    dialog->OpenLocalPath(root + QStringLiteral("down"));
    dialog->LogMemo->clear();
    select(dialog->CloudFilesList, {QStringLiteral("x.qyf")});
    dialog->DownloadSelectedFiles();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->LogMemo->toPlainText().isEmpty()); // info lines are off by default
    // Kept without a trailing slash, unlike localPath.
    EXPECT_EQ(dialog->lastDownloadFolder, root + QStringLiteral("down"));
    waitTransfers();
    QElapsedTimer timer;
    timer.start();
    // The local pane shows the new file once the delayed refresh ran.
    EXPECT_TRUE(orlix::test::waitFor(
        [&] { return itemTexts(dialog->LocalFilesList).contains(QStringLiteral("x.qyf")); },
        std::chrono::seconds(5)));
    // The local pane updates only after a delayed refresh, so at least 500 ms pass between the end
    // of the transfers and the new file showing.
    EXPECT_GE(timer.elapsed(), 500);
    QTest::qWait(50);
    EXPECT_TRUE(dialog->Label1->text().isEmpty());
    EXPECT_EQ(dialog->TransferGrid->item(0, 0)->text(), QStringLiteral("Type"));

    dialog->EnableInfoLoggingCheck->setChecked(true);
    dialog->DownloadSelectedFiles(); // conflict now: answered No by the empty script
    {
        ScriptedPrompts prompts;
        // An empty script inside this scope answers any question with its default.
        dialog->DownloadSelectedFiles();
    }
    select(dialog->CloudFilesList, {QStringLiteral("y.qyf")});
    dialog->DownloadSelectedFiles();
    QCoreApplication::processEvents();
    // With info logging on, the line for y.qyf reaches the Log tab, and the secret never appears
    // in it.
    EXPECT_TRUE(dialog->LogMemo->toPlainText().contains(QStringLiteral("[INFO]: Downloading Amazon From: y.qyf, to: ")));
    EXPECT_FALSE(dialog->LogMemo->toPlainText().contains(QLatin1String(CloudEmulators::kS3Secret)));
}

// A folder upload names each entry it skipped, and why, in the Log tab.
TEST_F(CloudDialogTest, SkippedEntriesReachTheLog)
{
    // back links to loops from inside it, so walking the folder would come back to where it
    // started.
    writeFile(root + QStringLiteral("loops/inner/f.qyf"), "f");
    ASSERT_TRUE(QFile::link(root + QStringLiteral("loops"), root + QStringLiteral("loops/inner/back")));
    dialog->OpenLocalPath(root);
    dialog->LogMemo->clear();
    select(dialog->LocalFilesList, {QStringLiteral("loops")});
    dialog->UploadSelected();
    waitTransfers();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->LogMemo->toPlainText().contains(
        QStringLiteral("[ERROR]: Skipped %1loops/inner/back: the link leads back into a folder that holds it").arg(root)))
        << dialog->LogMemo->toPlainText().toStdString();
    // Only f.qyf was uploaded; the loop was skipped with its log line.
    dialog->OpenCloudPath(QStringLiteral("bucket1"), QStringLiteral("loops/inner"));
    EXPECT_EQ(itemTexts(dialog->CloudFilesList), QStringList{QStringLiteral("f.qyf")});
}

// A file that is gone by the time it is uploaded, and a link that leads
// nowhere, each leave one line in the Log tab and nothing in the bucket.
TEST_F(CloudDialogTest, AnUploadOfAMissingFileIsLogged)
{
    // gone.qyf is listed and then removed, so the upload finds it missing. dangling.qyf links to a
    // file that never exists.
    writeFile(root + QStringLiteral("lost/gone.qyf"), "soon gone");
    ASSERT_TRUE(QFile::link(root + QStringLiteral("lost/nowhere.qyf"),
                            root + QStringLiteral("lost/dangling.qyf")));
    dialog->OpenCloudPath(QStringLiteral("bucket1"), {});
    dialog->OpenLocalPath(root + QStringLiteral("lost"));
    ASSERT_EQ(itemTexts(dialog->LocalFilesList),
              (QStringList{QStringLiteral("dangling.qyf"), QStringLiteral("gone.qyf")}));
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("lost/gone.qyf")));
    dialog->LogMemo->clear();
    select(dialog->LocalFilesList, {QStringLiteral("dangling.qyf"), QStringLiteral("gone.qyf")});
    dialog->UploadSelected();
    waitTransfers();
    QCoreApplication::processEvents();
    const QStringList lines = dialog->LogMemo->toPlainText().split(QLatin1Char('\n'));
    // One line per skipped entry, in the order of the local list; "No such file or directory" is
    // the system's text for a missing file.
    ASSERT_EQ(lines.size(), 2) << dialog->LogMemo->toPlainText().toStdString();
    EXPECT_TRUE(lines[0].endsWith(
        QStringLiteral("[ERROR]: Skipped %1lost/dangling.qyf: the link leads nowhere").arg(root)))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(
        QStringLiteral("[ERROR]: Skipped %1lost/gone.qyf: No such file or directory").arg(root)))
        << lines[1].toStdString();
    dialog->RefreshCloudFiles();
    EXPECT_FALSE(itemTexts(dialog->CloudFilesList).contains(QStringLiteral("gone.qyf")));
    EXPECT_FALSE(itemTexts(dialog->CloudFilesList).contains(QStringLiteral("dangling.qyf")));
}

// Transfers that end close together lead to one refresh, a second after the last:
// each end starts the delay again. The delay is widened here so that the two
// ends fall inside it however busy the machine is.
TEST_F(CloudDialogTest, TransfersEndingCloseTogetherRefreshOnce)
{
    // Finds the dialog's single-shot timer with a 1000 ms interval; if several matched, the last
    // one found would be used.
    QTimer *refresh = nullptr;
    for (QTimer *t : dialog->findChildren<QTimer *>())
        if (t->isSingleShot() && t->interval() == 1000)
            refresh = t;
    ASSERT_TRUE(refresh);
    // Widened so that both ends fall inside one delay even on a busy machine.
    refresh->setInterval(5000);
    QSignalSpy refreshed(refresh, &QTimer::timeout);
    QDir().mkpath(root + QStringLiteral("down"));
    dialog->OpenLocalPath(root + QStringLiteral("down"));
    int leftAfterFirst = -1;
    for (const char *name : {"x.qyf", "y.qyf"}) {
        select(dialog->CloudFilesList, {QLatin1String(name)});
        dialog->DownloadSelectedFiles();
        waitTransfers();
        // Only the first end records the time left. A later restart must show more time left than
        // that.
        if (leftAfterFirst < 0) {
            QTRY_VERIFY(refresh->isActive());
            leftAfterFirst = refresh->remainingTime();
        }
    }
    QTRY_VERIFY(refresh->remainingTime() > leftAfterFirst); // started again by the second end
    EXPECT_EQ(refreshed.size(), 0);
    // Exactly one timeout after both ends, waited for up to 30 s.
    QTRY_COMPARE_WITH_TIMEOUT(refreshed.size(), 1, 30000);
    EXPECT_FALSE(refresh->isActive());
    EXPECT_EQ(itemTexts(dialog->LocalFilesList).filter(QStringLiteral(".qyf")).size(), 2);
}

// The popup's items follow the state; the local list takes drags from the cloud list.
TEST_F(CloudDialogTest, PopupAndDragRules)
{
    // Shows the drive list, so no local folder is open and Download is off. Create is off because
    // a bucket is open.
    dialog->ShowDriveList();
    select(dialog->CloudFilesList, {QStringLiteral("x.qyf")});
    dialog->updateCloudPopup();
    EXPECT_TRUE(dialog->RefreshCloudItem->isEnabled());
    EXPECT_FALSE(dialog->CloudDownloadItem->isEnabled()); // no local folder
    EXPECT_FALSE(dialog->CreateContainerItem->isEnabled());
    dialog->OpenLocalPath(root);
    dialog->updateCloudPopup();
    EXPECT_TRUE(dialog->CloudDownloadItem->isEnabled());
    // The local list takes drags from the cloud list, and the cloud list takes drags from the
    // local list while a bucket is open.
    EXPECT_TRUE(dialog->LocalFilesList->accepts(dialog->CloudFilesList));
    EXPECT_TRUE(dialog->cloudAcceptsDrag(dialog->LocalFilesList));
    dialog->CloudHome();
    EXPECT_FALSE(dialog->cloudAcceptsDrag(dialog->LocalFilesList)); // S3 root takes nothing
}

TEST(CloudDialog, AzureRootTakesOnlyFiles)
{
    // Points the Blob endpoint at a port from freePort on which no service is started.
    qputenv("ORLIX_AZURE_BLOB_ENDPOINT", QStringLiteral("http://127.0.0.1:%1/acct").arg(CloudEmulators::freePort()).toUtf8());
    QTemporaryDir local;
    writeFile(local.filePath(QStringLiteral("f.qyf")), "x");
    QDir().mkpath(local.filePath(QStringLiteral("folder")));
    TCloudDownloadDlg dialog(QStringLiteral("s"), QStringLiteral("acct"), QStringLiteral("a2V5"), QStringLiteral("Azure"));
    dialog.FormActivate();
    dialog.OpenLocalPath(local.path());
    select(dialog.LocalFilesList, {QStringLiteral("f.qyf")});
    // At the Blob root a drag of files alone is accepted; one folder in the selection refuses it,
    // and so does a drag from the cloud list itself.
    EXPECT_TRUE(dialog.cloudAcceptsDrag(dialog.LocalFilesList));
    select(dialog.LocalFilesList, {QStringLiteral("f.qyf"), QStringLiteral("folder")});
    EXPECT_FALSE(dialog.cloudAcceptsDrag(dialog.LocalFilesList));
    EXPECT_FALSE(dialog.cloudAcceptsDrag(dialog.CloudFilesList));
    qunsetenv("ORLIX_AZURE_BLOB_ENDPOINT");
}

// Under a real display (ORLIX_SCREENSHOT_DIR set), a picture of both panes.
TEST_F(CloudDialogTest, Screenshot)
{
    const QByteArray dir = qgetenv("ORLIX_SCREENSHOT_DIR");
    // Skipped unless a folder is given and the platform is not offscreen, where nothing would be
    // drawn.
    if (dir.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "no display asked for";
    dialog->show();
    dialog->OpenLocalPath(root + QStringLiteral("up"));
    dialog->OpenCloudPath(QStringLiteral("bucket1"), {});
    // The paths are opened again after the first wait, and the picture is taken 500 ms after the
    // second opening.
    QTest::qWait(1500);
    dialog->OpenLocalPath(root + QStringLiteral("up"));
    dialog->OpenCloudPath(QStringLiteral("bucket1"), {});
    QTest::qWait(500);
    // Window id 0 grabs the whole primary screen, not only the dialog.
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    EXPECT_TRUE(shot.save(QString::fromUtf8(dir) + QStringLiteral("/clouddialog.png")));
}

} // namespace

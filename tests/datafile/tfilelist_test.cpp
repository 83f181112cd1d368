/*
 * Tests for TFileList covering opening data files, refusing files, numbering workspaces, saving,
 * and closing documents by several routes. Each test owns a scratch folder and a RecordingUi. The
 * list reports to that recorder, and the tests read back the info and error box texts, the windows
 * it made and the count of live documents. Duplicate opens are found by the file itself, not by
 * how its path is spelled. A document held by a TDocumentBusy guard leaves the list at once but is
 * destroyed only when the last guard goes.
 */
#include "datafile/tfilelist.h"

#include "common/orlixu.h"
#include "datafile/timagingframegroup.h"
#include "datafile/tjovfile.h"
#include "fakejovfileui.h"
#include "platform/storage/newstorage.h"
#include "testsupport.h"

#include <QFile>

#include <optional>

using namespace orlix::test;

namespace {

// Each test gets a fresh scratch folder, a fresh recorder and an empty list built on that
// recorder.
class TFileListTest : public testing::Test
{
protected:
    // The constructor body runs after the members are built, so every test starts with "/before/"
    // as the data directory. A refused open must leave that value in place, and a successful open
    // replaces it.
    TFileListTest() { Orlixu::SetDataDirectory("/before/"); }
    ScratchDir dir;
    RecordingUi ui;
    // The one RecordingUi serves both interfaces the list takes, so boxes, windows and
    // live-document counts all land in one recorder.
    TFileList list{ui, ui};
};

TEST_F(TFileListTest, AFileIsOpenedOnceWhateverPathNamesIt)
{
    const QString path = dir.file("a.qyf");
    writeDataFile(path, movieOf(4, 3), 2);
    // The symbolic link gives the same file a second name, so the test can show duplicates are
    // matched by file rather than by spelling.
    ASSERT_TRUE(QFile::link(path, dir.file("link.qyf")));

    ASSERT_TRUE(list.Open(path));
    // A successful open moves the data directory to the opened file's folder, with a trailing
    // slash.
    EXPECT_EQ(Orlixu::DataDirectory(), dir.path() + "/");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Strings(0), path);
    EXPECT_EQ(list.JovFiles(0)->FrameCount(), 2);

    // The same path, a spelling with a "." segment, and the link: each is refused with an info
    // box, not an error box, quoting the spelling that was passed.
    for (const QString &again : {path, dir.path() + "/./a.qyf", dir.file("link.qyf")}) {
        EXPECT_FALSE(list.Open(again));
        EXPECT_EQ(ui.infoBoxes.takeLast(),
                  QString("File %1 is already opened in Orlix.").arg(again));
    }
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(ui.errorBoxes.isEmpty());

    // Letter case names another file here: one that does not exist.
    EXPECT_FALSE(list.Open(dir.file("A.qyf")));
    // A file that does not exist gets the same text as one that is not a compound file.
    EXPECT_EQ(ui.errorBoxes, QStringList{"The file is not a QYF data file."});
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(TFileListTest, RefusedFilesShowWhyAndLeaveTheListAndFolder)
{
    const QString text = dir.file("text.qyf");
    ASSERT_TRUE(writeFile(text, "not a compound file"));
    const QString noClass = dir.file("noclass.qyf");
    {
        // A bare compound storage made without QYFCreateFile is refused as not a QYF file. The
        // scope releases the storage before the list tries the path.
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(NewCreateStorage(noClass.toStdU16String(), QYF_CREATE, root), S_OK);
    }
    const QString noSet = dir.file("noset.qyf");
    {
        std::shared_ptr<IStorage> root;
        // A file made by QYFCreateFile alone is refused as damaged rather than as foreign.
        ASSERT_EQ(QYFCreateFile(noSet, root), S_OK);
    }
    const QString noWidth = dir.file("nowidth.qyf");
    writeDataFile(noWidth, movieOf(0, 3), 0);
    const QString locked = dir.file("locked.qyf");
    writeDataFile(locked, movieOf(4, 3), 1);
    // Held open by another program.
    std::shared_ptr<IStorage> holder;
    // The holder stays open for the whole test, so opening "locked" reports a share violation
    // instead of damage.
    ASSERT_EQ(NewOpenStorage(locked.toStdU16String(), QYF_OPEN_READ, holder), S_OK);

    const struct
    {
        QString path;
        TFileErr err;
        const char *text;
    } cases[] = {
        {dir.file("missing.qyf"), feNotAJovFile, "The file is not a QYF data file."},
        {text, feNotAJovFile, "The file is not a QYF data file."},
        {noClass, feNotAJovFile, "The file is not a QYF data file."},
        {noSet, feFileDamaged, "The file could be a damaged QYF file."},
        {noWidth, feFileDamaged, "The file could be a damaged QYF file."},
        {locked, feShareViolation, "Share violation error."},
    };
    // Each case checks both the static IsJovFile verdict and the text that Open shows for it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(TFileList::IsJovFile(c.path), c.err);
        EXPECT_FALSE(list.Open(c.path));
        EXPECT_EQ(ui.errorBoxes.takeLast(), c.text);
        EXPECT_EQ(list.Count(), 0);
        // A refused open must leave no document alive and no entry in the list.
        EXPECT_EQ(ui.liveDocuments, 0);
    }
    // No refused open in the table moved the data directory away from the fixture's value.
    EXPECT_EQ(Orlixu::DataDirectory(), "/before/");
    EXPECT_TRUE(ui.infoBoxes.isEmpty());
}

TEST_F(TFileListTest, WorkspacesTakeTheSmallestFreeNumber)
{
    TJovFile *w1 = list.CreateWorkspace(8, 8);
    TJovFile *w2 = list.CreateWorkspace(8, 8);
    TJovFile *w3 = list.CreateWorkspace(8, 8);
    ASSERT_TRUE(w1 && w2 && w3);
    EXPECT_EQ(w3->Filename(), "Workspace 3");
    // Closing Workspace 2 frees its number, so the next name reuses 2 rather than taking 4.
    list.CloseFile(w2);
    EXPECT_EQ(list.NewWorkspaceName(), "Workspace 2");
    // NewFile from a template takes the freed name too, but is appended at the end of the list
    // (index 2). Workspaces() therefore returns w1, w3, then the new one.
    TJovFile *fromTemplate = list.NewFile(*w1, 0);
    ASSERT_TRUE(fromTemplate);
    EXPECT_EQ(fromTemplate->Filename(), "Workspace 2");
    EXPECT_EQ(list.Strings(2), "Workspace 2");
    EXPECT_EQ(list.WorkspaceCount(), 3);
    EXPECT_EQ(list.Workspaces(), (std::vector<TJovFile *>{w1, w3, fromTemplate}));
    // A size that makes no workspace adds no entry.
    EXPECT_EQ(list.CreateWorkspace(0, 8), nullptr);
    EXPECT_EQ(list.Count(), 3);
}

TEST_F(TFileListTest, CloseFileClosesTheWindowsAndDestroysTheDocument)
{
    TJovFile *w = list.CreateWorkspace(8, 8);
    ASSERT_EQ(ui.windows.size(), 1u);
    // CloseFile marks the document's window closed, removes the entry and destroys the document.
    list.CloseFile(w);
    EXPECT_TRUE(ui.windows[0]->closed);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(ui.liveDocuments, 0);
    // The closed window's notice then finds no document.
    EXPECT_EQ(list.OnWndClose(ui.windows[0].get()), nullptr);
}

// The closed window's own document drops it and goes with its last window,
// even when a document without any window is listed before it.
TEST_F(TFileListTest, TheLastWindowClosingDestroysItsOwnDocument)
{
    const QString stimOnly = dir.file("stim.qyf");
    TQYFProperties p = movieOf(4, 3);
    p.fScanMode = SM_PHOTOSTIM_ONLY;
    p.fScanningChsEnabled[0] = false;
    writeDataFile(stimOnly, p, 0);
    // Only photostimulation with no scanning channel enabled: the document opens without a window,
    // so RefCount, which counts its windows here, is 0.
    ASSERT_TRUE(list.Open(stimOnly));
    TJovFile *windowless = list.JovFiles(0);
    ASSERT_EQ(windowless->RefCount(), 0);

    TJovFile *w = list.CreateWorkspace(8, 8);
    // A second viewer gives w two windows, windows[0] and windows[1]. The windowless document
    // listed first owns none of them.
    w->NewViewer();
    ASSERT_EQ(ui.windows.size(), 2u);
    ASSERT_EQ(ui.liveDocuments, 2);

    // Closing one of two windows only drops w's count to 1 and hands nothing back.
    EXPECT_EQ(list.OnWndClose(ui.windows[0].get()), nullptr);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(w->RefCount(), 1);
    // The last window's close removes w from the list and returns ownership. The document lives
    // until that pointer is dropped.
    TJovFilePtr closed = list.OnWndClose(ui.windows[1].get());
    EXPECT_EQ(closed.get(), w);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.JovFiles(0), windowless);
    EXPECT_EQ(ui.liveDocuments, 2); // handed back, not yet gone
    closed.reset();
    EXPECT_EQ(ui.liveDocuments, 1);
}

TEST_F(TFileListTest, SaveFileAsRenamesTheEntryOrSaysWhy)
{
    TJovFile *empty = list.CreateWorkspace(8, 8);
    TJovFile *w = list.CreateWorkspace(8, 8);
    // One frame group makes w savable; "empty" has none and is refused as invalid input.
    w->AddFrameGroup(TImagingFrameGroup::Create(w));

    EXPECT_FALSE(list.SaveFileAs(empty, dir.file("empty.qyf")));
    EXPECT_EQ(ui.errorBoxes.takeLast(),
              "Cannot save Workspace 1 as\r\n" + dir.file("empty.qyf") + "\r\nInvalid input.");
    const QString nowhere = dir.file("no/such/folder/x.qyf");
    // The error texts join the name, the target path and the reason with CRLF. A failed save
    // leaves the entry named and flagged as a workspace.
    EXPECT_FALSE(list.SaveFileAs(w, nowhere));
    EXPECT_EQ(ui.errorBoxes.takeLast(),
              "Cannot save Workspace 2 as\r\n" + nowhere + "\r\nPath not found.");
    EXPECT_TRUE(w->IsWorkspace());
    EXPECT_EQ(list.Strings(1), "Workspace 2");

    const QString path = dir.file("saved.qyf");
    // A successful save renames the entry to the path and stops it being a workspace, which frees
    // number 2 again.
    ASSERT_TRUE(list.SaveFileAs(w, path));
    EXPECT_EQ(list.Strings(1), path);
    EXPECT_EQ(list.WorkspaceCount(), 1);
    EXPECT_EQ(list.NewWorkspaceName(), "Workspace 2");
    // The saved path now counts as already open, so it gets only an info box.
    EXPECT_FALSE(list.Open(path));
    EXPECT_EQ(ui.infoBoxes, QStringList{QString("File %1 is already opened in Orlix.").arg(path)});
    // Only listed workspaces are saved through the list.
    EXPECT_FALSE(list.SaveFileAs(w, dir.file("again.qyf")));
    EXPECT_TRUE(ui.errorBoxes.isEmpty());
}

// A document held by a running loop leaves the list at once by every path
// that closes it, and goes only when the loop lets it go.
TEST_F(TFileListTest, ABusyDocumentGoesWhenItsLastGuardGoes)
{
    // The four ways a listed document can leave: CloseFile, its last window closing with the
    // result dropped, the same with the result held then reset, and the list itself being
    // destroyed.
    enum Path { CloseFile, LastWindow, HandedBack, ListGoes };
    for (const Path path : {CloseFile, LastWindow, HandedBack, ListGoes}) {
        SCOPED_TRACE(int(path));
        // A list of its own for each round, so the ListGoes round can destroy it.
        auto owned = std::make_unique<TFileList>(ui, ui);
        TJovFile *w = owned->CreateWorkspace(8, 8);
        ASSERT_EQ(ui.liveDocuments, 1);
        // Two nested guards; Count reports both, and Released is false while the document is still
        // listed.
        std::optional<TDocumentBusy> outer(w), inner(w);
        EXPECT_EQ(TDocumentBusy::Count(*w), 2);
        EXPECT_FALSE(outer->Released());
        TJovFilePtr handedBack;
        switch (path) {
        case CloseFile:
            owned->CloseFile(w);
            break;
        case LastWindow:
            owned->OnWndClose(ui.windows.back().get()); // the caller drops it at once
            break;
        case HandedBack:
            handedBack = owned->OnWndClose(ui.windows.back().get());
            handedBack.reset();
            break;
        case ListGoes:
            owned.reset();
            break;
        }
        if (owned) {
            EXPECT_EQ(owned->Count(), 0) << "it leaves the list at once";
        }
        EXPECT_EQ(ui.liveDocuments, 1) << "still held";
        // Whichever path was taken, the guards now see the document released, though it is still
        // alive.
        EXPECT_TRUE(outer->Released());
        // Dropping one of two guards destroys nothing; only the last one does.
        inner.reset();
        EXPECT_EQ(ui.liveDocuments, 1);
        outer.reset();
        EXPECT_EQ(ui.liveDocuments, 0) << "the last guard destroys it";
    }
    // Without a guard the document goes at once; a guard taken and dropped
    // on a listed document changes nothing.
    TJovFile *w = list.CreateWorkspace(8, 8);
    {
        // A guard taken and dropped while the document is listed leaves it listed and alive.
        TDocumentBusy busy(w);
    }
    EXPECT_EQ(list.Count(), 1);
    list.CloseFile(w);
    EXPECT_EQ(ui.liveDocuments, 0);
    // A guard on null is allowed and holds no document.
    TDocumentBusy none(nullptr);
    EXPECT_EQ(none.Document(), nullptr);
}

} // namespace

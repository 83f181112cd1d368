/*
 * Tests saving an in-memory workspace with SaveAs and what the save leaves on disk. Workspaces are
 * filled with a known sample pattern, saved, and read back both through TJovFile and through
 * outside readers (olefile, and gsf when installed) to check the compound file's layout, streams
 * and properties. The other tests make saves fail through bad targets, forced write failures, a
 * killed child process, a full tmpfs or a file size limit. They then check that the workspace, the
 * earlier target and the folder stay as they were, with no temporary file left.
 */
#include "datafile/tjovfile.h"

#include "common/orlixu.h"
#include "datafile/tframecommentlist.h"
#include "datafile/timagingframegroup.h"
#include "fakejovfileui.h"
#include "platform/storage/compoundfile.h"
#include "platform/storage/newstorage.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orlix::test;

namespace {

// Pixel i of frame f of the saved workspaces.
std::int16_t sample(int f, int i)
{
    // The pattern depends on both frame and pixel, so a swapped frame or a shifted pixel is
    // caught. The remainder lies in 0..65535, so subtracting 32768 always fits int16_t. For f = 1,
    // i = 2: 1009 + 14 = 1023, which gives -31745.
    return std::int16_t((f * 1009 + i * 7) % 65536 - 32768);
}

// Builds a width x height workspace and adds the frame groups in order; channel 0 of frame f holds
// sample(f, i) at pixel i.
std::unique_ptr<TJovFile> workspaceOf(RecordingUi &ui, int frames, int width, int height)
{
    auto w = TJovFile::CreateWorkspace(width, height, "Workspace 1", ui);
    for (int f = 0; f < frames; ++f) {
        auto group = TImagingFrameGroup::Create(w.get());
        for (int i = 0; i < width * height; ++i)
            group->channels[0]->data[std::size_t(i)] = sample(f, i);
        w->AddFrameGroup(std::move(group));
    }
    return w;
}

void expectSamples(TJovFile &doc, int frames)
{
    ASSERT_EQ(doc.FrameCount(), frames);
    // Checks the last, first and middle frames rather than all of them; for a single frame all
    // three are frame 0. FAIL returns from this helper at the first wrong pixel, so a bad frame is
    // reported once.
    for (int f : {frames - 1, 0, frames / 2}) {
        const TImagingFrameGroup *group = doc.GetFrames(f);
        ASSERT_TRUE(group);
        const TDataArray &data = group->channels[0]->data;
        ASSERT_EQ(int(data.size()), doc.FrameSize());
        for (int i = 0; i < doc.FrameSize(); ++i)
            if (data[std::size_t(i)] != sample(f, i))
                FAIL() << "frame " << f << " pixel " << i;
    }
}

TEST(TJovFileWorkspace, FramesOfAnotherSizeAreNotAdded)
{
    RecordingUi ui;
    auto w = TJovFile::CreateWorkspace(4, 4, "Workspace 1", ui);
    // Makes temporary groups of a chosen size, to offer frames that do not match the workspace's
    // size.
    const auto group = [&](int width, int height) {
        auto g = TImagingFrameGroup::CreateTempFrameGroup(w.get());
        g->SetFrameWidth(width);
        g->SetFrameHeight(height);
        return g;
    };
    // The first frame sets the size.
    w->AddFrameGroup(group(3, 2));
    EXPECT_EQ(w->FrameWidth(), 3);
    EXPECT_EQ(w->FrameSize(), 6);
    // The first frame has set the size to 3 x 2, so the 4 x 4 group (the size the workspace was
    // created with) is refused and the next 3 x 2 group becomes frame 1.
    w->AddFrameGroup(group(4, 4));
    w->AddFrameGroup(group(3, 2));
    EXPECT_EQ(w->FrameCount(), 2);
    EXPECT_EQ(w->GetFrames(1)->FrameIndex(), 1);
}

// A saved 10-frame 256 x 256 workspace, read by olefile and gsf, and by us.
TEST(TJovFileWorkspace, SavedWorkspaceIsADataFileThatReadsBackTheSamples)
{
    ScratchDir dir;
    const QString path = dir.file("saved.qyf");
    RecordingUi ui;
    Orlixu::SetUserName("saver");
    auto w = workspaceOf(ui, 10, 256, 256);
    // The logged-in user is the new workspace's author.
    EXPECT_EQ(w->Properties().fAuthor, "saver");
    // A second viewer and a non-zero active frame let the checks below show that saving renames
    // both viewer captions and resets the active frame to 0.
    w->NewViewer();
    w->SetActiveFrameIndex(3);

    ASSERT_EQ(w->SaveAs(path), feOK);
    EXPECT_FALSE(w->IsWorkspace());
    EXPECT_EQ(w->Filename(), path);
    EXPECT_EQ(w->ActiveFrameIndex(), 0);
    EXPECT_EQ(ui.windows[0]->caption, "saved.qyf - Viewer 1");
    EXPECT_EQ(ui.windows[1]->caption, "saved.qyf - Viewer 2");
    EXPECT_EQ(w->PropertyNameToValue("Created by"), "saver");
    EXPECT_EQ(w->GetPropertyValue("Frame Count"), "10");
    // Frames now come from the file.
    expectSamples(*w, 10);
    // Only the finished file is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"saved.qyf"});
    // The document is released before the outside readers open the file.
    w.reset();

    // These are the expected bytes of stream "Scanning Ch0_0": all ten frames' samples in order,
    // encoded by QYFEncodeSamples. 10 x 256 x 256 samples at two bytes each give the 1310720
    // checked below.
    std::vector<std::int16_t> all;
    for (int f = 0; f < 10; ++f)
        for (int i = 0; i < 256 * 256; ++i)
            all.push_back(sample(f, i));
    const QYFBytes bytes = QYFEncodeSamples(all);
    const QByteArray md5 =
        QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                 QCryptographicHash::Md5)
            .toHex();
    const ProcessResult r = runPython(R"PY(
import hashlib, olefile, sys
ole = olefile.OleFileIO(sys.argv[1])
print(ole.root.clsid, ole.sector_size)
for entry in sorted(ole.listdir()):
    print('/'.join(entry), ole.get_size('/'.join(entry)))
print(hashlib.md5(ole.openstream('Scanning Ch0_0').read()).hexdigest())
)PY",
                                      {path});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString out = QString::fromUtf8(r.out);
    // The root CLSID and the 4096-byte sector size are pinned. No "Frame comments" stream is
    // written when no frame has a comment.
    EXPECT_TRUE(out.startsWith("5BC02769-74F0-47DF-929E-2E5D3630D9B5 4096")) << out.toStdString();
    EXPECT_TRUE(out.contains("Scanning Ch0_0 1310720")) << out.toStdString();
    EXPECT_FALSE(out.contains("Frame comments")) << out.toStdString();
    EXPECT_TRUE(out.contains(QString::fromLatin1(md5))) << out.toStdString();

    // gsf is optional. When it is on the path, its property dump must show the summary values,
    // with strings quoted.
    if (haveProgram("gsf")) {
        const ProcessResult g =
            runProgram("gsf", {"props", path, "Frame Count", "Scan Mode", "Frame Width",
                               "Frame Height", "Created by", "Episode Count"});
        ASSERT_EQ(g.exitCode, 0) << g.err.toStdString();
        const QString props = QString::fromUtf8(g.out);
        for (const char *expected :
             {"Frame Count: \t= 10", "Scan Mode: \t= \"XY Movie\"", "Frame Width: \t= 256",
              "Frame Height: \t= 256", "Created by: \t= \"saver\"", "Episode Count: \t= 0"})
            EXPECT_TRUE(props.contains(expected)) << expected << "\n" << props.toStdString();
    }

    // Reopening from disk gives the XY movie scan mode and the same samples.
    auto reopened = TJovFile::CreateFromFile(path, ui);
    ASSERT_TRUE(reopened->OpenedOK());
    EXPECT_EQ(reopened->ScanMode(), SM_XY_MOVIE);
    expectSamples(*reopened, 10);
}

TEST(TJovFileWorkspace, CommentsAreSavedAndAnExistingFileIsReplaced)
{
    ScratchDir dir;
    const QString path = dir.file("over.qyf");
    // The target already holds an 8 x 8 movie. Reading back width 4, two frames and frame 1's
    // comment shows that the workspace replaced it.
    writeDataFile(path, movieOf(8, 8), 5);
    RecordingUi ui;
    auto w = workspaceOf(ui, 2, 4, 4);
    w->FrameCommentList()->SetFrameComment(1, "second");
    ASSERT_EQ(w->SaveAs(path), feOK);
    w.reset();
    auto reopened = TJovFile::CreateFromFile(path, ui);
    ASSERT_TRUE(reopened->OpenedOK());
    EXPECT_EQ(reopened->FrameWidth(), 4);
    expectSamples(*reopened, 2);
    EXPECT_EQ(reopened->FrameCommentList()->GetFrameComment(1), "second");
}

// A failed save leaves the workspace, the target and the folder as they were.
TEST(TJovFileWorkspace, FailedSavesChangeNothing)
{
    ScratchDir dir;
    RecordingUi ui;
    const QString busy = dir.file("busy.qyf");
    writeDataFile(busy, movieOf(8, 8), 1);
    const QByteArray busyBytes = readFile(busy);
    // Keeping busy.qyf open through a reader makes saving onto it a share violation.
    auto reader = TJovFile::CreateFromFile(busy, ui);
    ASSERT_TRUE(reader->OpenedOK());
    const QString readOnlyFolder = dir.file("ro");
    ASSERT_TRUE(QDir().mkpath(readOnlyFolder));
    ASSERT_TRUE(QFile::setPermissions(readOnlyFolder, QFile::ReadOwner | QFile::ExeOwner));
    // When the folder is still writable, the process ignores permissions, so the read-only case is
    // skipped below.
    const bool root = QFileInfo(readOnlyFolder).isWritable(); // permissions do not bind root

    auto w = workspaceOf(ui, 2, 4, 4);
    auto empty = TJovFile::CreateWorkspace(4, 4, "Workspace 2", ui);
    const struct
    {
        TJovFile *doc;
        QString path;
        TFileErr err;
    } cases[] = {
        {w.get(), busy, feShareViolation},
        {w.get(), dir.file("missing/x.qyf"), fePathNotFound},
        {w.get(), readOnlyFolder + "/x.qyf", feAccessDenied},
        {w.get(), dir.path(), feAccessDenied}, // a folder
        {w.get(), "", feInvalidName},
        {empty.get(), dir.file("empty.qyf"), feInvalidInput},
        {reader.get(), dir.file("copy.qyf"), feInvalidInput}, // not a workspace
    };
    // Each case checks the returned error and that the document kept its workspace state and file
    // name. The frameless workspace and the opened file are both refused with feInvalidInput.
    for (const auto &c : cases) {
        if (root && c.err == feAccessDenied && c.path.startsWith(readOnlyFolder))
            continue;
        SCOPED_TRACE(c.path.toStdString());
        const bool wasWorkspace = c.doc->IsWorkspace();
        const QString name = c.doc->Filename();
        EXPECT_EQ(c.doc->SaveAs(c.path), c.err);
        EXPECT_EQ(c.doc->IsWorkspace(), wasWorkspace);
        EXPECT_EQ(c.doc->Filename(), name);
    }
    // After all cases, the workspace keeps its frames, busy.qyf is unchanged byte for byte, and no
    // other file, temporary ones included, is in the folder. Write permission is given back so the
    // scratch folder can be removed.
    EXPECT_EQ(w->FrameCount(), 2);
    EXPECT_EQ(readFile(busy), busyBytes);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"busy.qyf"});
    QFile::setPermissions(readOnlyFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A save killed at any write leaves the target as it was; the killed writer's temporary
// file goes at the next save into the folder.
TEST(TJovFileWorkspace, KilledSaveLeavesNothingBehind)
{
    ScratchDir dir;
    RecordingUi ui;
    const QString target = dir.file("target.qyf");
    writeDataFile(target, movieOf(8, 8), 1);
    const QByteArray targetBytes = readFile(target);
    auto w = workspaceOf(ui, 30, 64, 64);
    // Each n kills the save at a different write, from the first to a late one.
    for (std::uint64_t n : {1, 5, 20, 60}) {
        SCOPED_TRACE(n);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child gets its own copy of the workspace, arms the kill hook and saves. _exit is
        // reached only if the save was not killed, which the parent's WIFSIGNALED check rejects;
        // _exit also skips the child's destructors and exit handlers.
        if (pid == 0) {
            orlix::storage::killAtWriteForTesting(n);
            w->SaveAs(target);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(readFile(target), targetBytes);
        // The killed writer leaves exactly one .orlix-save-* temporary file, while the target
        // keeps its bytes.
        EXPECT_EQ(QDir(dir.path()).entryList({".orlix-save-*"}, QDir::Files | QDir::Hidden).size(),
                  1);
        // The next save into the folder removes what the dead writer left.
        auto other = workspaceOf(ui, 1, 4, 4);
        ASSERT_EQ(other->SaveAs(dir.file("other.qyf")), feOK);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"other.qyf", "target.qyf"}));
        // Removing other.qyf lets the next round expect the same two-file listing.
        QFile::remove(dir.file("other.qyf"));
    }
}

// A save in which any one write fails (of the file's header, the property set, the frames)
// fails with the disk-full error, leaves the earlier target as it was and no temporary file,
// and the workspace stays one; with the disk free again it is saved.
TEST(TJovFileWorkspace, SaveFailingAtAnyWriteKeepsTheEarlierTarget)
{
    // Clears the fail hook when the test ends, even through a failed ASSERT, so later tests write
    // normally.
    struct HookOff
    {
        ~HookOff() { orlix::storage::failAtWriteForTesting(0); }
    } hookOff;
    ScratchDir dir;
    RecordingUi ui;
    const QString target = dir.file("target.qyf");
    writeDataFile(target, movieOf(8, 8), 1);
    const QByteArray targetBytes = readFile(target);
    auto w = workspaceOf(ui, 30, 64, 64);
    for (std::uint64_t n : {1, 2, 5, 20, 60}) {
        SCOPED_TRACE(n);
        // The hook fails the nth write. It is turned off right after each save, so the checks and
        // the next round start with it off.
        orlix::storage::failAtWriteForTesting(n);
        EXPECT_EQ(w->SaveAs(target), feDiskFull);
        orlix::storage::failAtWriteForTesting(0);
        EXPECT_TRUE(w->IsWorkspace());
        EXPECT_EQ(readFile(target), targetBytes);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"target.qyf"});
    }
    // With the hook off, the same workspace saves, becomes file-backed and reads back all 30
    // frames.
    ASSERT_EQ(w->SaveAs(target), feOK);
    EXPECT_FALSE(w->IsWorkspace());
    expectSamples(*w, 30);
}

// Saving onto a full disk fails with the disk-full error and leaves the target whole and no
// temporary file: on a small tmpfs filled up, and under a file size limit.
TEST(TJovFileWorkspace, SaveOnAFullDisk)
{
    ScratchDir dir;
    RecordingUi ui;
    auto w = workspaceOf(ui, 10, 256, 256);
    orlix::test::SmallDisk disk;
    const bool mounted = disk.mounted();
    if (!mounted)
        std::printf("no tmpfs here (%s): only the size limit is tried\n", qPrintable(disk.error()));
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored so that a write past the size limit fails with an error instead of ending
    // the process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    for (const bool tmpfs : {true, false}) {
        if (tmpfs && !mounted)
            continue;
        SCOPED_TRACE(tmpfs ? "tmpfs" : "size limit");
        const QString folder = tmpfs ? disk.path() : dir.file("limited");
        QDir().mkpath(folder);
        const QString target = folder + "/target.qyf";
        // The target is written before the disk is filled or the limit lowered, so it starts out
        // whole.
        writeDataFile(target, movieOf(8, 8), 1);
        const QByteArray targetBytes = readFile(target);
        if (tmpfs) {
            ASSERT_TRUE(disk.leaveFree(0));
        } else {
            struct rlimit limit = old;
            // 64 KiB is far below the 1310720 bytes of this workspace's samples alone.
            limit.rlim_cur = 64 * 1024;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        const TFileErr err = w->SaveAs(target);
        // The limit and the filled space are given back before the checks, so reading the target
        // and listing the folder work.
        setrlimit(RLIMIT_FSIZE, &old);
        disk.release();
        EXPECT_EQ(err, feDiskFull);
        EXPECT_TRUE(w->IsWorkspace());
        EXPECT_EQ(readFile(target), targetBytes);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"target.qyf"});
    }
    std::signal(SIGXFSZ, oldHandler);
}

} // namespace

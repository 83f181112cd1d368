#include "shell/tshellwindows.h"

#include "common/widgets/modalscope.h"
#include "common/widgets/windowplacement.h"
#include "datafile/iorlixwindow.h"
#include "datafile/tjovfile.h"
#include "platform/jscript/jscriptmodule.h"
#include "platform/vbscript/vbsengine.h"
#include "scripting/autoappu.h"
#include "scripting/widgets/tscriptwnd.h"
#include "shell/tsearchindexer.h"
#include "viewer/image/tviewer.h"
#include "viewer/roiplot/roiplotdata.h"
#include "viewer/roiplot/troifrm.h"

#include <QApplication>
#include <QListWidget>
#include <QScreen>

#include <algorithm>

namespace {

// The window in slot, made there at the first call.
template <typename T, typename... Args> T *madeIn(std::unique_ptr<T> &slot, const Args &...args)
{
    if (!slot)
        slot = std::make_unique<T>(args...);
    return slot.get();
}

} // namespace

TShellWindows::TShellWindows(const TCommandLine &commandLine)
{
    // The progress window is made with the program's windows, hidden: a long
    // operation then only shows it.
    progressForm = std::make_unique<TProgressForm>();
    SetProgressForm(progressForm.get());
    // The windows the start does not show are made by their first use.
    SetPlotROIDlgMaker([this] { return madeIn(plotROIDlg); });
    OpFrameDlg.SetMaker([this] { return madeIn(opFrameDlg); });
    MTransferDlg.SetMaker([this] { return madeIn(mTransferDlg); });
    DetectROIDlg.SetMaker([this] { return madeIn(detectROIDlg); });
    StatDlg.SetMaker([this] { return madeIn(statDlg); });
    MotionCorrDlg.SetMaker([this] { return madeIn(motionCorrDlg); });
    SetFRETWindowMaker([this] {
        fretWindow = std::make_unique<TFRETWindow>();
        fretWindow->openDataFile = [this](const QString &path) { return fileMngr.OpenQELFile(path); };
        fretWindow->updateFileView = [this] { fileMngr.UpdateFileView(); };
        return fretWindow.get();
    });
    // The viewers' "Area Stats" tool shows the statistics dialog modally; the
    // viewer and its document outlive it, and it closes with them.
    ROIPlots::SetAreaStatsHandler(
        [](QWidget *window, TJovFile &doc, int frameIndex, int channel, TRect shape) {
            TStatDlg *dialog = StatDlg.Get();
            if (!dialog)
                return;
            dialog->Initialize(&doc, frameIndex, channel, shape);
            execGuarded(window, *dialog);
        });
    // The viewers' plots each open a window owned by the main window.
    ROIPlots::SetPlotHandler([this](TROIPlotData data) { ShowROIPlot(std::move(data), &mainform); });
    TAutoOrlix::SetHost(this);
    autoApp = TAutoOrlix::Create(&mainform);
    // Both script engines are there for the script window to choose from;
    // JScript's, with SpiderMonkey under it, is loaded from its module beside
    // the program when the first JScript engine is made.
    orlix::vbscript::registerEngine();
    orlix::jscript::registerEngineModule(QCoreApplication::applicationDirPath());
    AutoAppu::Bind(autoApp.get());
    AutoAppu::SetAppTerminates(false);
    mainform.m_autoApp = autoApp.get();
    mainform.commandLineFile = commandLine.dataFile;
    // Created hidden; the main window's first show shows it.
    fileMngr.commandLineFile = commandLine.dataFile;
    mainform.SetFileManager(&fileMngr);
    fileMngr.SetMainform(&mainform);
    QObject::connect(&fileMngr, &TFileMngr::PropertiesWritten, &mainform,
                     &TMainform::AddModifiedFile);
    // The analysis windows and the main window's commands reach the same notebook.
    const auto notebook = [this] { return madeIn(labNotebook, &mainform, m_started); };
    SetLabNotebookMaker(notebook);
    mainform.SetLabNotebook(notebook);
    // The first steps of closing: the search index learns of the edited files,
    // then the notebook's entry is posted. A notebook never made holds no
    // entry, and the blog address it would store is the one read at the start.
    mainform.AddCloseStep([this] { mainform.NotifySearchIndexer(); });
    mainform.AddCloseStep([this] {
        if (labNotebook)
            labNotebook->UpdateBlog();
    });
    // A running script is stopped, a modified one offered for saving.
    mainform.AddCloseStep([] { QueryCloseScript(); });
    // Once closing has begun, closing windows leave the documents' lists alone;
    // then every document's windows close while the documents still stand.
    mainform.AddCloseStep([this] {
        fileMngr.WindowFactory().SetAppTerminates(true);
        TFileList &list = fileMngr.fileList();
        for (int i = list.Count() - 1; i >= 0; --i)
            list.JovFiles(i)->CloseAll();
    });
}

void TShellWindows::Show()
{
    mainform.show();
    // After the file manager's opening of the command line's file, which its
    // first show posted.
    QMetaObject::invokeMethod(
        &mainform, [this] { CascadeWindows(); }, Qt::QueuedConnection);
}

void TShellWindows::CascadeWindows()
{
    // No window keeps a stored placement, so every start cascades the
    // windows: the file manager under the main window's strip, then each
    // window of the opened documents one title bar further, the last one
    // (the command line file's viewer) raised and active.
    std::vector<QWidget *> windows{&fileMngr};
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const auto *pw = dynamic_cast<const IOrlixWindow *>(w);
        if (w != &fileMngr && pw && pw->Document() && w->isVisible())
            windows.push_back(w);
    }
    // The oscilloscopes and other windows of a file before its viewer, which
    // ends in front.
    std::stable_partition(windows.begin() + 1, windows.end(),
                          [](QWidget *w) { return !qobject_cast<TViewer *>(w); });
    // The area below the main window's strip.
    const QRect area = PlacementArea(mainform.screen());
    const int step = CascadeStep(&mainform);
    QPoint at = area.topLeft();
    for (QWidget *w : windows) {
        MoveInPlacementArea(w, at);
        w->raise();
        at += QPoint(step, step);
    }
    windows.back()->activateWindow();
}

TShellWindows::~TShellWindows()
{
    // The indexer outlives the windows and their documents.
    SetSearchIndexer(nullptr);
    // The windows made at their first use go with the members, after every
    // accessor has let them go.
    SetLabNotebook(nullptr);
    mainform.SetLabNotebook({});
    // The script window ends the engine through the application object.
    delete ScriptWnd;
    mainform.m_autoApp = nullptr;
    AutoAppu::Bind(nullptr);
    autoApp.reset();
    TAutoOrlix::SetHost(nullptr);
    SetProgressForm(nullptr);
    SetPlotROIDlg(nullptr);
    ROIPlots::SetAreaStatsHandler({});
    ROIPlots::SetPlotHandler({});
    OpFrameDlg.Set(nullptr);
    MTransferDlg.Set(nullptr);
    DetectROIDlg.Set(nullptr);
    StatDlg.Set(nullptr);
    MotionCorrDlg.Set(nullptr);
    // The FRET window itself goes with the other members; the viewers no
    // longer reach it.
    FRETWindow.Set(nullptr);
}

std::vector<TJovFile *> TShellWindows::OpenDocuments() const
{
    std::vector<TJovFile *> list;
    TFileList &files = const_cast<TFileMngr &>(fileMngr).fileList();
    for (int i = 0; i < files.Count(); ++i)
        list.push_back(files.JovFiles(i));
    return list;
}

std::vector<TJovFile *> TShellWindows::WorkspaceEntries() const
{
    // Every entry counts, also one whose document is no longer listed (it
    // answers null): the entries after it keep their numbers.
    std::vector<TJovFile *> list;
    for (int i = 0; i < fileMngr.ListBox2->count(); ++i)
        list.push_back(fileMngr.Workspaces(i));
    return list;
}

void TShellWindows::WriteMessage(const QString &msg)
{
    // Without a script window the line goes nowhere (an outside client's call).
    if (ScriptWnd)
        ScriptWnd->WriteMessage(msg);
}

void TShellWindows::SetSearchIndexer(TSearchIndexer *indexer)
{
    if (m_searchIndexer)
        m_searchIndexer->SetOpenStorageLookup({});
    m_searchIndexer = indexer;
    mainform.SetSearchIndexer(indexer);
    fileMngr.SetSearchIndexer(indexer);
    if (!indexer)
        return;
    // A data file open here is held exclusively: the indexer reads it through its document.
    indexer->SetOpenStorageLookup([this](const QString &path) -> std::shared_ptr<IStorage> {
        TFileList &list = fileMngr.fileList();
        const TJovFile *document = list.JovFiles(list.IndexOf(path));
        return document && !document->IsWorkspace() ? document->RootStorage() : nullptr;
    });
}

#pragma once
// The program's windows after the user is chosen: the main window and the
// file manager, which opens the command line's data file at its first show.

#include "scripting/iautomationhost.h"
#include "scripting/tautoorlix.h"
#include "shell/tcommandline.h"
#include "shell/tfilemngr.h"
#include "shell/tlabnotebook.h"
#include "shell/tmainform.h"
#include "viewer/dialogs/tdetectroidlg.h"
#include "viewer/dialogs/tmotioncorrdlg.h"
#include "viewer/dialogs/tmtransferdlg.h"
#include "viewer/dialogs/topframedlg.h"
#include "viewer/dialogs/tplotroidlg.h"
#include "viewer/dialogs/tstatdlg.h"
#include "viewer/fret/tfretwindow.h"
#include "viewer/tprogressform.h"

#include <QDateTime>

#include <memory>

class TSearchIndexer;

class TShellWindows : public IAutomationHost
{
public:
    explicit TShellWindows(const TCommandLine &commandLine);
    ~TShellWindows();
    TShellWindows(const TShellWindows &) = delete;
    TShellWindows &operator=(const TShellWindows &) = delete;

    // Shows the main window; its first show shows the file manager, which
    // then opens the command line's file. Once that is done the windows are
    // cascaded below the main window, the file's windows last, so that its
    // viewer is in front.
    void Show();
    // The search index the main window notifies and the file manager queries;
    // it must outlive the windows, so that the rows of edited files are
    // reread once the documents are released.
    void SetSearchIndexer(TSearchIndexer *indexer);

    // ---- IAutomationHost: the lists the application objects read ----
    std::vector<TJovFile *> OpenDocuments() const override;
    std::vector<TJovFile *> WorkspaceEntries() const override;
    void WriteMessage(const QString &msg) override;

private:
    void CascadeWindows();
    TSearchIndexer *m_searchIndexer = nullptr;
    // The lab notebook's first log line names the start, not its first use.
    const QDateTime m_started = QDateTime::currentDateTime();

public:
    // Declared in this order: the file manager goes before the main window.
    // The progress window, made hidden with the program's windows and shown
    // by each long operation (ProgressForm()).
    std::unique_ptr<TProgressForm> progressForm;
    // The windows below are made by their first use (the accessors the
    // constructor sets up: PlotROIDlg(), OpFrameDlg.Get() ...) and kept,
    // hidden between uses and keeping their settings, until exit.
    // The viewers' "Plot ROI" dialog, one for the program.
    std::unique_ptr<TPlotROIDlg> plotROIDlg;
    // The viewer's option dialogs.
    std::unique_ptr<TOpFrameDlg> opFrameDlg;
    std::unique_ptr<TMTransferDlg> mTransferDlg;
    std::unique_ptr<TDetectROIDlg> detectROIDlg;
    std::unique_ptr<TStatDlg> statDlg;
    std::unique_ptr<TMotionCorrDlg> motionCorrDlg;
    // The FRET ratio window, one for the program: made when TheFRETWindow() is
    // first called (a viewer's "FRET Window..."), hidden until a viewer binds it.
    std::unique_ptr<TFRETWindow> fretWindow;
    TMainform mainform;
    TFileMngr fileMngr;
    // The lab notebook, made by its first use (the main window's "Notebook"
    // commands, or an analysis window's LabNotebook()); it goes before the
    // main window, its owner.
    std::unique_ptr<TLabNotebook> labNotebook;
    // The main window's application object: the scripts' "Application". Its
    // references neither end it nor keep an automation start alive.
    orlix::com::ComPtr<TAutoOrlix> autoApp;
};

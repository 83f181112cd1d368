#pragma once
// TMainform: the program's main window, a full-width strip at the top of the
// desktop with the menu bar, the tool bar and, while a script engine is ready,
// the script tool bar. Its creation reads the user's settings and writes the
// file association; its closing is the program's shutdown sequence, each step
// of which runs even when an earlier one failed.

#include "common/matlabconnection.h"
#include "common/orlixsettings.h"
#include "scripting/tscriptingstatus.h"
#include "scripting/widgets/iscriptmainwindow.h"
#include "viewer/iviewerhost.h"

#include "platform/com/variant.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class IFileMngrCommands;
class QAction;
class TAutoOrlix;
namespace Fileslst {
class TFileList;
}
class QLabel;
class QMenu;
class QPalette;
class QPrinter;
class QSlider;
class ToolStrip;
class TSearchIndexer;
class TCloudSettingsDlg;
class THelpWindow;
class TPrefDlg;
class TSecretStore;
class Tmconsole;


class TMainform : public QMainWindow,
                  public IMatlabConnectionProvider,
                  public IViewerHost,
                  public IScriptMainWindow
{
    Q_OBJECT
public:
    // secrets: where the cloud account's key is kept (tests pass their own).
    explicit TMainform(TSecretStore &secrets, QWidget *parent = nullptr);
    explicit TMainform(QWidget *parent = nullptr);
    ~TMainform() override;

    // ---- public fields ----
    bool bVerboseTIFF = false;
    bool bVerboseMotionCorrection = false;
    QString cloudServiceName;
    QString cloudAccountName;
    // The account's key, read from the secret store at its first use
    // (CloudAccountID), not at the window's creation: the keyring's answer
    // would hold up the start. Empty until read or set; a key set before the
    // first read is the one that counts. Closing writes it back, read first
    // if it was never used.
    std::optional<QString> cloudAccountID;
    const QString &CloudAccountID();
    // The program window (one that answers IOrlixWindow) activated last; null
    // once it is gone. Any such window's activation sets it.
    QPointer<QWidget> activeWindow;
    bool bBinaryOp = false;
    bool bLocalMatlabServer = true;
    QString remoteMatlabServer;
    bool bAppTerminates = false;
    // The application object that scripts use (the shell's windows own it).
    TAutoOrlix *m_autoApp = nullptr;
    // The recently used scripts at the end of the Scripting menu; written
    // back when the main window is destroyed.
    std::unique_ptr<Fileslst::TFileList> scriptsFileList;
    // The MATLAB connection: the server's automation object, Empty when not
    // connected; the console while it is open.
    orlix::com::Variant matlab;
    QPointer<Tmconsole> mconsole;
    // The data file named on the command line, for the file manager's first show.
    QString commandLineFile;
    // The program's help: the README shipped beside the program.
    QString helpFile;
    // The help shown by the program itself when the desktop cannot show it.
    QPointer<THelpWindow> HelpWindow;
    // The time source of the help command's wait for the desktop's launcher;
    // a test sets its own.
    std::function<std::chrono::steady_clock::time_point()> helpClock = [] {
        return std::chrono::steady_clock::now();
    };

    // ---- operations ----
    void AddModifiedFile(const QString &fname);
    // Marks the files of modifiedFileList stale in the search index, reading
    // none of them; the shell rereads them once the documents are released.
    // A failure is reported and closing goes on.
    void NotifySearchIndexer();
    void SetSearchIndexer(TSearchIndexer *indexer) { m_searchIndexer = indexer; }
    const QStringList &ModifiedFiles() const { return modifiedFileList; }
    TScriptingStatus ScriptingStatus() const override { return fScriptingStatus; }
    void SetScriptingStatus(TScriptingStatus status) override;
    int WindowBrightness() const { return windowBrightness; }
    // Makes window the one the File menu applies to (its activation does this).
    void SetActiveWindow(QWidget *window) override;
    // Enables the File menu's items for activeWindow.
    void FormActivate();
    // Saves the active viewer's workspace as a data file chosen in the save
    // dialog, with the comments asked for; the file manager lists it as opened.
    void SaveAsDataFileMenuItemClick();
    void Close1Click();
    void Print1Click();
    // The printer setup dialog over the main window's printer.
    void PrinterSetupClick();
    // "Orlix Help..." and "Scripting Language Help...": the help file opened
    // through the desktop's handler, an error box naming a missing file.
    void ZuvelHelpMenuClick();
    void ScriptingHelpClick() override;
    // "Window Brightness": the program's palette with the lightness of its
    // backgrounds moved by the slider's position (50 leaves it as it was).
    void SetWindowBrightness(int position);
    static QPalette BrightenedPalette(const QPalette &base, int position);
    // The height of the strip: the menu bar, the first tool bar and, when
    // asked for, the script tool bar.
    int StripHeight(bool withScriptBar) const;

    // "&Preferences...", "&Cloud Storage Settings..." (the file manager's
    // "Download" runs it too when the account is incomplete) and "About Orlix...".
    void PreferencesClick();
    void CustomItem10Click();
    void AboutClick();
    // The two settings dialogs, made hidden at their first use (by the menu,
    // the file manager or a caller of these) and kept, owned by this window.
    TPrefDlg *PrefDlg();
    TCloudSettingsDlg *CloudSettingsDlg();

    // "Start Matlab..." and "Stop Matlab".
    void CustomItem3Click();
    void CustomItem5Click();
    // Ends the connection without Quit (the console closed, Octave gone);
    // releasing the object ends Octave.
    void ReleaseMatlab();
    IDispatch *MatlabServer() const override;
    void StartMatlab() override { CustomItem3Click(); }

    // ---- IViewerHost: what the viewer's tool windows ask of the program ----
    TFileList *OpenDocuments() const override;
    QWidget *HostWindow() const override { return const_cast<TMainform *>(this); }
    QString FileManagerFolder() const override;
    bool BinaryOpOpen() const override { return bBinaryOp; }
    void SetBinaryOpOpen(bool open) override { bBinaryOp = open; }
    void NewWorkspace() override;
    bool OpenDataFile(const QString &fileName) override;
    void UpdateFileView() override;

    // ---- the script window and its tool bar ----
    // "&Scripting IDE..." and "Scripting IDE": opens or closes the script window.
    void ScriptEditorShowBtnClick();
    // Run Script and End Script (menu, tool bar, the script window).
    void StartScriptBtnClick() override;
    void StopScriptBtnClick() override;
    // A recently used script chosen in the Scripting menu.
    void RecentScriptClick(QAction *item);
    // Script button n (1..10), from the tool bar or the Scripting menu.
    void ScriptButtonClick(int n);
    TAutoOrlix *AutoApp() override { return m_autoApp; }
    void SetButtonNames(const std::array<QString, 11> &names) override;
    void ScriptFileOpened(const QString &path) override;
    QWidget *ActiveWindow() const override { return activeWindow.data(); }
    // From the start of closing on (its steps run before bAppTerminates is set).
    bool AppTerminates() const override { return bAppTerminates || m_closed; }
    void ScriptWindowClosed() override;

    // A step of the closing, run before the settings are written (the search
    // indexer's notification, the notebook's update, the script's end). A step
    // that throws is reported and the next one still runs.
    void AddCloseStep(std::function<void()> step);
    // How many references outside automation clients hold; while any, closing
    // the window asks first, and No keeps the program running.
    void SetOutsideReferences(std::function<int()> count) { m_outsideReferences = std::move(count); }

    // The file manager: shown by the first show and by the "File Manager"
    // commands; its File menu commands are reached through IFileMngrCommands.
    void SetFileManager(QWidget *fileMngr) { m_fileMngr = fileMngr; }
    void ShowFileManager();

    // The lab notebook: "Notebook &Blog..." and "Notebook" show what notebook
    // answers (it makes the notebook at the first call); both stay disabled
    // until one is set.
    void SetLabNotebook(std::function<QWidget *()> notebook);
    void ShowLabNotebook();
    // "Lab Notebook Blog...": the blog window, made by creator (with the main
    // window as its owner) at the first use and kept; disabled without one. A
    // creator that makes none says why in error, and a box shows it.
    void SetWebFormCreator(std::function<QWidget *(QWidget *owner, QString *error)> creator);
    void ShowWebForm();
    QPointer<QWidget> WebForm;

    // ---- menus and tool bars, by their design names ----
    QMenu *FileMenu = nullptr;
    QMenu *MatlabMenu = nullptr;
    QMenu *ScriptingMenu = nullptr;
    QMenu *WindowsMenu = nullptr;
    QMenu *SettingsMenu = nullptr;
    QMenu *HelpMenu = nullptr;
    QAction *NewWorskpaceMenuItem = nullptr;
    QAction *NewScriptMenuItem = nullptr;
    QAction *OpenDataFilelMenu = nullptr;
    QAction *OpenScriptMenuItem = nullptr;
    QAction *SaveScriptMenuItem = nullptr;
    QAction *SaveAsDataFileMenuItem = nullptr;
    QMenu *SaveScriptAsMenuItem = nullptr;
    QAction *Print1 = nullptr;
    QAction *Close1 = nullptr;
    QAction *ExitMenuItem = nullptr;
    QAction *StartScriptMenuItem = nullptr;
    QAction *StopScriptMenuItem = nullptr;
    std::array<QAction *, 10> ClickonButton{};
    QAction *ScriptingIDEMenuItem = nullptr;
    QAction *NotebookBlogMenuItem = nullptr;
    QAction *LabNotebookBlogMenuItem = nullptr;
    QAction *NotebookBtn = nullptr;
    QAction *PrinterSetup1 = nullptr;
    QAction *ZuvelHelpMenu = nullptr;
    QAction *ScriptingHelpMenuItem = nullptr;
    ToolStrip *ToolBar1 = nullptr;
    ToolStrip *ScriptToolBar = nullptr;
    QAction *ScriptEditorShowBtn = nullptr;
    QAction *StartScriptBtn = nullptr;
    QAction *StopScriptBtn = nullptr;
    std::array<QAction *, 10> btn{};
    QSlider *BrightnessTrackBar = nullptr;

signals:
    // Closing is over: the settings are written, or the user has been told
    // why they could not be. The program ends on this, never before.
    void Closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Follows the activation of every program window.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createMenus();
    void createToolBars();
    void disableUnbuiltCommands();
    // The file manager's commands, null before it registers.
    IFileMngrCommands *fileMngrCommands() const;
    void openHelpFile(const QString &fileName);
    void FormCreate();
    void FormClose();
    // Runs one step of closing; an exception is shown and swallowed.
    void runCloseStep(const std::function<void()> &step);
    void writeSettings();

    TSecretStore &m_secrets;
    TPrefDlg *m_prefDlg = nullptr;
    TCloudSettingsDlg *m_cloudSettingsDlg = nullptr;
    QStringList modifiedFileList;
    TSearchIndexer *m_searchIndexer = nullptr;
    int windowBrightness = 50;
    TScriptingStatus fScriptingStatus = scsNoEngine;
    QPointer<QWidget> m_fileMngr;
    std::function<QWidget *()> m_labNotebook;
    std::function<QWidget *(QWidget *owner, QString *error)> m_webFormCreator;
    bool m_shown = false;
    bool m_closed = false;
    std::vector<std::function<void()>> m_closeSteps;
    std::function<int()> m_outsideReferences;
    std::unique_ptr<QPrinter> m_printer;
};

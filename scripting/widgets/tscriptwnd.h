#pragma once
// TScriptWnd, "Scripting Integrated Development Environment": the editor of
// a script's seventeen sections, its file, its runs on the script thread,
// the error display, the expression console, the object browser and the
// debugger. At most one exists (ScriptWnd); it creates the script engine
// when made and ends it when destroyed. The main window is reached through
// IScriptMainWindow.

#include "common/widgets/elidedlabel.h"
#include "datafile/iorlixwindow.h"
#include "platform/com/comtypes.h"
#include "scripting/iscriptwindow.h"
#include "scripting/tscriptmodel.h"
#include "scripting/widgets/iscriptdebugview.h"

#include <QMainWindow>

#include <array>

class IScriptMainWindow;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QTreeWidget;
class ToolStrip;
class TObjectBrowser;
class TScriptDebugger;

class TScriptWnd : public QMainWindow,
                   public IScriptWindow,
                   public IScriptDebugView,
                   public IOrlixWindow
{
    Q_OBJECT
public:
    explicit TScriptWnd(IScriptMainWindow *mainWindow, QWidget *parent = nullptr);
    ~TScriptWnd() override;

    // ---- the main window's operations ----
    // File > New > Script.
    void NewScript();
    // File > Open > Script... (only while scripting is ready).
    void Open();
    // Reads a script file; false when it could not be read (after the error box).
    bool OpenScript(const QString &path);
    // File > Save > Script: to the script's file, else as Save As.
    bool Save();
    bool SaveAs();
    bool SaveAsText();
    // The main window's Run Script action.
    void BeginScript();
    // The main window's End Script action: a break is left, the run stopped.
    void StopScript();
    // Applies the ten button names to the main window and the selector.
    void RefreshBtnNames();
    // The main window's scripting status changed: the run buttons and console follow.
    void ScriptingStatusChanged(TScriptingStatus status);

    // Property ScriptGUID: the engine of the checked language.
    CLSID ScriptGUID() const;
    bool VBScriptChecked() const;
    // Switches the language as the Preferences menu does.
    void SetLanguage(bool vbScript);

    const QString &FileName() const { return filename; }
    bool ScriptDirty() const { return bScriptDirty; }
    bool ScriptSuccess() const { return bScriptSuccess; }
    int CurrentExecutionScripletLine() const;
    int CurrentExecutionScripletIndex() const;

    // ---- IScriptWindow (the script host, on the GUI thread) ----
    std::u16string ScriptText() override;
    void EndScript() override;
    void SetScriptSuccess(bool success) override { bScriptSuccess = success; }
    void OnScriptError(unsigned line, unsigned column, const std::u16string &source,
                       const std::u16string &lineText,
                       const std::u16string &description) override;
    void EndConsoleCommand(const std::u16string &result) override;
    unsigned long long WindowHandle() override;
    TScriptingStatus ScriptingStatus() override;
    void SetScriptingStatus(TScriptingStatus status) override;
    int MsgBox(const std::u16string &prompt, int buttons, const std::u16string &title) override;
    bool InputBox(const std::u16string &prompt, const std::u16string &title,
                  const std::u16string &defaultText, std::u16string *result) override;

    // ---- IScriptDebugView ----
    QsciScintilla *Editor() override { return SynEdit1; }
    int ShownSection() const override { return lastPage; }
    void ShowSection(int section) override;
    QString SectionCaption(int section) const override;
    void SetStatusText(int field, const QString &text) override;
    void ShowCallStack(const QString &text) override;
    void WriteMessage(const QString &line) override;
    TScriptModel &Script() override;
    bool ScriptInProgress() const override { return bScriptInProgress; }

    // ---- IOrlixWindow ----
    bool EditsScripts() const override { return true; }

    // ---- widgets, by their design names ----
    QsciScintilla *SynEdit1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QPlainTextEdit *Console = nullptr;
    QTreeWidget *ObjectTree = nullptr;
    QPlainTextEdit *CallStack = nullptr;
    QPlainTextEdit *MessageMemo = nullptr;
    std::array<ElidedLabel *, 5> StatusFields{}; // 1 .. 4
    QAction *CutAction = nullptr;
    QAction *CopyAction = nullptr;
    QAction *PasteAction = nullptr;
    QAction *RunScriptBtn = nullptr;
    QAction *EndScriptBtn = nullptr;
    QAction *RenameButtonsItem = nullptr;
    QAction *ClearMessageItem = nullptr;
    QAction *ClearConsoleItem = nullptr;
    QAction *LoadReferenceItem = nullptr;
    QAction *OpenTypeLibraryItem = nullptr;
    QAction *CopyDefinitionItem = nullptr;
    QMenu *DebugMenu = nullptr;
    QAction *VBScriptItem = nullptr;
    QAction *JavaScriptItem = nullptr;

    TObjectBrowser *ObjectBrowser() const { return fObjectBrowser; }
    TScriptDebugger *Debugger() const { return fDebugger; }

    // The close query: a run is aborted, a modified script offered for
    // saving. Asked once: the program's closing asks before its windows close.
    void QueryClose();

    // "Rename Buttons..." and "Clear Console".
    void RenameButtonsClick();
    void ClearConsoleClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void createMenus();
    void createToolBar();
    ToolStrip *m_toolBar = nullptr;
    void createPanes();
    // Widens the left pane so the object browser shows its classes whole.
    void widenPanelForObjectBrowser();
    void createStatusBar();
    void setLexer(bool vbScript);
    void loadEditor(const QString &text);
    void WMPostShow();
    void ConsoleEnter();
    void ComboBox1Change(int index);
    void CopyDefinitionClick();
    void LanguageClick(bool vbScript);
    void HelpLookup();
    // Answers whether the script may be replaced: a run in progress is ended
    // on OK; a modified script is offered for saving.
    bool QueryNewScript();
    // Offers a modified script for saving.
    void QuerySaveModified();
    bool saveTo(const QString &path);
    void newScriptContent();
    void writeSettingsOnClose();
    void appendMessage(const QString &text);
    // The script thread with the engine of the chosen language.
    void createScriptEngine();

    IScriptMainWindow *fMain;
    bool bLoaded = false;
    TScriptModel fScript;
    int lastPage = -1;
    QString filename;
    bool bScriptDirty = false;
    bool bScriptInProgress = false;
    bool bScriptSuccess = false;
    bool m_loadingEditor = false;
    bool m_hasEngine = false;
    bool m_vbScript = true;
    bool m_closed = false;
    bool m_closeQueried = false;
    TObjectBrowser *fObjectBrowser = nullptr;
    TScriptDebugger *fDebugger = nullptr;
};

// The script window while it exists; null otherwise.
extern TScriptWnd *ScriptWnd;

// The close query of the script window (nothing when none exists): a run is
// ended, a modified script offered for saving.
void QueryCloseScript();

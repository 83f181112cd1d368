/*
 * Implements the script editing window: a script model of sections (initialization, one per
 * button, then the event procedures) is edited one section at a time in a Scintilla editor, picked
 * through the combo box. Edited text goes back into the model whenever another section is shown or
 * Script() is called; lastPage records which section the editor holds, and -1 means the editor
 * text belongs to no section. Runs go to AutoAppu and to a TScriptDebugger, while
 * bScriptInProgress, the status bar, the toolbar and the message pane follow each run. The window
 * also runs console lines through the main window's automation site and answers the engine host's
 * message box, input box and status calls. Language and window placement are read from the user's
 * settings and written back on close.
 */
#include "scripting/widgets/tscriptwnd.h"

#include "common/orlixmessages.h"
#include "common/orlixsettings.h"
#include "common/orlixu.h"
#include "common/u16text.h"
#include "common/widgets/elidedlabel.h"
#include "common/widgets/modalscope.h"
#include "common/widgets/promptservice.h"
#include "common/widgets/toolstrip.h"
#include "common/widgets/windowplacement.h"
#include "platform/script/activscp.h"
#include "scripting/autoappu.h"
#include "scripting/tautoorlix.h"
#include "scripting/widgets/iscriptmainwindow.h"
#include "scripting/widgets/scriptlexers.h"
#include "scripting/widgets/tobjectbrowser.h"
#include "scripting/widgets/trenamebtnfrm.h"
#include "scripting/widgets/tscriptdebugger.h"

#include <Qsci/qsciscintilla.h>

#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTime>
#include <QTreeWidget>
#include <QVBoxLayout>

using orlix::fromU16;
using orlix::toU16;

// The one live window. It is set in the constructor and cleared in the destructor only while it
// still points here; QueryCloseScript goes through it.
TScriptWnd *ScriptWnd = nullptr;

namespace {

const QString IDECaption = QStringLiteral("Scripting Integrated Development Environment");
const QString ScriptFilter = QStringLiteral("QEL Script Files (*.QSCRPT)");
const QString TextFilter = QStringLiteral("Text files (*.txt)");
// The language choice is stored under this section and key as a bool, true meaning VBScript. The
// constructor reads it and writeSettingsOnClose writes it.
const QString EngineSection = QStringLiteral("Scripting engine");
const QString EngineValue = QStringLiteral("VBScript");
// Two placement names for the same window. The constructor restores the editor placement, the
// first show restores the window placement, and a close writes both.
const QString EditorPlacement = QStringLiteral("Script Editor");
const QString WindowPlacement = QStringLiteral("Script Window");
// The object panel's least width in pixels, used by createPanes and widenPanelForObjectBrowser.
constexpr int PanelWidth = 263;

// The event procedures' names of sections 11 to 16.
const char *const EventNames[] = {"OnScanEnds", "OnScanStarts", "OnSectionEnds",
                                  "OnNewFrames", "OnTimer",    "OnClick"};

// Time stamp for the run messages in the message pane, as 24-hour local time.
QString now()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

// The editor, its margins and the lexers all use this font so their widths agree. If Courier New
// resolves to a proportional face, the system's fixed font is used at the same 10 points.
QFont editorFont()
{
    QFont font(QStringLiteral("Courier New"), 10);
    font.setStyleHint(QFont::TypeWriter);
    if (!QFontInfo(font).fixedPitch()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(10);
    }
    return font;
}

// The default extension of the save dialogs, added when none was typed.
QString withDefaultExtension(const QString &path, const QString &extension)
{
    // For example, "scripts/run" with "QSCRPT" gives "scripts/run.QSCRPT". "run.txt" stays as it
    // is, even when the expected extension differs.
    return QFileInfo(path).suffix().isEmpty() ? path + QLatin1Char('.') + extension : path;
}

// The language's box buttons and icon as the class library's.
TMsgDlgButtons boxButtons(int buttons)
{
    // The low three bits choose the button set. For example 35 & 7 = 3 gives Yes/No/Cancel, while
    // 0, 6 and 7 give OK alone.
    switch (buttons & 7) {
    case 1: return {mbOK, mbCancel};
    case 2: return {mbAbort, mbRetry, mbIgnore};
    case 3: return {mbYes, mbNo, mbCancel};
    case 4: return {mbYes, mbNo};
    case 5: return {mbRetry, mbCancel};
    default: return {mbOK};
    }
}

TMsgDlgType boxType(int buttons)
{
    // Bits 4 to 6 choose the box kind. For example 52 & 0x70 = 48 gives a warning; 0, 80, 96 and
    // 112 fall to a custom box.
    switch (buttons & 0x70) {
    case 16: return mtError;
    case 32: return mtConfirmation;
    case 48: return mtWarning;
    case 64: return mtInformation;
    default: return mtCustom;
    }
}

// Only the label's text colour changes. Runs use it to turn status field 1 red and back to the
// palette's text colour.
void setFieldColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

TScriptWnd::TScriptWnd(IScriptMainWindow *mainWindow, QWidget *parent)
    : QMainWindow(parent, Qt::Window), fMain(mainWindow)
{
    setObjectName(QStringLiteral("ScriptWnd"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(IDECaption);
    // From here until the destructor, both the global pointer and the automation side refer to
    // this window.
    ScriptWnd = this;
    TAutoOrlix::SetScriptWindow(this);

    createToolBar();
    createPanes();
    createStatusBar();
    // The object browser fills ObjectTree, so createPanes must have run first.
    fObjectBrowser = new TObjectBrowser(ObjectTree, this);
    // The debugger has to exist before createMenus, which calls FillMenu on it and connects to the
    // object browser's signal.
    fDebugger = new TScriptDebugger(this, this);
    createMenus();
    // 913 is also the width the splitter is split over in createPanes (panel plus editor).
    KeepInPlacementArea(this, QSize(913, 592));
    // Centred on the desktop until a stored placement says otherwise.
    CentreInPlacementArea(this);

    TOrlixSettings settings(Orlixu::UserName());
    // A missing setting reads as true, so VBScript is the default.
    const bool vbScript = settings.ini().ReadBool(EngineSection, EngineValue, true);
    // Set before setLexer and createScriptEngine, because ScriptGUID and the template choice read
    // m_vbScript.
    m_vbScript = vbScript;
    VBScriptItem->setChecked(vbScript);
    JavaScriptItem->setChecked(!vbScript);
    setLexer(vbScript);
    createScriptEngine();
    // Puts the toolbar buttons and the console into the state of the status that holds at
    // creation.
    ScriptingStatusChanged(fMain->ScriptingStatus());
    try {
        RestorePosFromRegistry(this, settings.ini(), settings.userSection(), EditorPlacement, false);
    } catch (const std::exception &) {
        // A damaged placement leaves the window where it is.
    }
    // The tree is filled before widenPanelForObjectBrowser, which measures its items.
    fObjectBrowser->LoadOwnTypeLibrary();
    widenPanelForObjectBrowser();
    fDebugger->ClearBreakpoints();
    // The Debug menu is hidden and disabled when the debugger reports no debugging; SetLanguage
    // decides this again after swapping engines.
    const bool debugging = fDebugger->Available();
    DebugMenu->menuAction()->setVisible(debugging);
    DebugMenu->menuAction()->setEnabled(debugging);
}

TScriptWnd::~TScriptWnd()
{
    // A closed window wrote this placement at its close, where a failure can
    // be shown; one destroyed unclosed (at the program's end) writes it here,
    // where no box can be.
    if (!m_closed) {
        TOrlixSettings settings(Orlixu::UserName());
        SavePosToRegistry(this, settings.ini(), settings.userSection(), WindowPlacement);
        settings.ini().UpdateFile();
    }
    // The engine ends while the window still answers the thread's last
    // hand-offs; a window being destroyed can no longer be held, so the
    // wait's scope holds none.
    {
        const ModalScope scope(nullptr);
        const orlix::EventPumpScope serving = scope.serveWaits();
        AutoAppu::DestroyScriptEngine();
    }
    // The debugger goes only after the engine has been destroyed above. The automation side's
    // pointer is cleared after that.
    delete fDebugger;
    fDebugger = nullptr;
    TAutoOrlix::SetScriptWindow(nullptr);
    // Another window may have taken the global meanwhile; that one is left alone.
    if (ScriptWnd == this)
        ScriptWnd = nullptr;
}

// ---- building the window ----

void TScriptWnd::createToolBar()
{
    // Above the panes; on a narrow screen its controls go on to a second row.
    m_toolBar = new ToolStrip(this);
    ToolStrip *bar = m_toolBar;
    bar->setObjectName(QStringLiteral("ToolBar1"));
    // These three actions are reused in the Edit menu, where createMenus renames them and gives
    // them shortcuts.
    CutAction = bar->addAction(tr("Cut"), this, [this] { SynEdit1->cut(); });
    CopyAction = bar->addAction(tr("Copy"), this, [this] { SynEdit1->copy(); });
    PasteAction = bar->addAction(tr("Paste"), this, [this] { SynEdit1->paste(); });
    bar->addSeparator();
    // Checkable, so ScriptingStatusChanged can show a running script as a pressed button.
    RunScriptBtn = bar->addAction(tr("Run Script"), this, [this] { fMain->StartScriptBtnClick(); });
    RunScriptBtn->setCheckable(true);
    // End Script is posted as a message rather than called, so the stop is handled from the event
    // queue.
    EndScriptBtn = bar->addAction(tr("End Script"), this, [] {
        orlix::PostOrlixMessage(orlix::WM_ENDSCRIPT, 0, 0);
    });
    // ScriptingStatusChanged enables it only while a script runs.
    EndScriptBtn->setEnabled(false);
    bar->addSeparator();
    ComboBox1 = new QComboBox(bar);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ComboBox1->setMinimumContentsLength(28);
    bar->addWidget(ComboBox1);
    // activated fires only on the user's choice. Code that sets the index also blocks the box's
    // signals, so ShowSection is not entered twice.
    connect(ComboBox1, &QComboBox::activated, this, &TScriptWnd::ComboBox1Change);
}

void TScriptWnd::createPanes()
{
    PageControl1 = new QTabWidget;
    Console = new QPlainTextEdit;
    Console->setObjectName(QStringLiteral("Console"));
    QFont courier(QStringLiteral("Courier"));
    courier.setStyleHint(QFont::TypeWriter);
    Console->setFont(courier);
    Console->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The filter catches Enter to run console lines (see eventFilter).
    Console->installEventFilter(this);
    PageControl1->addTab(Console, tr("Console"));
    ObjectTree = new QTreeWidget;
    ObjectTree->setObjectName(QStringLiteral("ObjectTree"));
    ObjectTree->setHeaderHidden(true);
    PageControl1->addTab(ObjectTree, tr("Object Browser"));
    CallStack = new QPlainTextEdit;
    CallStack->setObjectName(QStringLiteral("CallStack"));
    CallStack->setReadOnly(true);
    CallStack->setLineWrapMode(QPlainTextEdit::NoWrap);
    PageControl1->addTab(CallStack, tr("Call Stack"));
    PageControl1->setCurrentIndex(0);

    SynEdit1 = new QsciScintilla;
    SynEdit1->setObjectName(QStringLiteral("SynEdit1"));
    const QFont font = editorFont();
    SynEdit1->setFont(font);
    SynEdit1->setMarginsFont(font);
    SynEdit1->setMarginType(0, QsciScintilla::NumberMargin);
    SynEdit1->setMarginLineNumbers(0, true);
    // The number margin is wide enough for five digits.
    SynEdit1->setMarginWidth(0, QStringLiteral("00000"));
    SynEdit1->setTabWidth(4);
    SynEdit1->setIndentationsUseTabs(true);
    SynEdit1->setEolMode(QsciScintilla::EolWindows);
    // Pasted text is converted to CRLF, so each section keeps the one line ending that loadEditor
    // also sets.
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETPASTECONVERTENDINGS, 1);
    SynEdit1->setUtf8(true);
    SynEdit1->installEventFilter(this);
    // Only user edits mark the script modified; loadEditor sets m_loadingEditor while it fills the
    // editor.
    connect(SynEdit1, &QsciScintilla::textChanged, this, [this] {
        if (!m_loadingEditor)
            bScriptDirty = true;
    });
    // Scintilla counts lines and columns from 0; status fields 2 and 3 show them from 1.
    connect(SynEdit1, &QsciScintilla::cursorPositionChanged, this, [this](int line, int index) {
        SetStatusText(2, QStringLiteral(" Line: %1").arg(line + 1));
        SetStatusText(3, QStringLiteral(" Column: %1").arg(index + 1));
    });

    MessageMemo = new QPlainTextEdit;
    MessageMemo->setObjectName(QStringLiteral("MessageMemo"));
    MessageMemo->setReadOnly(true);
    QFont ui(QStringLiteral("Segoe UI"));
    ui.setStyleHint(QFont::SansSerif);
    MessageMemo->setFont(ui);
    QPalette red = MessageMemo->palette();
    red.setColor(QPalette::Text, Qt::red);
    // The message pane is read-only with red text; run messages and engine errors go there.
    MessageMemo->setPalette(red);

    auto *across = new QSplitter(Qt::Horizontal);
    across->addWidget(PageControl1);
    across->addWidget(SynEdit1);
    across->setStretchFactor(1, 1);
    // The panel shows its three page tabs whole.
    const int panel = std::max(PanelWidth, PageControl1->tabBar()->sizeHint().width() + 6);
    // Panel and editor together take the 913 pixels of the constructor's size.
    across->setSizes({panel, 913 - panel});
    auto *down = new QSplitter(Qt::Vertical);
    down->addWidget(across);
    down->addWidget(MessageMemo);
    down->setStretchFactor(0, 1);
    // The upper part takes every change of height (stretch factor 1); the message pane starts at
    // 100 pixels.
    down->setSizes({440, 100});
    auto *central = new QWidget;
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_toolBar);
    column->addWidget(down, 1);
    setCentralWidget(central);
}

void TScriptWnd::widenPanelForObjectBrowser()
{
    // The library's classes show whole in the object browser ("Application :
    // Application Object (...)"), as far as the editor keeps half the window.
    auto *across = qobject_cast<QSplitter *>(PageControl1->parentWidget());
    // Nothing is done unless the panel sits directly in the horizontal splitter.
    if (!across)
        return;
    // The libraries and their classes (two levels, each behind its branch
    // mark); the tree is not laid out yet, so the texts are measured here.
    const QFontMetrics metrics(ObjectTree->font());
    const int indent = ObjectTree->indentation();
    int textRight = 0;
    for (int i = 0; i < ObjectTree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *library = ObjectTree->topLevelItem(i);
        // Libraries sit one indent in and their classes two. Only these two levels are measured.
        textRight = std::max(textRight, indent + metrics.horizontalAdvance(library->text(0)));
        for (int j = 0; j < library->childCount(); ++j)
            textRight = std::max(
                textRight, 2 * indent + metrics.horizontalAdvance(library->child(j)->text(0)));
    }
    // For example, text reaching 300 with a 1-pixel frame and a 17-pixel scroll bar gives 300 + 2
    // + 17 + 16 = 335.
    const int wanted = textRight + 2 * ObjectTree->frameWidth() +
                       ObjectTree->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 16;
    // Before the first show the splitter has no sizes yet: the window's width counts.
    const QList<int> sizes = across->sizes();
    // For example, before the first show, sizes is empty, so total is the window width, say 913,
    // and current is 263. Wanted 335 gives min(335, 456) = 335; wanted 600 is held to 456.
    const int total = std::max(sizes.value(0) + sizes.value(1), width());
    const int current = std::max(sizes.value(0), PanelWidth);
    const int panel = std::min(std::max(current, wanted), total / 2);
    // The panel is only ever widened, never narrowed.
    if (panel > sizes.value(0))
        across->setSizes({panel, total - panel});
}

void TScriptWnd::createStatusBar()
{
    QStatusBar *bar = statusBar();
    // Fields 1 to 4 are used and index 0 stays empty. Field 1 is the run state, fields 2 and 3 the
    // caret, and field 4 is red and takes the spare width.
    for (int field = 1; field <= 4; ++field) {
        StatusFields[field] = new ElidedLabel(bar);
        StatusFields[field]->setObjectName(QStringLiteral("StatusField%1").arg(field));
        StatusFields[field]->setMinimumWidth(field == 4 ? 300 : 110);
        bar->addWidget(StatusFields[field], field == 4 ? 1 : 0);
    }
    setFieldColor(StatusFields[4], Qt::red);
    StatusFields[1]->setText(tr("Ready"));
    // The status fields keep their widths side by side (the status bar does
    // not hold the window to them by itself).
    setMinimumWidth(bar->sizeHint().width());
}

void TScriptWnd::createMenus()
{
    QMenuBar *bar = menuBar();
    QMenu *edit = bar->addMenu(tr("&Edit"));
    edit->addAction(CutAction);
    // The same actions as the toolbar's, now with mnemonics and the standard clipboard shortcuts.
    CutAction->setText(tr("&Cut"));
    CutAction->setShortcut(QKeySequence::Cut);
    edit->addAction(CopyAction);
    CopyAction->setText(tr("C&opy"));
    CopyAction->setShortcut(QKeySequence::Copy);
    edit->addAction(PasteAction);
    PasteAction->setText(tr("&Paste"));
    PasteAction->setShortcut(QKeySequence::Paste);
    // The editor's own keys do the clipboard; the menu shows them.
    for (QAction *a : {CutAction, CopyAction, PasteAction})
        a->setShortcutContext(Qt::WidgetShortcut);
    edit->addSeparator();
    RenameButtonsItem =
        edit->addAction(tr("Rename Buttons..."), this, &TScriptWnd::RenameButtonsClick);
    ClearMessageItem =
        edit->addAction(tr("Clear &Message Window"), this, [this] { MessageMemo->clear(); });
    ClearConsoleItem = edit->addAction(tr("Clear Console"), this, &TScriptWnd::ClearConsoleClick);

    QMenu *browser = bar->addMenu(tr("&Browser"));
    LoadReferenceItem = browser->addAction(tr("Load &Reference"), this,
                                           [this] { fObjectBrowser->LoadOwnTypeLibrary(); });
    OpenTypeLibraryItem = browser->addAction(tr("&Open Type Library..."), this,
                                             [this] { fObjectBrowser->OpenTypeLibrary(); });
    CopyDefinitionItem =
        browser->addAction(tr("&Copy Definition"), this, &TScriptWnd::CopyDefinitionClick);
    // Off until the object browser signals that a definition can be copied.
    CopyDefinitionItem->setEnabled(false);
    connect(fObjectBrowser, &TObjectBrowser::copyDefinitionEnabledChanged, CopyDefinitionItem,
            &QAction::setEnabled);

    DebugMenu = bar->addMenu(tr("&Debug"));
    fDebugger->FillMenu(DebugMenu);

    QMenu *preferences = bar->addMenu(tr("&Preferences"));
    QMenu *language = preferences->addMenu(tr("Scripting language"));
    // The group keeps exactly one language item checked.
    auto *group = new QActionGroup(this);
    VBScriptItem = language->addAction(tr("VBScript"));
    JavaScriptItem = language->addAction(tr("JavaScript"));
    for (QAction *a : {VBScriptItem, JavaScriptItem}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    // LanguageClick puts the checks back until the switch has been agreed to.
    connect(VBScriptItem, &QAction::triggered, this, [this] { LanguageClick(true); });
    connect(JavaScriptItem, &QAction::triggered, this, [this] { LanguageClick(false); });
}

void TScriptWnd::setLexer(bool vbScript)
{
    // The old lexer is deleted only after the editor holds the new one; the new one is parented to
    // the editor.
    QsciLexer *old = SynEdit1->lexer();
    SynEdit1->setLexer(CreateScriptLexer(vbScript, editorFont(), SynEdit1));
    delete old;
    // The debugger's current line and breakpoint marks are applied again over the new lexer.
    fDebugger->PaintLines();
}

// ---- first show, activation, closing ----

void TScriptWnd::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Only the first show restores the placement and starts the script; later shows leave the
    // window as the user left it.
    if (bLoaded)
        return;
    bLoaded = true;
    TOrlixSettings settings(Orlixu::UserName());
    try {
        // The window placement is restored here, after the editor placement that the constructor
        // applied.
        RestorePosFromRegistry(this, settings.ini(), settings.userSection(), WindowPlacement, false);
    } catch (const std::exception &) {
    }
    // Queued, so the post-show work runs once the show itself has finished.
    QMetaObject::invokeMethod(this, [this] { WMPostShow(); }, Qt::QueuedConnection);
}

void TScriptWnd::WMPostShow()
{
    ClearConsoleClick();
    SetStatusText(1, tr("Ready"));
    SetStatusText(4, {});
    // Ready is set only when createScriptEngine found an engine.
    if (m_hasEngine)
        fMain->SetScriptingStatus(scsReady);
    // At the first show nothing is modified yet, so the questions in NewScript ask nothing and a
    // fresh template is loaded.
    NewScript();
    fDebugger->InstallAbortKey();
}

void TScriptWnd::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The main window is told only when this window gains activation and is not already its active
    // window.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() &&
        fMain->ActiveWindow() != this)
        fMain->SetActiveWindow(this);
}

void TScriptWnd::closeEvent(QCloseEvent *event)
{
    // m_closed makes repeated close events do the work once; the destructor also reads it to
    // decide where the placement is written.
    if (!m_closed) {
        m_closed = true;
        fObjectBrowser->ReleaseLibrary();
        // May end a running script and offer to save a modified one.
        QueryClose();
        if (fMain->ActiveWindow() == this)
            fMain->SetActiveWindow(nullptr);
        writeSettingsOnClose();
        // While the application ends, the main window gets neither the status change nor the
        // closed notice.
        if (!fMain->AppTerminates()) {
            fMain->SetScriptingStatus(scsNoScript);
            fMain->ScriptWindowClosed();
        }
    }
    QMainWindow::closeEvent(event);
}

void TScriptWnd::writeSettingsOnClose()
{
    TOrlixSettings settings(Orlixu::UserName());
    settings.ini().WriteBool(EngineSection, EngineValue, VBScriptChecked());
    // Both placements hold the same window, which does not move once closed.
    for (const QString &placement : {EditorPlacement, WindowPlacement})
        SavePosToRegistry(this, settings.ini(), settings.userSection(), placement);
    // If the settings file cannot be written, an error box says so, with the text from
    // SettingsNotWrittenText.
    if (!settings.ini().UpdateFile())
        PromptService::messageDlg(SettingsNotWrittenText(settings.ini()), mtError, {mbOK}, this);
}

// Lets other code run the close questions without holding the window; it does nothing when there
// is none.
void QueryCloseScript()
{
    if (ScriptWnd)
        ScriptWnd->QueryClose();
}

void TScriptWnd::QueryClose()
{
    // Asked once per window. closeEvent after an earlier QueryCloseScript does not ask again.
    if (m_closeQueried)
        return;
    m_closeQueried = true;
    if (bScriptInProgress) {
        PromptService::messageDlg(tr("Current script will be terminated."), mtInformation, {mbOK},
                                  this);
        // A script stopped at a break is released as interrupted before the abort.
        fDebugger->LeaveBreak(true);
        // Running code ends at once; the run ends as an aborted one.
        AutoAppu::AbortScript();
    }
    QuerySaveModified();
}

// ---- the script: sections, new, open, save ----

void TScriptWnd::loadEditor(const QString &text)
{
    // Keeps the textChanged handler from marking the script modified while a section is loaded.
    m_loadingEditor = true;
    SynEdit1->setText(text);
    // Every break of a section shows as the editor's CRLF.
    SynEdit1->convertEols(QsciScintilla::EolWindows);
    SynEdit1->setCursorPosition(0, 0);
    m_loadingEditor = false;
}

void TScriptWnd::ShowSection(int section)
{
    // A section number outside the model is ignored.
    if (section < 0 || section >= TScriptModel::SectionCount)
        return;
    // The editor's text goes back to the section shown before. After a new or opened script
    // lastPage is -1, so the old script's text cannot overwrite the new model.
    if (lastPage >= 0)
        fScript.scriplets[lastPage] = SynEdit1->text();
    lastPage = section;
    // The combo holds only initialization and the button sections; event sections show with the
    // combo left as it is.
    if (section < ComboBox1->count()) {
        const QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(section);
    }
    loadEditor(fScript.scriplets[section]);
    // The current line and breakpoint marks are repainted for the section now shown.
    fDebugger->PaintLines();
}

void TScriptWnd::ComboBox1Change(int index)
{
    ShowSection(index);
}

QString TScriptWnd::SectionCaption(int section) const
{
    if (section >= 0 && section < ComboBox1->count())
        return ComboBox1->itemText(section);
    // Event sections get "Application_" plus their procedure name. With sections 11 to 16 as
    // above, section 11 gives "Application_OnScanEnds". Any other number gives an empty caption.
    if (section > TScriptModel::ButtonCount && section < TScriptModel::SectionCount)
        return QStringLiteral("Application_%1").arg(
            QLatin1String(EventNames[section - TScriptModel::ButtonCount - 1]));
    return {};
}

TScriptModel &TScriptWnd::Script()
{
    // Editor text is written back first, so callers always get the model with the current edits.
    if (lastPage >= 0)
        fScript.scriplets[lastPage] = SynEdit1->text();
    return fScript;
}

void TScriptWnd::RefreshBtnNames()
{
    // The main window gets the names first; the combo is then rebuilt with its signals blocked.
    fMain->SetButtonNames(fScript.btnNames);
    {
        const QSignalBlocker block(ComboBox1);
        ComboBox1->clear();
        ComboBox1->addItem(tr("Initialization"));
        for (int i = 1; i <= TScriptModel::ButtonCount; ++i)
            ComboBox1->addItem(tr("%1 Clicked code section").arg(fScript.btnNames[i]));
    }
    // With lastPage -1 (new or opened script) nothing is written back. After a rename, the shown
    // section is saved before section 0 appears.
    ShowSection(0);
}

bool TScriptWnd::QueryNewScript()
{
    if (bScriptInProgress) {
        // Cancel leaves the running script and the current text untouched, and the caller stops.
        if (PromptService::messageDlg(tr("Script is in progress. Do you want to abort it?"),
                                      mtInformation, {mbOK, mbCancel}, this) != mrOk)
            return false;
        fMain->StopScriptBtnClick();
    }
    // The save offer follows. The method returns true whether or not the user saves.
    QuerySaveModified();
    return true;
}

void TScriptWnd::QuerySaveModified()
{
    // Asked only for a modified script. Yes may lead to the Save As dialog, and the outcome of
    // Save is not checked here.
    if (bScriptDirty &&
        PromptService::messageDlg(tr("Script has been modified. Do you want to save it?"),
                                  mtInformation, {mbYes, mbNo}, this) == mrYes)
        Save();
}

void TScriptWnd::newScriptContent()
{
    setWindowTitle(IDECaption);
    filename.clear();
    // The template follows the language in use.
    fScript = TScriptModel::NewScript(VBScriptChecked() ? TScriptModel::Language::VBScript
                                                        : TScriptModel::Language::JScript);
    lastPage = -1;
    RefreshBtnNames();
    // The templates are no change of the user's.
    bScriptDirty = false;
}

void TScriptWnd::NewScript()
{
    // Breakpoints are cleared even when the user then cancels.
    fDebugger->ClearBreakpoints();
    if (!QueryNewScript())
        return;
    newScriptContent();
}

void TScriptWnd::Open()
{
    // Opening is offered only in the ready state, so not while a script runs or without an engine.
    if (fMain->ScriptingStatus() != scsReady)
        return;
    QString path;
    if (!PromptService::openFileDialog(tr("Open QEL Script Files"), Orlixu::ScriptDirectory(),
                                       ScriptFilter + QStringLiteral(";;") + TextFilter, path,
                                       this))
        return;
    OpenScript(path);
}

bool TScriptWnd::OpenScript(const QString &path)
{
    // A modified script is offered for saving before it is replaced.
    QuerySaveModified();
    // The file is read into a separate model, so a failed read leaves the current script as it
    // was.
    TScriptModel read;
    QString message;
    const TFileErr result = ReadScriptFile(path, &read, &message);
    const QString name = QFileInfo(path).fileName();
    if (result != feOK) {
        // A missing or inaccessible file is reported with its full native path; any other read
        // error is reported with the file name and the reader's message.
        if (result == feCannotFindFile || result == feAccessDenied)
            PromptService::showException(
                tr("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(path), message),
                this);
        else
            PromptService::messageDlg(tr("Cannot open script file %1.\r\n").arg(name) + message,
                                      mtError, {mbOK}, this);
        return false;
    }
    fDebugger->ClearBreakpoints();
    fScript = std::move(read);
    lastPage = -1;
    RefreshBtnNames();
    filename = path;
    setWindowTitle(IDECaption + QStringLiteral(" - ") + name);
    bScriptDirty = false;
    // The main window is told which file is now open.
    fMain->ScriptFileOpened(path);
    return true;
}

bool TScriptWnd::saveTo(const QString &path)
{
    QString message;
    // Script() writes the editor's text into the model before it is written out.
    if (!WriteScriptFile(path, Script(), &message)) {
        PromptService::showException(
            tr("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(path), message), this);
        return false;
    }
    filename = path;
    setWindowTitle(IDECaption + QStringLiteral(" - ") + QFileInfo(path).fileName());
    bScriptDirty = false;
    return true;
}

bool TScriptWnd::Save()
{
    // A name whose file still exists is overwritten; with no name, or when the file is gone, the
    // user picks one.
    if (!filename.isEmpty() && QFileInfo::exists(filename))
        return saveTo(filename);
    return SaveAs();
}

bool TScriptWnd::SaveAs()
{
    QString path;
    if (!PromptService::saveFileDialog(tr("Save QEL Script"), Orlixu::ScriptDirectory(),
                                       ScriptFilter + QStringLiteral(";;") + TextFilter, path,
                                       this))
        return false;
    // For example, "run" becomes "run.QSCRPT".
    path = withDefaultExtension(path, QStringLiteral("QSCRPT"));
    if (!saveTo(path))
        return false;
    // The script directory is remembered only after a successful write.
    Orlixu::SetScriptDirectory(QFileInfo(path).absolutePath());
    return true;
}

bool TScriptWnd::SaveAsText()
{
    QString path;
    if (!PromptService::saveFileDialog(tr("Save QEL Script As Text"), Orlixu::ScriptDirectory(),
                                       TextFilter + QStringLiteral(";;") + ScriptFilter, path,
                                       this))
        return false;
    // An export only: the file name, title and modified flag stay as they were.
    path = withDefaultExtension(path, QStringLiteral("txt"));
    QString message;
    if (!WriteScriptText(path, Script(), &message)) {
        PromptService::showException(
            tr("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(path), message), this);
        return false;
    }
    return true;
}

void TScriptWnd::RenameButtonsClick()
{
    TRenameBtnFrm dialog(fScript.btnNames, this);
    if (execGuarded(this, dialog) != QDialog::Accepted)
        return;
    // Index 0 of the dialog's names is not copied; buttons 1 to ButtonCount are.
    const std::array<QString, 11> names = dialog.Names();
    for (int i = 1; i <= TScriptModel::ButtonCount; ++i)
        fScript.btnNames[i] = names[i];
    RefreshBtnNames();
    bScriptDirty = true;
}

// ---- language ----

CLSID TScriptWnd::ScriptGUID() const
{
    // The class id of the engine for the chosen language, used by createScriptEngine.
    return VBScriptChecked() ? CLSID_VBScript : CLSID_JScript;
}

bool TScriptWnd::VBScriptChecked() const
{
    return m_vbScript;
}

void TScriptWnd::LanguageClick(bool vbScript)
{
    // The items show the language in use until the switch has been agreed to.
    VBScriptItem->setChecked(m_vbScript);
    JavaScriptItem->setChecked(!m_vbScript);
    SetLanguage(vbScript);
}

void TScriptWnd::SetLanguage(bool vbScript)
{
    // Choosing the language already in use does nothing.
    if (vbScript == m_vbScript)
        return;
    // The script is replaced: the new-script questions come first.
    fDebugger->ClearBreakpoints();
    if (!QueryNewScript())
        return;
    // A script stopped at a break is released as interrupted before its engine is destroyed.
    fDebugger->LeaveBreak(true);
    m_vbScript = vbScript;
    VBScriptItem->setChecked(vbScript);
    JavaScriptItem->setChecked(!vbScript);
    {
        // The old engine is destroyed while events are served; if the window was closed during
        // that wait, no new engine is made.
        const ModalScope scope(this);
        const orlix::EventPumpScope serving = scope.serveWaits();
        AutoAppu::DestroyScriptEngine();
        if (scope.closed())
            return;
    }
    // The status display is reset as EndScript would reset it, without a run message.
    if (bScriptInProgress) {
        // The run ended with the old engine.
        bScriptInProgress = false;
        SetStatusText(1, tr("Ready"));
        setFieldColor(StatusFields[1], palette().color(QPalette::WindowText));
        fDebugger->RunEnded();
    }
    // Engine, lexer and template follow m_vbScript in this order; the template is loaded last, in
    // the new language.
    createScriptEngine();
    setLexer(vbScript);
    newScriptContent();
    const bool debugging = fDebugger->Available();
    DebugMenu->menuAction()->setVisible(debugging);
    DebugMenu->menuAction()->setEnabled(debugging);
}

// ---- runs ----

void TScriptWnd::BeginScript()
{
    appendMessage(tr("Script started at ") + now());
    // Repainted, so the start message shows before the script takes over.
    MessageMemo->repaint();
    SetStatusText(1, tr("Script Running"));
    setFieldColor(StatusFields[1], Qt::red);
    SetStatusText(4, {});
    fMain->SetScriptingStatus(scsRunning);
    bScriptInProgress = true;
    // The run counts as a success until OnScriptError says otherwise.
    bScriptSuccess = true;
    CallStack->clear();
    // The debugger is told first; a run with breakpoints starts in debugged mode, any other run in
    // normal mode.
    fDebugger->RunStarting();
    AutoAppu::StartScript(fDebugger->HasBreakpoints() ? SM_DEBUGGED_SCRIPT : SM_NORMAL_SCRIPT);
}

void TScriptWnd::StopScript()
{
    // A script at a break resumes without further breaks before the stop request.
    fDebugger->LeaveBreak(false);
    AutoAppu::StopScript();
}

std::u16string TScriptWnd::ScriptText()
{
    // Called for its side effect of writing the editor's text into the model; the combined text of
    // all sections goes to the engine.
    Script();
    return toU16(fScript.GetScript());
}

void TScriptWnd::EndScript()
{
    // The second end of the same run returns here, so each run ends once.
    if (!bScriptInProgress)
        return;
    bScriptInProgress = false;
    SetStatusText(1, tr("Ready"));
    setFieldColor(StatusFields[1], palette().color(QPalette::WindowText));
    SetStatusText(4, {});
    fDebugger->RunEnded();
    // The editor and the debugger's marks are repainted, since the current line disappears when
    // the run ends.
    SynEdit1->update();
    fDebugger->PaintLines();
    appendMessage(bScriptSuccess ? tr("Script was run successfully. ") + now()
                                 : tr("Script aborted."));
    // A run ended by closing the window ends after the status became "no
    // script"; it must not come back as ready without a window.
    if (!m_closed)
        orlix::PostOrlixMessage(orlix::WM_SETSCRIPTINGREADY, 0, 0);
}

void TScriptWnd::OnScriptError(unsigned line, unsigned column, const std::u16string &source,
                               const std::u16string &lineText,
                               const std::u16string &description)
{
    int section = -1;
    int sectionLine = -1;
    // The line of the combined script is mapped to a section and a line within it. If that fails,
    // or the line lies past the section's end, no box is shown, but the run still ends as a
    // failure.
    if (fScript.CombinedLineToScriplet(int(line), &section, &sectionLine) &&
        sectionLine < fScript.ScripletLineCount(section)) {
        // Only initialization and button sections are shown with the bad line selected; event
        // sections get the message alone.
        if (section <= TScriptModel::ButtonCount) {
            ShowSection(section);
            SynEdit1->setSelection(sectionLine, 0, sectionLine,
                                   fScript.ScripletLineLength(section, sectionLine));
            SynEdit1->repaint();
        }
        const QString name =
            QStringLiteral("\"%1\" code section").arg(SectionCaption(section));
        // The host's column counts from 1 already.
        const QString text =
            lineText.empty()
                ? QStringLiteral("%1\r\nError in %2: line %3, column %4\r\n%5")
                      .arg(fromU16(source), name)
                      .arg(sectionLine + 1)
                      .arg(column)
                      .arg(fromU16(description))
                : QStringLiteral("%1\r\nError in %2: line %3, column %4 =>  %5\r\n%6")
                      .arg(fromU16(source), name)
                      .arg(sectionLine + 1)
                      .arg(column)
                      .arg(fromU16(lineText), fromU16(description));
        QApplication::beep();
        PromptService::messageDlg(text, mtError, {mbOK}, this);
        appendMessage(text);
    }
    // Set so that EndScript below ends the run even when it had already been marked as ended.
    bScriptInProgress = true;
    bScriptSuccess = false;
    {
        const ModalScope scope(this);
        scope.pump();
    }
    EndScript();
}

// ---- console ----

void TScriptWnd::ClearConsoleClick()
{
    // The console restarts with a lone prompt and the caret after it.
    Console->setPlainText(QStringLiteral(">"));
    Console->moveCursor(QTextCursor::End);
}

bool TScriptWnd::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // During a run, Enter only adds a note and a new prompt, and the key goes no further.
        if (watched == Console && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            if (bScriptInProgress) {
                // The console waits for the run; its prompt stays.
                Console->appendPlainText(tr("Script is running"));
                Console->appendPlainText(QStringLiteral(">"));
                Console->moveCursor(QTextCursor::End);
                return true;
            }
            // The caret moves to the end of its line and a new line starts, so ConsoleEnter reads
            // the line just finished.
            QTextCursor cursor = Console->textCursor();
            cursor.movePosition(QTextCursor::EndOfBlock);
            cursor.insertBlock();
            Console->setTextCursor(cursor);
            ConsoleEnter();
            return true;
        }
        // Plain F2 in the editor opens the scripting help; F2 with modifiers goes on to the
        // editor.
        if (watched == SynEdit1 && key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier) {
            HelpLookup();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TScriptWnd::ConsoleEnter()
{
    const QTextBlock ended = Console->textCursor().block().previous();
    const QString line = ended.isValid() ? ended.text() : QString();
    // Only a line of ">" followed by at least two characters, the first of them not ">", is run.
    // For example ">ab" runs "ab", while ">a", ">" and ">>x" just get a new prompt.
    if (line != QLatin1String(">") && line.size() > 2 && line.startsWith(QLatin1Char('>')) &&
        line[1] != QLatin1Char('>')) {
        if (TAutoOrlix *site = fMain->AutoApp()) {
            site->ExecuteConsoleCommand(toU16(line.mid(1)));
            // No prompt is written here; EndConsoleCommand writes one with the result.
            return;
        }
    }
    // Nothing evaluated: the next prompt.
    Console->insertPlainText(QStringLiteral(">"));
    Console->moveCursor(QTextCursor::End);
}

void TScriptWnd::EndConsoleCommand(const std::u16string &result)
{
    Console->moveCursor(QTextCursor::End);
    // An empty result gives only the new prompt, with no blank line.
    if (!result.empty()) {
        Console->insertPlainText(fromU16(result));
        Console->textCursor().insertBlock();
    }
    Console->moveCursor(QTextCursor::End);
    Console->insertPlainText(QStringLiteral(">"));
    Console->moveCursor(QTextCursor::End);
}

// ---- panes and the status bar ----

void TScriptWnd::appendMessage(const QString &text)
{
    MessageMemo->appendPlainText(text);
}

void TScriptWnd::createScriptEngine()
{
    AutoAppu::CreateScriptEngine(ScriptGUID());
    // Whether an engine exists is judged from the main window's status after the creation call.
    m_hasEngine = fMain->ScriptingStatus() != scsNoEngine;
    // Nothing can run then; the message pane says why, when the engine said.
    if (const std::u16string error = AutoAppu::EngineError(); !m_hasEngine && !error.empty())
        appendMessage(fromU16(error));
}

void TScriptWnd::WriteMessage(const QString &line)
{
    appendMessage(line);
    // Seen at once, also while the script goes on running.
    MessageMemo->repaint();
}

void TScriptWnd::SetStatusText(int field, const QString &text)
{
    // Field numbers outside 1 to 4 are ignored.
    if (field >= 1 && field <= 4)
        StatusFields[field]->setText(text);
}

void TScriptWnd::ShowCallStack(const QString &text)
{
    // The panel switches to the Call Stack page so the text is seen.
    PageControl1->setCurrentWidget(CallStack);
    CallStack->setPlainText(text);
}

void TScriptWnd::ScriptingStatusChanged(TScriptingStatus status)
{
    // The console accepts input only while ready. Statuses not listed leave the controls as they
    // are.
    switch (status) {
    case scsNoEngine:
    case scsNoScript:
        RunScriptBtn->setChecked(false);
        RunScriptBtn->setEnabled(false);
        EndScriptBtn->setEnabled(false);
        Console->setReadOnly(true);
        break;
    case scsReady:
        RunScriptBtn->setChecked(false);
        RunScriptBtn->setEnabled(true);
        EndScriptBtn->setEnabled(false);
        Console->setReadOnly(false);
        break;
    case scsRunning:
        RunScriptBtn->setChecked(true);
        RunScriptBtn->setEnabled(false);
        EndScriptBtn->setEnabled(true);
        Console->setReadOnly(true);
        break;
    default:
        break;
    }
}

// ---- the rest of the host's calls ----

unsigned long long TScriptWnd::WindowHandle()
{
    // The native window id of this window or its native ancestor, passed on as an integer.
    return static_cast<unsigned long long>(effectiveWinId());
}

TScriptingStatus TScriptWnd::ScriptingStatus()
{
    return fMain->ScriptingStatus();
}

void TScriptWnd::SetScriptingStatus(TScriptingStatus status)
{
    fMain->SetScriptingStatus(status);
}

int TScriptWnd::MsgBox(const std::u16string &prompt, int buttons, const std::u16string &title)
{
    // Without a title of the script's the box is titled by its kind.
    return PromptService::messageDlg(fromU16(prompt), boxType(buttons), boxButtons(buttons), this,
                                     fromU16(title));
}

bool TScriptWnd::InputBox(const std::u16string &prompt, const std::u16string &title,
                          const std::u16string &defaultText, std::u16string *result)
{
    QString value = fromU16(defaultText);
    // On Cancel, false is returned and *result is left unchanged.
    if (!PromptService::inputQuery(fromU16(title), fromU16(prompt), value, this))
        return false;
    *result = toU16(value);
    return true;
}

int TScriptWnd::CurrentExecutionScripletLine() const
{
    // Forwarded to the debugger, which gives -1 when no break is current.
    return fDebugger->CurrentExecutionScripletLine();
}

int TScriptWnd::CurrentExecutionScripletIndex() const
{
    return fDebugger->CurrentExecutionScripletIndex();
}

void TScriptWnd::CopyDefinitionClick()
{
    // The definition replaces the editor's selection, only while the object browser has one to
    // copy.
    if (fObjectBrowser->CanCopyDefinition())
        SynEdit1->replaceSelectedText(fObjectBrowser->Definition());
}

void TScriptWnd::HelpLookup()
{
    // Reached through F2 in the editor; the main window shows the help.
    fMain->ScriptingHelpClick();
}

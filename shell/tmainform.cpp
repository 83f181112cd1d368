#include "shell/tmainform.h"

#include "cloud/tcloudtransfermanager.h"
#include "common/orlixmessages.h"
#include "common/orlixu.h"
#include "common/widgets/elidedlabel.h"
#include "common/widgets/modalscope.h"
#include "common/widgets/promptservice.h"
#include "common/widgets/toolstrip.h"
#include "common/widgets/torlixapplication.h"
#include "common/widgets/waitcursor.h"
#include "common/widgets/windowplacement.h"
#include "datafile/iorlixwindow.h"
#include "datafile/tjovfile.h"
#include "platform/desktop/desktoplauncher.h"
#include "platform/secrets/tsecretstore.h"
#include "scripting/autoappu.h"
#include "scripting/widgets/fileslst.h"
#include "scripting/widgets/tscriptwnd.h"
#include "shell/fileassociation.h"
#include "shell/ifilemngrcommands.h"
#include "shell/taboutform.h"
#include "shell/tcloudsettingsdlg.h"
#include "shell/thelpwindow.h"
#include "shell/tprefdlg.h"
#include "shell/tsearchindexer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPrinter>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace {

constexpr int kMinBrightness = 10;
constexpr int kMaxBrightness = 100;
constexpr int kNeutralBrightness = 50;
// When the program's own help window is up, counted from the help command,
// if the desktop's launcher has not shown the help by then: a launcher that
// finds no program may search for seconds.
constexpr std::chrono::milliseconds kHelpWindowDue{1500};
// What the window system takes to bring up a window that is made and filled.
constexpr std::chrono::milliseconds kWindowUpTime{100};

// The program's palette before the brightness first moved it.
std::optional<QPalette> &basePalette()
{
    static std::optional<QPalette> palette;
    return palette;
}

// The File menu's view of a window; null for windows that are none of the program's.
IOrlixWindow *programWindow(QWidget *w)
{
    return dynamic_cast<IOrlixWindow *>(w);
}

// Shows a window of the program restored, in front and active (none: nothing).
void showInFront(QWidget *window)
{
    if (!window)
        return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

TMainform::TMainform(QWidget *parent) : TMainform(DefaultSecretStore(), parent) {}

TMainform::TMainform(TSecretStore &secrets, QWidget *parent)
    : QMainWindow(parent), m_secrets(secrets)
{
    setObjectName(QStringLiteral("Mainform"));
    setWindowTitle(QStringLiteral("Orlix"));
    createMenus();
    createToolBars();
    disableUnbuiltCommands();
    FormCreate();
    // The windows the program places keep clear of this strip, at the height
    // the script tool bar gives it.
    SetMainWindowStrip(this, StripHeight(true));
    orlix::SetOrlixMessageReceiver(orlix::WM_ENDSCRIPT, this);
    orlix::SetOrlixMessageReceiver(orlix::WM_SETSCRIPTINGREADY, this);
    QCoreApplication::instance()->installEventFilter(this);
    MatlabConnection::setProvider(this);
    ViewerHost::setHost(this);
}

IFileMngrCommands *TMainform::fileMngrCommands() const
{
    return dynamic_cast<IFileMngrCommands *>(m_fileMngr.data());
}

TFileList *TMainform::OpenDocuments() const
{
    IFileMngrCommands *fileMngr = fileMngrCommands();
    return fileMngr ? &fileMngr->fileList() : nullptr;
}

void TMainform::NewWorkspace()
{
    // The menu item's handler, whether or not the item is enabled now.
    if (IFileMngrCommands *fileMngr = fileMngrCommands())
        fileMngr->newWorkspaceButtonClick();
}

bool TMainform::OpenDataFile(const QString &fileName)
{
    IFileMngrCommands *fileMngr = fileMngrCommands();
    return fileMngr && fileMngr->OpenQELFile(fileName);
}

void TMainform::UpdateFileView()
{
    if (IFileMngrCommands *fileMngr = fileMngrCommands())
        fileMngr->UpdateFileView();
}

QString TMainform::FileManagerFolder() const
{
    IFileMngrCommands *fileMngr = fileMngrCommands();
    return fileMngr ? fileMngr->ShellTreeFolder() : QString();
}

TMainform::~TMainform()
{
    // The script window ends the script engine through the application
    // object, which must outlive it; the recent scripts are written back.
    delete ScriptWnd;
    scriptsFileList.reset();
    QCoreApplication::instance()->removeEventFilter(this);
    // Windows owned by this one (the console) go after its menus: their end
    // must not update the File menu any more.
    if (QWidget *window = activeWindow.data())
        disconnect(window, &QObject::destroyed, this, nullptr);
    if (basePalette())
        QApplication::setPalette(*basePalette());
    MatlabConnection::withdrawProvider(this);
    ViewerHost::withdrawHost(this);
}

void TMainform::createMenus()
{
    QMenuBar *bar = menuBar();

    FileMenu = bar->addMenu(QStringLiteral("&File"));
    QMenu *newMenu = FileMenu->addMenu(QStringLiteral("New"));
    NewWorskpaceMenuItem =
        newMenu->addAction(QStringLiteral("&Workspace"), this, &TMainform::NewWorkspace);
    NewScriptMenuItem = newMenu->addAction(QStringLiteral("&Script"), this, [] {
        if (ScriptWnd)
            ScriptWnd->NewScript();
    });
    QMenu *openMenu = FileMenu->addMenu(QStringLiteral("Open"));
    OpenDataFilelMenu = openMenu->addAction(QStringLiteral("&Data File..."), this, [this] {
        if (IFileMngrCommands *fileMngr = fileMngrCommands())
            fileMngr->OpenDataFileButtonClick();
    });
    OpenScriptMenuItem = openMenu->addAction(QStringLiteral("&Script..."), this, [] {
        if (ScriptWnd)
            ScriptWnd->Open();
    });
    FileMenu->addSeparator();
    QMenu *saveMenu = FileMenu->addMenu(QStringLiteral("&Save"));
    SaveScriptMenuItem = saveMenu->addAction(QStringLiteral("&Script"), this, [] {
        if (ScriptWnd)
            ScriptWnd->Save();
    });
    QMenu *saveAsMenu = FileMenu->addMenu(QStringLiteral("S&ave As"));
    SaveAsDataFileMenuItem = saveAsMenu->addAction(QStringLiteral("&Data File..."), this,
                                                   &TMainform::SaveAsDataFileMenuItemClick);
    SaveScriptAsMenuItem = saveAsMenu->addMenu(QStringLiteral("&Script"));
    SaveScriptAsMenuItem->addAction(QStringLiteral("Save Script As..."), this, [] {
        if (ScriptWnd)
            ScriptWnd->SaveAs();
    });
    SaveScriptAsMenuItem->addAction(QStringLiteral("Save Script As Text..."), this, [] {
        if (ScriptWnd)
            ScriptWnd->SaveAsText();
    });
    FileMenu->addSeparator();
    Print1 = FileMenu->addAction(QStringLiteral("&Print..."), this, &TMainform::Print1Click);
    PrinterSetup1 = FileMenu->addAction(QStringLiteral("P&rinter Setup..."), this,
                                        &TMainform::PrinterSetupClick);
    FileMenu->addSeparator();
    Close1 = FileMenu->addAction(QStringLiteral("&Close"), this, &TMainform::Close1Click);
    FileMenu->addSeparator();
    ExitMenuItem = FileMenu->addAction(QStringLiteral("&Exit"), this, &QWidget::close);

    MatlabMenu = bar->addMenu(QStringLiteral("&Matlab"));
    MatlabMenu->addAction(QStringLiteral("Start Matlab..."), this, &TMainform::CustomItem3Click);
    MatlabMenu->addAction(QStringLiteral("Stop Matlab"), this, &TMainform::CustomItem5Click);

    ScriptingMenu = bar->addMenu(QStringLiteral("&Scripting"));
    StartScriptMenuItem = ScriptingMenu->addAction(QStringLiteral("&Run Script"), this,
                                                   &TMainform::StartScriptBtnClick);
    StopScriptMenuItem = ScriptingMenu->addAction(QStringLiteral("&End Script"), this,
                                                  &TMainform::StopScriptBtnClick);
    ScriptingMenu->addSeparator();
    for (int i = 0; i < 10; ++i)
        ClickonButton[i] = ScriptingMenu->addAction(QStringLiteral("Click on Button &%1").arg(i + 1),
                                                    this, [this, i] { ScriptButtonClick(i + 1); });

    WindowsMenu = bar->addMenu(QStringLiteral("&Windows"));
    WindowsMenu->addAction(QStringLiteral("File Manager"), this, &TMainform::ShowFileManager);
    ScriptingIDEMenuItem = WindowsMenu->addAction(QStringLiteral("&Scripting IDE..."), this,
                                                  &TMainform::ScriptEditorShowBtnClick);
    ScriptingIDEMenuItem->setCheckable(true);
    NotebookBlogMenuItem = WindowsMenu->addAction(QStringLiteral("Notebook &Blog..."), this,
                                                  &TMainform::ShowLabNotebook);
    WindowsMenu->addAction(QStringLiteral("Start &Matlab"));

    SettingsMenu = bar->addMenu(QStringLiteral("Se&ttings"));
    SettingsMenu->addAction(QStringLiteral("&Preferences..."), this, &TMainform::PreferencesClick);
    SettingsMenu->addAction(QStringLiteral("&Cloud Storage Settings..."), this,
                            &TMainform::CustomItem10Click);

    HelpMenu = bar->addMenu(QStringLiteral("&Help"));
    HelpMenu->addAction(QStringLiteral("About Orlix..."), this, &TMainform::AboutClick);
    LabNotebookBlogMenuItem = HelpMenu->addAction(QStringLiteral("Lab Notebook Blog..."), this,
                                                  &TMainform::ShowWebForm);
    HelpMenu->addSeparator();
    ZuvelHelpMenu =
        HelpMenu->addAction(QStringLiteral("Orlix Help..."), this, &TMainform::ZuvelHelpMenuClick);
    ZuvelHelpMenu->setShortcut(QKeySequence(Qt::Key_F1));
    ScriptingHelpMenuItem = HelpMenu->addAction(QStringLiteral("Scripting Language Help..."), this,
                                                &TMainform::ScriptingHelpClick);
}

TPrefDlg *TMainform::PrefDlg()
{
    if (!m_prefDlg)
        m_prefDlg = new TPrefDlg(this);
    return m_prefDlg;
}

TCloudSettingsDlg *TMainform::CloudSettingsDlg()
{
    if (!m_cloudSettingsDlg) {
        m_cloudSettingsDlg = new TCloudSettingsDlg(this);
        m_cloudSettingsDlg->SetSecretKeeper([this](const QString &secret) {
            return TOrlixSettings(Orlixu::UserName(), m_secrets).KeepCloudSecret(secret);
        });
    }
    return m_cloudSettingsDlg;
}

void TMainform::PreferencesClick()
{
    if (PrefDlg()->Execute(bVerboseTIFF, bVerboseMotionCorrection))
        Orlixu::SetVerboseTIFF(bVerboseTIFF); // the TIFF exports read it from there
}

void TMainform::CustomItem10Click()
{
    CloudAccountID();
    CloudSettingsDlg()->Execute(Orlixu::UserName(), cloudServiceName, cloudAccountName, *cloudAccountID);
}

const QString &TMainform::CloudAccountID()
{
    if (!cloudAccountID)
        cloudAccountID = TOrlixSettings(Orlixu::UserName(), m_secrets).ReadCloudAccountID();
    return *cloudAccountID;
}

void TMainform::AboutClick()
{
    TAboutForm about(this);
    execGuarded(this, about);
}

void TMainform::createToolBars()
{
    // The tool bars stand under the menu bar, the script tool bar under the
    // first; on a narrow screen their buttons go on to further rows.
    auto *bars = new QWidget(this);
    auto *column = new QVBoxLayout(bars);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(bars);
    ToolBar1 = new ToolStrip(bars);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    column->addWidget(ToolBar1);
    ToolBar1->addAction(QStringLiteral("File Manager"), this, &TMainform::ShowFileManager);
    ToolBar1->addAction(QStringLiteral("Matlab"), this, &TMainform::CustomItem3Click);
    NotebookBtn =
        ToolBar1->addAction(QStringLiteral("Notebook"), this, &TMainform::ShowLabNotebook);
    ScriptEditorShowBtn = ToolBar1->addAction(QStringLiteral("Scripting IDE"), this,
                                              &TMainform::ScriptEditorShowBtnClick);
    ScriptEditorShowBtn->setCheckable(true);

    auto *brightness = new QWidget(ToolBar1);
    auto *row = new QHBoxLayout(brightness);
    // The brightness bar stands apart from the buttons before it.
    row->setContentsMargins(12, 0, 6, 0);
    row->addWidget(new QLabel(QStringLiteral("Darker"), brightness));
    BrightnessTrackBar = new QSlider(Qt::Horizontal, brightness);
    BrightnessTrackBar->setObjectName(QStringLiteral("Window Brightness"));
    BrightnessTrackBar->setToolTip(QStringLiteral("Window Brightness"));
    BrightnessTrackBar->setRange(kMinBrightness, kMaxBrightness);
    // On a narrow strip it keeps a length that can still be dragged.
    BrightnessTrackBar->setMinimumWidth(100);
    row->addWidget(BrightnessTrackBar);
    row->addWidget(new QLabel(QStringLiteral("Brighter"), brightness));
    ToolBar1->addWidget(brightness);
    connect(BrightnessTrackBar, &QSlider::valueChanged, this, &TMainform::SetWindowBrightness);

    ScriptToolBar = new ToolStrip(bars);
    ScriptToolBar->setObjectName(QStringLiteral("ScriptToolBar"));
    column->addWidget(ScriptToolBar);
    column->addStretch(1);
    StartScriptBtn = ScriptToolBar->addAction(QStringLiteral("Run Script"), this,
                                              &TMainform::StartScriptBtnClick);
    StartScriptBtn->setCheckable(true);
    StopScriptBtn = ScriptToolBar->addAction(QStringLiteral("End Script"), this,
                                             &TMainform::StopScriptBtnClick);
    for (int i = 0; i < 10; ++i)
        btn[i] = ScriptToolBar->addAction(QStringLiteral("Button%1").arg(i + 1), this,
                                          [this, i] { ScriptButtonClick(i + 1); });
}

void TMainform::disableUnbuiltCommands()
{
    // The Windows menu's "Start &Matlab" has no action: it stays visibly
    // disabled. The notebook and blog items are enabled when their windows
    // register.
    static const QStringList unbuilt{
        QStringLiteral("Start &Matlab"),
    };
    QList<QAction *> actions = ToolBar1->actions();
    for (QMenu *menu : {MatlabMenu, WindowsMenu, SettingsMenu, HelpMenu})
        actions += menu->actions();
    for (QAction *a : actions)
        if (unbuilt.contains(a->text()))
            a->setEnabled(false);
    for (QAction *a : {NotebookBlogMenuItem, NotebookBtn, LabNotebookBlogMenuItem})
        a->setEnabled(false);
}

void TMainform::FormCreate()
{
    helpFile = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("README.md"));
    // Width: the desktop's; the height follows the scripting status.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        setGeometry(desk.left(), desk.top(), desk.width(), StripHeight(false));
    }

    TOrlixSettings settings(Orlixu::UserName(), m_secrets);
    const TMainSettings values = settings.ReadMainSettings(TOrlixSettings::CreateDefaultFolders(),
                                                           TOrlixSettings::CloudSecret::Later);
    ApplyProcessStrings(values);
    windowBrightness = values.windowBrightness;
    bLocalMatlabServer = values.bLocalMatlabServer;
    remoteMatlabServer = values.remoteMatlabServer;
    bVerboseTIFF = values.bVerboseTIFF;
    Orlixu::SetVerboseTIFF(bVerboseTIFF);
    bVerboseMotionCorrection = values.bVerboseMotionCorrection;
    cloudServiceName = values.cloudServiceName;
    cloudAccountName = values.cloudAccountName;
    FileAssociation::write(QCoreApplication::applicationFilePath());

    // No script engine yet: the scripting controls start as without one.
    ScriptToolBar->hide();
    for (QAction *a : {StartScriptBtn, StopScriptBtn, StartScriptMenuItem, StopScriptMenuItem})
        a->setEnabled(false);
    for (int i = 0; i < 10; ++i) {
        btn[i]->setEnabled(false);
        ClickonButton[i]->setEnabled(false);
    }
    ScriptingMenu->menuAction()->setEnabled(false);
    scriptsFileList = std::make_unique<Fileslst::TFileList>(
        TRegistryIniFile(QStringLiteral("Orlix")), settings.userSection(),
        QStringLiteral("Scripts"), ScriptingMenu,
        [this](QAction *item) { RecentScriptClick(item); });
    FormActivate();
}

void TMainform::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // Shown, the tool bars have their final sizes.
    SetMainWindowStrip(this, StripHeight(true));
    BrightnessTrackBar->setValue(windowBrightness);
    SetScriptingStatus(scsNoScript);
    ShowFileManager();
}

void TMainform::ShowFileManager()
{
    showInFront(m_fileMngr);
}

void TMainform::SetLabNotebook(std::function<QWidget *()> notebook)
{
    m_labNotebook = std::move(notebook);
    NotebookBlogMenuItem->setEnabled(bool(m_labNotebook));
    NotebookBtn->setEnabled(bool(m_labNotebook));
}

void TMainform::ShowLabNotebook()
{
    if (m_labNotebook)
        showInFront(m_labNotebook());
}

void TMainform::SetWebFormCreator(std::function<QWidget *(QWidget *owner, QString *error)> creator)
{
    m_webFormCreator = std::move(creator);
    LabNotebookBlogMenuItem->setEnabled(bool(m_webFormCreator));
}

void TMainform::ShowWebForm()
{
    if (!WebForm && m_webFormCreator) {
        // The first opening loads the web engine, which takes a moment.
        std::optional<WaitCursor> busy(std::in_place);
        QString error;
        WebForm = m_webFormCreator(this, &error);
        if (!WebForm) {
            busy.reset();
            PromptService::messageDlg(tr("The blog window cannot be opened: %1").arg(error),
                                      mtError, {mbOK}, this);
            return;
        }
        // The window manager places the blog window; it is kept on the screen
        // below the strip.
        KeepInPlacementArea(WebForm, WebForm->size());
        showInFront(WebForm);
        return;
    }
    showInFront(WebForm);
}

void TMainform::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

bool TMainform::event(QEvent *event)
{
    switch (orlix::OrlixMessageEvent::messageOf(event)) {
    case orlix::WM_ENDSCRIPT:
        StopScriptBtnClick();
        return true;
    case orlix::WM_SETSCRIPTINGREADY:
        SetScriptingStatus(scsReady);
        return true;
    default:
        return QMainWindow::event(event);
    }
}

bool TMainform::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        if (w->isWindow() && w != this && programWindow(w) && w != activeWindow.data())
            SetActiveWindow(w);
    }
    // A window closed by hiding it (the video window stays until the program
    // ends) is no longer the File menu's; one the desktop minimises still is.
    if (event->type() == QEvent::Hide && !event->spontaneous() && watched == activeWindow.data())
        SetActiveWindow(nullptr);
    return QMainWindow::eventFilter(watched, event);
}

void TMainform::AddModifiedFile(const QString &fname)
{
    modifiedFileList << fname;
}

void TMainform::NotifySearchIndexer()
{
    if (modifiedFileList.isEmpty() || !m_searchIndexer)
        return;
    QString error;
    if (!m_searchIndexer->MarkStale(modifiedFileList, error))
        PromptService::messageDlg(
            tr("Failed to notify Windows Indexing Services that properties were changed.") +
                QStringLiteral("\r\n") + error,
            mtError, {mbOK}, this);
}

void TMainform::SetActiveWindow(QWidget *window)
{
    if (QWidget *previous = activeWindow.data())
        disconnect(previous, &QObject::destroyed, this, nullptr);
    activeWindow = window;
    // A window destroyed without a word leaves the File menu as for none (the
    // pointer is cleared here: a widget reports its end before it is gone).
    if (window)
        connect(window, &QObject::destroyed, this, [this] {
            activeWindow = nullptr;
            FormActivate();
        });
    FormActivate();
}

void TMainform::FormActivate()
{
    // Windows that are not the program's (none so far) count as null here.
    const IOrlixWindow *w = programWindow(activeWindow.data());
    NewWorskpaceMenuItem->setEnabled(w && w->OffersNewWorkspace());
    const bool scripts = w && w->EditsScripts();
    for (QAction *a : {NewScriptMenuItem, OpenScriptMenuItem, SaveScriptMenuItem})
        a->setEnabled(scripts);
    SaveScriptAsMenuItem->menuAction()->setEnabled(scripts);
    SaveAsDataFileMenuItem->setEnabled(w && w->CanSaveAsDataFile());
    Print1->setEnabled(w && w->CanPrint());
    Close1->setEnabled(activeWindow && (!w || w->ClosableFromMainWindow()));
}

void TMainform::SaveAsDataFileMenuItemClick()
{
    QWidget *window = activeWindow.data();
    const IOrlixWindow *w = programWindow(window);
    if (!w || !w->CanSaveAsDataFile() || !w->Document())
        return;
    TJovFile *document = w->Document();
    QString fileName;
    if (!PromptService::saveFileDialog(
            QStringLiteral("Save Workspace as Data File"), Orlixu::DataDirectory(),
            QStringLiteral("Jov Data Files (*.QYF *.qyf);;All Files (*)"), fileName, this))
        return;
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".QYF");
    document->Properties().fComments =
        PromptService::inputBox(QStringLiteral("Save ") + QFileInfo(fileName).fileName(),
                                QStringLiteral("Comments"), window->windowTitle(), this);
    // Through the open-documents list, so that its entry takes the file's name
    // and a later open of the file is refused as already open.
    if (IFileMngrCommands *fileMngr = fileMngrCommands()) {
        fileMngr->SaveWorkspaceAsDataFile(*document, fileName);
        return;
    }
    if (const TFileErr err = document->SaveAs(fileName); err != feOK)
        PromptService::messageDlg(FileErrToStr(err), mtError, {mbOK}, this);
}

void TMainform::Close1Click()
{
    QWidget *window = activeWindow.data();
    const IOrlixWindow *w = programWindow(window);
    if (!window || (w && !w->ClosableFromMainWindow()))
        return;
    window->close();
    SetActiveWindow(nullptr);
}

void TMainform::Print1Click()
{
    if (IOrlixWindow *w = programWindow(activeWindow.data()); w && w->CanPrint())
        w->Print();
}

void TMainform::PrinterSetupClick()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>();
    PromptService::printerSetupDialog(*m_printer, this);
}

void TMainform::ZuvelHelpMenuClick()
{
    openHelpFile(helpFile);
}

void TMainform::ScriptingHelpClick()
{
    openHelpFile(Orlixu::VBScriptHelpFile());
}

void TMainform::openHelpFile(const QString &fileName)
{
    // The wait for the launcher counts from the command.
    const auto asked = helpClock();
    // Every help window closes before a help file opens again.
    if (HelpWindow)
        HelpWindow->close();
    const QFileInfo file(fileName);
    const QString path = file.absoluteFilePath();
    const QString shown = QDir::toNativeSeparators(path);
    if (fileName.isEmpty() || !file.isFile()) {
        PromptService::messageDlg(tr("The help file \"%1\" cannot be found.").arg(shown), mtError,
                                  {mbOK}, this);
        return;
    }
    // The desktop's program shows the file in a window of its own; when there
    // is none, a Markdown help file is shown here, any other is explained. The
    // hourglass shows meanwhile. With a window of ours to fall back on, a
    // launcher still looking for a program a moment after the command counts
    // as having found none, and our window is made and filled while it looks,
    // so that it only has to come up then; any other file waits for the
    // launcher's word.
    const bool markdown = path.endsWith(QLatin1String(".md"), Qt::CaseInsensitive);
    auto busy = std::make_shared<WaitCursor>();
    QString loadError;
    bool loaded = false;
    std::chrono::milliseconds patience = std::chrono::milliseconds::zero();
    if (markdown) {
        if (!HelpWindow)
            HelpWindow = new THelpWindow(this);
        loaded = HelpWindow->LoadFile(path, loadError);
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(helpClock() - asked);
        // At least a moment: zero would wait without bound.
        patience = std::max(std::chrono::milliseconds(1), kHelpWindowDue - kWindowUpTime - spent);
    }
    orlix::desktop::openFile(path, this, patience,
                             [this, shown, markdown, loaded, loadError,
                              busy](bool shownByLauncher, const QString &reason) mutable {
                                 busy.reset();
                                 if (m_closed || shownByLauncher)
                                     return;
                                 if (markdown && loaded && HelpWindow) {
                                     HelpWindow->Present();
                                     return;
                                 }
                                 PromptService::messageDlg(
                                     tr("The help file \"%1\" cannot be opened: %2.")
                                         .arg(shown, markdown ? loadError : reason),
                                     mtError, {mbOK}, this);
                             });
}

QPalette TMainform::BrightenedPalette(const QPalette &base, int position)
{
    // The skin's brightness delta: the backgrounds' lightness moves by the
    // slider's distance from the middle, the texts keep their colours.
    const int delta =
        (std::clamp(position, kMinBrightness, kMaxBrightness) - kNeutralBrightness) * 255 / 100;
    QPalette palette = base;
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const QPalette::ColorRole role :
             {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button,
              QPalette::ToolTipBase}) {
            const QColor c = base.color(group, role).toHsl();
            const QColor moved =
                QColor::fromHsl(c.hslHue(), c.hslSaturation(),
                                std::clamp(c.lightness() + delta, 0, 255), c.alpha());
            palette.setColor(group, role, moved.convertTo(base.color(group, role).spec()));
        }
    return palette;
}

void TMainform::SetWindowBrightness(int position)
{
    windowBrightness = position;
    if (!basePalette())
        basePalette() = QApplication::palette();
    QApplication::setPalette(BrightenedPalette(*basePalette(), position));
}

int TMainform::StripHeight(bool withScriptBar) const
{
    // The layouts take a tool bar just shown or hidden into account first.
    if (QLayout *bars = centralWidget()->layout())
        bars->activate();
    if (layout())
        layout()->activate();
    int height = menuBar()->sizeHint().height() + ToolBar1->heightForWidth(width());
    if (withScriptBar)
        height += ScriptToolBar->heightForWidth(width());
    return height;
}

void TMainform::SetScriptingStatus(TScriptingStatus status)
{
    if (status == fScriptingStatus)
        return;
    if (ScriptWnd)
        ScriptWnd->ScriptingStatusChanged(status);
    switch (status) {
    case scsNoEngine:
    case scsNoScript:
        ScriptToolBar->hide();
        resize(width(), StripHeight(false));
        ScriptEditorShowBtn->setChecked(false);
        StartScriptBtn->setChecked(false);
        StartScriptBtn->setEnabled(false);
        StopScriptBtn->setEnabled(false);
        for (QAction *b : btn)
            b->setEnabled(false);
        ScriptingMenu->menuAction()->setEnabled(false);
        for (QAction *a : {NewScriptMenuItem, OpenScriptMenuItem, SaveScriptMenuItem})
            a->setEnabled(false);
        SaveScriptAsMenuItem->menuAction()->setEnabled(false);
        break;
    case scsReady:
        ScriptToolBar->show();
        resize(width(), StripHeight(true));
        StartScriptBtn->setChecked(false);
        StartScriptBtn->setEnabled(true);
        StopScriptBtn->setEnabled(false);
        ScriptEditorShowBtn->setChecked(true);
        for (QAction *b : btn)
            b->setEnabled(false);
        ScriptingMenu->menuAction()->setEnabled(true);
        StartScriptMenuItem->setEnabled(true);
        StopScriptMenuItem->setEnabled(false);
        for (QAction *a : ClickonButton)
            a->setEnabled(false);
        for (QAction *a : {NewScriptMenuItem, OpenScriptMenuItem, SaveScriptMenuItem})
            a->setEnabled(true);
        SaveScriptAsMenuItem->menuAction()->setEnabled(true);
        break;
    case scsRunning:
        StartScriptBtn->setChecked(true);
        StartScriptBtn->setEnabled(false);
        StopScriptBtn->setEnabled(true);
        ScriptEditorShowBtn->setChecked(true);
        for (QAction *b : btn)
            b->setEnabled(true);
        ScriptingMenu->menuAction()->setEnabled(true);
        StartScriptMenuItem->setEnabled(false);
        StopScriptMenuItem->setEnabled(true);
        for (QAction *a : ClickonButton)
            a->setEnabled(true);
        break;
    case scsStarting:
    case scsAborted:
    case scsStopped:
        break;
    }
    fScriptingStatus = status;
}

void TMainform::StartScriptBtnClick()
{
    if (ScriptWnd && fScriptingStatus == scsReady)
        ScriptWnd->BeginScript();
}

void TMainform::StopScriptBtnClick()
{
    if (ScriptWnd)
        ScriptWnd->StopScript();
}

void TMainform::ScriptButtonClick(int n)
{
    AutoAppu::FireEvent(n);
}

void TMainform::ScriptEditorShowBtnClick()
{
    if (ScriptWnd) {
        ScriptWnd->close();
        ScriptingIDEMenuItem->setChecked(false);
        return;
    }
    auto *window = new TScriptWnd(this, this);
    window->show();
    ScriptingIDEMenuItem->setChecked(true);
}

void TMainform::ScriptWindowClosed()
{
    ScriptingIDEMenuItem->setChecked(false);
    ScriptEditorShowBtn->setChecked(false);
}

void TMainform::RecentScriptClick(QAction *item)
{
    if (fScriptingStatus != scsReady || !ScriptWnd)
        return;
    const QString fileName = scriptsFileList->GetFileName(item);
    if (!fileName.isEmpty())
        ScriptWnd->OpenScript(fileName);
}

void TMainform::ScriptFileOpened(const QString &path)
{
    scriptsFileList->OnFileOpened(path);
}

void TMainform::SetButtonNames(const std::array<QString, 11> &names)
{
    // A button named by the script keeps to the width of twenty characters.
    const QFontMetrics metrics = ScriptToolBar->fontMetrics();
    for (int i = 0; i < 10; ++i) {
        const QString name = Fileslst::MenuText(names[i + 1]);
        btn[i]->setText(Fileslst::MenuText(metrics.elidedText(OneLine(names[i + 1]), Qt::ElideRight,
                                                              20 * metrics.averageCharWidth())));
        btn[i]->setToolTip(PlainToolTip(names[i + 1]));
        ClickonButton[i]->setText(QStringLiteral("&%1 Click on %2").arg(i + 1).arg(name));
    }
}

void TMainform::AddCloseStep(std::function<void()> step)
{
    m_closeSteps.push_back(std::move(step));
}

void TMainform::runCloseStep(const std::function<void()> &step)
{
    try {
        step();
    } catch (...) {
        TOrlixApplication::showCurrentException();
    }
}

void TMainform::closeEvent(QCloseEvent *event)
{
    // Closing is refused only while outside clients hold objects and the user
    // says so.
    if (!m_closed && m_outsideReferences && m_outsideReferences() > 0 &&
        PromptService::messageDlg(
            QStringLiteral("Other programs still hold objects of Orlix; they fail once it "
                           "closes.\r\nDo you want to close Orlix?"),
            mtInformation, {mbYes, mbNo}, this) != mrYes) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TMainform::FormClose()
{
    if (m_closed)
        return;
    m_closed = true;
    for (const std::function<void()> &step : m_closeSteps)
        runCloseStep(step);
    bAppTerminates = true;
    AutoAppu::SetAppTerminates(true);
    // Transfers still running are cancelled: partial downloads removed,
    // multipart uploads aborted, at most five seconds.
    runCloseStep([this] {
        const ModalScope scope(this);
        QTimer tick;
        tick.start(20);
        CloudTransferManager().CancelAll(5000, [&] {
            scope.pump(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
        });
    });
    // A failure to write them is shown now, while the program still runs.
    runCloseStep([this] { writeSettings(); });
    if (HelpWindow)
        HelpWindow->close();
    emit Closed();
}

void TMainform::writeSettings()
{
    TMainSettings values;
    CollectProcessStrings(values);
    values.windowBrightness = windowBrightness;
    values.bLocalMatlabServer = bLocalMatlabServer;
    values.remoteMatlabServer = remoteMatlabServer;
    values.bVerboseTIFF = bVerboseTIFF;
    values.bVerboseMotionCorrection = bVerboseMotionCorrection;
    values.cloudServiceName = cloudServiceName;
    values.cloudAccountName = cloudAccountName;
    values.cloudAccountID = CloudAccountID();
    TOrlixSettings settings(Orlixu::UserName(), m_secrets);
    // The recent scripts go now too, while a failure can still be shown; one
    // box tells of either.
    const TRegistryIniFile *failed = nullptr;
    if (!settings.WriteMainSettings(values))
        failed = &settings.ini();
    if (!scriptsFileList->Save() && !failed)
        failed = &scriptsFileList->IniFile();
    if (failed)
        PromptService::messageDlg(SettingsNotWrittenText(*failed), mtError, {mbOK}, this);
}

#include "shell/tmainform.h"

#include "common/orlixmessages.h"
#include "common/orlixu.h"
#include "common/widgets/promptservice.h"
#include "common/widgets/torlixapplication.h"
#include "datafile/tjovfile.h"
#include "platform/secrets/tsecretstore.h"
#include "shell/fileassociation.h"
#include "shell/tfilemngr.h"
#include "shell/tsearchindexer.h"
#include "viewer/tviewer.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QSlider>
#include <QToolBar>
#include <QWidgetAction>

namespace {

constexpr int kHeightWithoutScripts = 132;
constexpr int kHeightWithScripts = 180;
constexpr int kMinBrightness = 10;
constexpr int kMaxBrightness = 100;

} // namespace

TMainform::TMainform(QWidget *parent) : TMainform(DefaultSecretStore(), parent) {}

TMainform::TMainform(TSecretStore &secrets, QWidget *parent)
    : QMainWindow(parent), m_secrets(secrets)
{
    setObjectName(QStringLiteral("Mainform"));
    setWindowTitle(QStringLiteral("Orlix"));
    createMenus();
    createToolBars();
    FormCreate();
    orlix::SetOrlixMessageReceiver(orlix::WM_ENDSCRIPT, this);
    orlix::SetOrlixMessageReceiver(orlix::WM_SETSCRIPTINGREADY, this);
}

TMainform::~TMainform() = default;

void TMainform::createMenus()
{
    QMenuBar *bar = menuBar();

    FileMenu = bar->addMenu(QStringLiteral("&File"));
    QMenu *newMenu = FileMenu->addMenu(QStringLiteral("New"));
    NewWorskpaceMenuItem = newMenu->addAction(QStringLiteral("&Workspace"));
    NewScriptMenuItem = newMenu->addAction(QStringLiteral("&Script"));
    QMenu *openMenu = FileMenu->addMenu(QStringLiteral("Open"));
    OpenDataFilelMenu = openMenu->addAction(QStringLiteral("&Data File..."));
    OpenScriptMenuItem = openMenu->addAction(QStringLiteral("&Script..."));
    FileMenu->addSeparator();
    QMenu *saveMenu = FileMenu->addMenu(QStringLiteral("&Save"));
    SaveScriptMenuItem = saveMenu->addAction(QStringLiteral("&Script"));
    QMenu *saveAsMenu = FileMenu->addMenu(QStringLiteral("S&ave As"));
    SaveAsDataFileMenuItem = saveAsMenu->addAction(QStringLiteral("&Data File..."), this,
                                                   &TMainform::SaveAsDataFileMenuItemClick);
    SaveScriptAsMenuItem = saveAsMenu->addMenu(QStringLiteral("&Script"));
    SaveScriptAsMenuItem->addAction(QStringLiteral("Save Script As..."));
    SaveScriptAsMenuItem->addAction(QStringLiteral("Save Script As Text..."));
    FileMenu->addSeparator();
    Print1 = FileMenu->addAction(QStringLiteral("&Print..."), this, &TMainform::Print1Click);
    FileMenu->addAction(QStringLiteral("P&rinter Setup..."));
    FileMenu->addSeparator();
    Close1 = FileMenu->addAction(QStringLiteral("&Close"), this, &TMainform::Close1Click);
    FileMenu->addSeparator();
    ExitMenuItem = FileMenu->addAction(QStringLiteral("&Exit"), this, &QWidget::close);

    MatlabMenu = bar->addMenu(QStringLiteral("&Matlab"));
    MatlabMenu->addAction(QStringLiteral("Start Matlab..."));
    MatlabMenu->addAction(QStringLiteral("Stop Matlab"));

    ScriptingMenu = bar->addMenu(QStringLiteral("&Scripting"));
    StartScriptMenuItem = ScriptingMenu->addAction(QStringLiteral("&Run Script"), this,
                                                   &TMainform::StartScriptBtnClick);
    StopScriptMenuItem = ScriptingMenu->addAction(QStringLiteral("&End Script"), this,
                                                  &TMainform::StopScriptBtnClick);
    ScriptingMenu->addSeparator();
    for (int i = 0; i < 10; ++i)
        ClickonButton[i] =
            ScriptingMenu->addAction(QStringLiteral("Click on Button &%1").arg(i + 1));

    WindowsMenu = bar->addMenu(QStringLiteral("&Windows"));
    WindowsMenu->addAction(QStringLiteral("File Manager"), this, &TMainform::ShowFileManager);
    ScriptingIDEMenuItem = WindowsMenu->addAction(QStringLiteral("&Scripting IDE..."));
    ScriptingIDEMenuItem->setCheckable(true);
    WindowsMenu->addAction(QStringLiteral("Notebook &Blog..."));
    WindowsMenu->addAction(QStringLiteral("Start &Matlab"));

    SettingsMenu = bar->addMenu(QStringLiteral("Se&ttings"));
    SettingsMenu->addAction(QStringLiteral("&Preferences..."));
    SettingsMenu->addAction(QStringLiteral("&Cloud Storage Settings..."));

    HelpMenu = bar->addMenu(QStringLiteral("&Help"));
    HelpMenu->addAction(QStringLiteral("About Orlix..."));
    HelpMenu->addAction(QStringLiteral("Lab Notebook Blog..."));
    HelpMenu->addSeparator();
    ZuvelHelpMenu = HelpMenu->addAction(QStringLiteral("Orlix Help..."));
    ZuvelHelpMenu->setShortcut(QKeySequence(Qt::Key_F1));
    HelpMenu->addAction(QStringLiteral("Scripting Language Help..."));
}

void TMainform::createToolBars()
{
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->addAction(QStringLiteral("File Manager"), this, &TMainform::ShowFileManager);
    ToolBar1->addAction(QStringLiteral("Matlab"));
    ToolBar1->addAction(QStringLiteral("Notebook"));
    ScriptEditorShowBtn = ToolBar1->addAction(QStringLiteral("Scripting IDE"));
    ScriptEditorShowBtn->setCheckable(true);

    auto *brightness = new QWidget(ToolBar1);
    auto *row = new QHBoxLayout(brightness);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Darker"), brightness));
    BrightnessTrackBar = new QSlider(Qt::Horizontal, brightness);
    BrightnessTrackBar->setObjectName(QStringLiteral("Window Brightness"));
    BrightnessTrackBar->setToolTip(QStringLiteral("Window Brightness"));
    BrightnessTrackBar->setRange(kMinBrightness, kMaxBrightness);
    row->addWidget(BrightnessTrackBar);
    row->addWidget(new QLabel(QStringLiteral("Brighter"), brightness));
    ToolBar1->addWidget(brightness);
    connect(BrightnessTrackBar, &QSlider::valueChanged, this,
            [this](int value) { windowBrightness = value; });

    addToolBarBreak();
    ScriptToolBar = addToolBar(QStringLiteral("ScriptToolBar"));
    ScriptToolBar->setObjectName(QStringLiteral("ScriptToolBar"));
    StartScriptBtn = ScriptToolBar->addAction(QStringLiteral("Run Script"), this,
                                              &TMainform::StartScriptBtnClick);
    StartScriptBtn->setCheckable(true);
    StopScriptBtn = ScriptToolBar->addAction(QStringLiteral("End Script"), this,
                                             &TMainform::StopScriptBtnClick);
    for (int i = 0; i < 10; ++i)
        btn[i] = ScriptToolBar->addAction(QStringLiteral("Button%1").arg(i + 1));
}

void TMainform::FormCreate()
{
    // Width: the desktop's; the height follows the scripting status.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        setGeometry(desk.left(), desk.top(), desk.width(), kHeightWithoutScripts);
    }

    TOrlixSettings settings(Orlixu::UserName(), m_secrets);
    const TMainSettings values = settings.ReadMainSettings(TOrlixSettings::CreateDefaultFolders());
    ApplyProcessStrings(values);
    windowBrightness = values.windowBrightness;
    bLocalMatlabServer = values.bLocalMatlabServer;
    remoteMatlabServer = values.remoteMatlabServer;
    bVerboseTIFF = values.bVerboseTIFF;
    bVerboseMotionCorrection = values.bVerboseMotionCorrection;
    cloudServiceName = values.cloudServiceName;
    cloudAccountName = values.cloudAccountName;
    cloudAccountID = values.cloudAccountID;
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
    FormActivate();
}

void TMainform::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    BrightnessTrackBar->setValue(windowBrightness);
    SetScriptingStatus(scsNoScript);
    ShowFileManager();
}

void TMainform::ShowFileManager()
{
    if (!m_fileMngr)
        return;
    m_fileMngr->show();
    m_fileMngr->raise();
    m_fileMngr->activateWindow();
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
    activeWindow = window;
    FormActivate();
}

void TMainform::FormActivate()
{
    QWidget *w = activeWindow.data();
    const auto *viewer = qobject_cast<const TViewer *>(w);
    // The script window and the oscilloscope and ROI windows join these tests
    // when they exist; the file manager is the one window Close leaves alone.
    const bool isScriptWindow = false;
    const bool isFileManager = w && w->objectName() == QLatin1String("FileMngr");
    NewWorskpaceMenuItem->setEnabled(viewer != nullptr);
    for (QAction *a : {NewScriptMenuItem, OpenScriptMenuItem, SaveScriptMenuItem})
        a->setEnabled(isScriptWindow);
    SaveScriptAsMenuItem->menuAction()->setEnabled(isScriptWindow);
    SaveAsDataFileMenuItem->setEnabled(viewer && viewer->mpFile && viewer->mpFile->IsWorkspace());
    Print1->setEnabled(viewer != nullptr || isScriptWindow);
    Close1->setEnabled(w && !isFileManager);
}

void TMainform::SaveAsDataFileMenuItemClick()
{
    auto *viewer = qobject_cast<TViewer *>(activeWindow.data());
    if (!viewer || !viewer->mpFile || !viewer->mpFile->IsWorkspace())
        return;
    TJovFile *document = viewer->mpFile;
    QString fileName;
    if (!PromptService::saveFileDialog(
            QStringLiteral("Save Workspace as Data File"), Orlixu::DataDirectory(),
            QStringLiteral("Jov Data Files (*.QYF *.qyf);;All Files (*)"), fileName, this))
        return;
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".QYF");
    document->Properties().fComments =
        PromptService::inputBox(QStringLiteral("Save ") + QFileInfo(fileName).fileName(),
                                QStringLiteral("Comments"), viewer->windowTitle(), this);
    const QString workspaceName = document->Filename();
    // Through the open-documents list, so that its entry takes the file's name
    // and a later open of the file is refused as already open.
    auto *fileMngr = qobject_cast<TFileMngr *>(m_fileMngr.data());
    if (fileMngr) {
        if (fileMngr->fileList().SaveFileAs(document, fileName))
            fileMngr->OnWorkspaceConverted(workspaceName, document->Filename());
        return;
    }
    if (const TFileErr err = document->SaveAs(fileName); err != feOK)
        PromptService::messageDlg(FileErrToStr(err), mtError, {mbOK}, this);
}

void TMainform::Close1Click()
{
    QWidget *w = activeWindow.data();
    if (!w || w->objectName() == QLatin1String("FileMngr"))
        return;
    w->close();
    activeWindow = nullptr;
    FormActivate();
}

void TMainform::Print1Click()
{
    if (auto *viewer = qobject_cast<TViewer *>(activeWindow.data()))
        viewer->Print();
}

void TMainform::SetScriptingStatus(TScriptingStatus status)
{
    if (status == fScriptingStatus)
        return;
    switch (status) {
    case scsNoEngine:
    case scsNoScript:
        ScriptToolBar->hide();
        resize(width(), kHeightWithoutScripts);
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
        resize(width(), kHeightWithScripts);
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
    // The script window begins the script once it exists.
}

void TMainform::StopScriptBtnClick()
{
    // The script host stops the script once it exists.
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
    // Closing is never refused.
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
    runCloseStep([this] { writeSettings(); });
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
    values.cloudAccountID = cloudAccountID;
    TOrlixSettings settings(Orlixu::UserName(), m_secrets);
    if (!settings.WriteMainSettings(values))
        PromptService::messageDlg(QStringLiteral("The settings could not be written to \"%1\".")
                                      .arg(QDir::toNativeSeparators(settings.ini().fileName())),
                                  mtError, {mbOK}, this);
}

#include "shell/tfilemngr.h"

#include "common/widgets/columnfit.h"
#include "common/widgets/elidedlabel.h"
#include "common/widgets/toolstrip.h"
#include "common/widgets/windowplacement.h"

#include "cloud/tclouddownloaddlg.h"
#include "common/jov21util.h"

#include "common/orlixmessages.h"
#include "common/orlixu.h"
#include "common/widgets/modalscope.h"
#include "common/widgets/promptservice.h"
#include "datafile/ijovfilewindow.h"
#include "datafile/tjovfile.h"
#include "datafile/tdocumentrequests.h"
#include "shell/tbatchtiffdlg.h"
#include "shell/tfileproperties.h"
#include "shell/tfolderviewwatch.h"
#include "shell/tsearchindexer.h"
#include "shell/tsearchpage.h"
#include "shell/ttemplatechdlg.h"
#include "shell/tfilerecovdlg.h"
#include "shell/tmainform.h"
#include "viewer/documentmodalhold.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

using namespace orlix;

constexpr OrlixMessage kReceived[] = {WM_CLOSEORLIXWINDOW, WM_OPENQELFILE, WM_NEWWORKSPACE,
                                      WM_CLOSEFILE, WM_CREATEWORKSPACE};

// Item roles: the full path (or workspace name) and the document's address,
// which is only compared with the listed documents, never dereferenced.
constexpr int kNameRole = Qt::UserRole;
constexpr int kDocumentRole = Qt::UserRole + 1;

std::int64_t keyOf(const TJovFile *document)
{
    return std::int64_t(reinterpret_cast<std::uintptr_t>(document));
}

QString fileNameOnly(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

TFileMngr::TFileMngr(QWidget *parent) : QWidget(parent, Qt::Window), m_prompts(this)
{
    setObjectName(QStringLiteral("FileMngr"));
    setWindowTitle(QStringLiteral("File Manager"));
    m_fileList = std::make_unique<TFileList>(m_factory, m_prompts);
    CreateControls();
    SetShellFolder(Orlixu::DataDirectory());
    // Sorted from here on, now that the list has its folder: sorting a list
    // with no folder yet reads the file system's root and its icon (the icon
    // theme) before the window is first shown.
    // By name, A to Z (a header's own first order is Z to A).
    ShellListView1->setSortingEnabled(true);
    ShellListView1->sortByColumn(0, Qt::AscendingOrder);
    for (const OrlixMessage m : kReceived)
        SetOrlixMessageReceiver(m, this);
}

TFileMngr::~TFileMngr()
{
    for (const OrlixMessage m : kReceived)
        if (OrlixMessageReceiver(m) == this)
            SetOrlixMessageReceiver(m, nullptr);
    // The lists are emptied first; the documents then close their windows
    // without reporting them (unless the main window's closing did so
    // already), so that no window outlives its document: a window left open
    // would keep the document's address, which a later document may take.
    ListBox1->clear();
    ListBox2->clear();
    m_factory.SetAppTerminates(true);
    for (int i = m_fileList->Count() - 1; i >= 0; --i)
        if (TJovFile *document = m_fileList->JovFiles(i); !document->Closing())
            document->CloseAll();
    m_fileList.reset();
}

void TFileMngr::CreateControls()
{
    auto *layout = new QVBoxLayout(this);
    // The tool bar, left to right; on a narrow screen the buttons that find no
    // room go on to a second row.
    auto *bar = new ToolStrip(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    const struct
    {
        QToolButton *TFileMngr::*field;
        const char *caption;
        const char *name;
    } buttons[] = {
        {&TFileMngr::TeSpeedButton5, "Download", "TeSpeedButton5"},
        {&TFileMngr::OpenDataFileButton, "Open Data File", "OpenDataFileButton"},
        {&TFileMngr::TeSpeedButton2, "File Properties", "TeSpeedButton2"},
        {&TFileMngr::TeSpeedButton3, "New Viewer", "TeSpeedButton3"},
        {&TFileMngr::newWorkspaceButton, "New Workspace", "newWorkspaceButton"},
        {&TFileMngr::TeSpeedButton4, "New O-Scope", "TeSpeedButton4"},
        {&TFileMngr::TeSpeedButton6, "New Video Wnd", "TeSpeedButton6"},
        {&TFileMngr::CloseFileBtn, "Close File", "CloseFileBtn"},
        {&TFileMngr::TeSpeedButton1, "Batch Files", "TeSpeedButton1"},
    };
    for (const auto &b : buttons) {
        auto *button = new QToolButton(this);
        button->setText(QLatin1String(b.caption));
        button->setObjectName(QLatin1String(b.name));
        this->*b.field = button;
        bar->addWidget(button);
    }
    layout->addWidget(bar);
    connect(TeSpeedButton1, &QToolButton::clicked, this, &TFileMngr::TeSpeedButton1Click);
    connect(TeSpeedButton5, &QToolButton::clicked, this, &TFileMngr::TeSpeedButton5Click);
    connect(TeSpeedButton2, &QToolButton::clicked, this, &TFileMngr::TeSpeedButton2Click);
    connect(OpenDataFileButton, &QToolButton::clicked, this, &TFileMngr::OpenDataFileButtonClick);
    connect(TeSpeedButton3, &QToolButton::clicked, this, &TFileMngr::NewViewerClick);
    connect(newWorkspaceButton, &QToolButton::clicked, this, &TFileMngr::newWorkspaceButtonClick);
    connect(TeSpeedButton4, &QToolButton::clicked, this, &TFileMngr::NewOScopeClick);
    connect(TeSpeedButton6, &QToolButton::clicked, this, &TFileMngr::NewVideoWndClick);
    connect(CloseFileBtn, &QToolButton::clicked, this, &TFileMngr::CloseFileBtnClick);

    TeSPageControl1 = new QTabWidget(this);
    TeSPageControl1->setTabPosition(QTabWidget::South);
    layout->addWidget(TeSPageControl1);

    // "Data File Folder": folders, then folders and data files, and the path.
    ShellPage = new QWidget;
    auto *shellLayout = new QVBoxLayout(ShellPage);
    ShellComboBox1 = new QComboBox(ShellPage);
    ShellComboBox1->setEditable(true);
    Label1 = new ElidedLabel(ShellPage); // a folder's path
    auto *split = new QSplitter(ShellPage);
    m_treeModel = new QFileSystemModel(this);
    m_treeModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_treeModel->setRootPath(QString());
    ShellTreeView1 = new QTreeView(split);
    ShellTreeView1->setModel(m_treeModel);
    for (int c = 1; c < m_treeModel->columnCount(); ++c)
        ShellTreeView1->hideColumn(c);
    m_listModel = new QFileSystemModel(this);
    m_listModel->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    m_listModel->setNameFilters({QStringLiteral("*.QYF")});
    m_listModel->setNameFilterDisables(false);
    ShellListView1 = new QTreeView(split);
    ShellListView1->setModel(m_listModel);
    ShellListView1->setRootIsDecorated(false);
    ShellListView1->setExpandsOnDoubleClick(false);
    // The folder views take the page's height; the path lines keep theirs.
    shellLayout->addWidget(ShellComboBox1);
    shellLayout->addWidget(Label1);
    shellLayout->addWidget(split, 1);
    split->setStretchFactor(1, 1);
    // A folder's sizes, types and dates are shown whole once it has been read;
    // the names take the rest of the view.
    ColumnFit *fit = ColumnFit::Install(ShellListView1, 0);
    connect(m_listModel, &QFileSystemModel::directoryLoaded, fit, &ColumnFit::Fit);
    connect(ShellTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &index) {
                const QString path = m_treeModel->filePath(index);
                Label1->setText(path);
                ShellComboBox1->setEditText(path);
                ShellListView1->setRootIndex(m_listModel->setRootPath(path));
            });
    // A folder typed into the path box moves the tree there; the box then
    // shows the tree's path (the old one when the text names no folder).
    connect(ShellComboBox1, &QComboBox::textActivated, this, [this](const QString &text) {
        const QFileInfo folder(text.trimmed());
        if (!text.trimmed().isEmpty() && folder.isDir())
            SetShellFolder(folder.absoluteFilePath());
        ShellComboBox1->setEditText(Label1->text());
    });
    new TFolderViewWatch(ShellTreeView1, m_treeModel, ShellListView1, m_listModel, this);
    connect(ShellListView1, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (!m_listModel->isDir(index))
            OpenFromDialogOrShell(m_listModel->filePath(index), false);
    });

    OpenedFilePage = new QWidget;
    auto *openedLayout = new QVBoxLayout(OpenedFilePage);
    ListBox1 = new QTreeWidget(OpenedFilePage);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setRootIsDecorated(false);
    ListBox1->setHeaderLabels(
        {QStringLiteral("File Name"), QStringLiteral("Creation Date"), QStringLiteral("Comments")});
    ListBox1->header()->setStretchLastSection(false);
    ListBox1->header()->resizeSection(0, 400);
    ListBox1->header()->resizeSection(1, 300);
    ListBox1->header()->resizeSection(2, 100);
    openedLayout->addWidget(ListBox1);

    WorkspacePage = new QWidget;
    auto *workspaceLayout = new QVBoxLayout(WorkspacePage);
    ListBox2 = new QListWidget(WorkspacePage);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    workspaceLayout->addWidget(ListBox2);

    Search = m_searchPage =
        new TSearchPage(nullptr, [this](const QString &path) { OpenQELFile(path); });

    TeSPageControl1->addTab(ShellPage, QStringLiteral("Data File Folder"));
    TeSPageControl1->addTab(OpenedFilePage, QStringLiteral("Opened Files"));
    TeSPageControl1->addTab(WorkspacePage, QStringLiteral("Workspaces"));
    TeSPageControl1->addTab(Search, QStringLiteral("Search For Files"));
    TeSPageControl1->setCurrentWidget(ShellPage);
    KeepInPlacementArea(this, QSize(900, 500));
}

QString TFileMngr::ShellTreeFolder() const
{
    const QModelIndex index = ShellTreeView1->currentIndex();
    return index.isValid() ? m_treeModel->filePath(index) : QString();
}

void TFileMngr::SetShellFolder(const QString &folder)
{
    const QModelIndex index = m_treeModel->index(folder);
    if (!index.isValid())
        return;
    ShellTreeView1->setCurrentIndex(index);
    ShellTreeView1->scrollTo(index);
}

// ---------------------------------------------------------------- messages

bool TFileMngr::event(QEvent *event)
{
    const int message = OrlixMessageEvent::messageOf(event);
    if (!message)
        return QWidget::event(event);
    const auto *e = static_cast<OrlixMessageEvent *>(event);
    const auto *request = dynamic_cast<const TDocumentRequests::Event *>(e);
    const TDocumentRequests::RequestId id = request ? request->requestId() : 0;
    switch (message) {
    case WM_CLOSEORLIXWINDOW:
        WMCLOSEORLIXWINDOW(e->lParam());
        return true;
    case WM_OPENQELFILE:
        // Every request is answered, also when the open failed.
        TDocumentRequests::Complete(id, WMOPENQELFILE(TDocumentRequests::FileName(id)));
        return true;
    case WM_NEWWORKSPACE:
        TDocumentRequests::Complete(id, WMNEWWORKSPACE(e->wParam(), e->lParam()));
        return true;
    case WM_CLOSEFILE:
        WMCLOSEFILE(e->lParam());
        return true;
    case WM_CREATEWORKSPACE:
        TDocumentRequests::Complete(id, WMCREATEWORKSPACE(e->wParam(), e->lParam()));
        return true;
    default:
        return QWidget::event(event);
    }
}

void TFileMngr::WMCLOSEORLIXWINDOW(std::int64_t windowId)
{
    const WindowEntry entry = TakeWindow(windowId);
    if (!entry.listKey)
        return;
    auto *key = reinterpret_cast<IJovFileWindow *>(entry.listKey); // compared only
    // The list destroys the document that lost its last window; its item is
    // only compared with that address and then removed.
    // The list item goes first, then the document it showed.
    if (TJovFilePtr closed = m_fileList->OnWndClose(key))
        RemoveItemOf(closed.get());
}

TJovFile *TFileMngr::WMOPENQELFILE(const QString &fileName)
{
    if (fileName.isEmpty() || !OpenQELFile(fileName))
        return nullptr;
    return LastDocument();
}

TJovFile *TFileMngr::WMNEWWORKSPACE(std::int64_t channel, std::int64_t templateKey)
{
    TJovFile *templateFile = ListedDocument(templateKey);
    return templateFile ? NewWorkspace(templateFile, int(channel)) : nullptr;
}

void TFileMngr::WMCLOSEFILE(std::int64_t documentKey)
{
    TJovFile *document = ListedDocument(documentKey);
    if (!document)
        return;
    // The item goes first, while its document still lives.
    if (document->IsWorkspace())
        RemoveWorkspace(document->Filename());
    else
        RemoveItemOf(document);
    m_fileList->CloseFile(document);
}

TJovFile *TFileMngr::WMCREATEWORKSPACE(std::int64_t width, std::int64_t height)
{
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return nullptr;
    return CreateWorkspace(std::int32_t(width), std::int32_t(height));
}

// ---------------------------------------------------------------- operations

bool TFileMngr::OpenQELFile(const QString &fileName)
{
    const bool ok = m_fileList->Open(fileName);
    if (ok)
        AddOpenedFile(fileName, LastDocument());
    return ok;
}

void TFileMngr::TeSpeedButton5Click()
{
    if (!m_mainform)
        return;
    TMainform &main = *m_mainform;
    if (main.cloudAccountName.isEmpty() || main.CloudAccountID().isEmpty()) {
        main.CustomItem10Click();
        if (main.cloudAccountName.isEmpty() || main.CloudAccountID().isEmpty())
            return;
    }
    QString folder;
    {
        TCloudDownloadDlg dialog(Orlixu::SessionName(), main.cloudAccountName, main.CloudAccountID(),
                                 main.cloudServiceName, this);
        execGuarded(this, dialog);
        folder = dialog.lastDownloadFolder;
    }
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        SetShellFolder(folder);
        UpdateFileView();
    }
}

void TFileMngr::UpdateFileView()
{
    // The file system model watches its folders; re-rooting reads the folder anew.
    const QString root = m_listModel->rootPath();
    m_listModel->setRootPath(QString());
    ShellListView1->setRootIndex(m_listModel->setRootPath(root));
}

void TFileMngr::OnWorkspaceConverted(const QString &workspacename, const QString &fname)
{
    TJovFile *document = nullptr;
    for (int i = 0; i < ListBox2->count(); ++i)
        if (ListBox2->item(i)->text() == workspacename)
            document = ListedDocument(ListBox2->item(i)->data(kDocumentRole).toLongLong());
    if (!document)
        return;
    RemoveWorkspace(workspacename);
    AddOpenedFile(fname, document);
    UpdateFileView();
}

bool TFileMngr::SaveWorkspaceAsDataFile(TJovFile &workspace, const QString &fileName)
{
    const QString workspaceName = workspace.Filename();
    if (!m_fileList->SaveFileAs(&workspace, fileName))
        return false;
    OnWorkspaceConverted(workspaceName, workspace.Filename());
    return true;
}

TJovFile *TFileMngr::Workspaces(int wkIndex) const
{
    if (wkIndex < 0 || wkIndex >= ListBox2->count())
        return nullptr;
    return ListedDocument(ListBox2->item(wkIndex)->data(kDocumentRole).toLongLong());
}

TJovFile *TFileMngr::CreateWorkspace(std::int32_t frameWidth, std::int32_t frameHeight)
{
    TJovFile *document = m_fileList->CreateWorkspace(frameWidth, frameHeight);
    if (document)
        AddWorkspace(document->Filename(), document);
    return document;
}

TJovFile *TFileMngr::NewWorkspace(TJovFile *templateFile, int templateChIndex)
{
    TJovFile *document = m_fileList->NewFile(*templateFile, templateChIndex);
    if (document)
        AddWorkspace(document->Filename(), document);
    return document;
}

void TFileMngr::TeSpeedButton2Click()
{
    TJovFile *document = SelectedDocument(false);
    if (!document)
        return;
    TFileProperties dialog([this](const QString &file) { emit PropertiesWritten(file); }, this);
    dialog.InitPropDlg(document);
    // Closing the file meanwhile closes the dialog without writing.
    execGuarded(this, dialog, std::make_unique<TDocumentModalHold>(document, nullptr));
}

void TFileMngr::SetSearchIndexer(TSearchIndexer *indexer)
{
    m_searchIndexer = indexer;
    m_searchPage->SetIndexer(indexer);
}

void TFileMngr::AddOpenedFile(const QString &name, TJovFile *document)
{
    if (m_searchIndexer)
        m_searchIndexer->AddFolder(QFileInfo(name).path());
    auto *item = new QTreeWidgetItem(ListBox1);
    item->setText(0, fileNameOnly(name));
    item->setData(0, kNameRole, name);
    item->setData(0, kDocumentRole, QVariant::fromValue(keyOf(document)));
    if (document) {
        item->setText(1, document->Properties().fCreationDate);
        item->setText(2, document->Properties().fComments);
    }
    SetShellFolder(QFileInfo(name).absolutePath());
    TeSPageControl1->setCurrentWidget(OpenedFilePage);
    ListBox1->setCurrentItem(item);
}

void TFileMngr::RemoveOpenedFile(const QString &name)
{
    for (int i = 0; i < ListBox1->topLevelItemCount(); ++i)
        if (ItemFileName(ListBox1->topLevelItem(i)) == name) {
            delete ListBox1->takeTopLevelItem(i);
            break;
        }
    ListBox1->clearSelection();
    ListBox1->setCurrentItem(nullptr);
}

void TFileMngr::AddWorkspace(const QString &name, TJovFile *document)
{
    auto *item = new QListWidgetItem(name, ListBox2);
    item->setData(kDocumentRole, QVariant::fromValue(keyOf(document)));
}

void TFileMngr::RemoveWorkspace(const QString &name)
{
    for (int i = 0; i < ListBox2->count(); ++i)
        if (ListBox2->item(i)->text() == name) {
            delete ListBox2->takeItem(i);
            break;
        }
    ListBox2->clearSelection();
    ListBox2->setCurrentItem(nullptr);
}

void TFileMngr::RemoveItemOf(const TJovFile *document)
{
    const std::int64_t key = keyOf(document);
    for (int i = 0; i < ListBox1->topLevelItemCount(); ++i)
        if (ListBox1->topLevelItem(i)->data(0, kDocumentRole).toLongLong() == key) {
            delete ListBox1->takeTopLevelItem(i);
            return;
        }
    for (int i = 0; i < ListBox2->count(); ++i)
        if (ListBox2->item(i)->data(kDocumentRole).toLongLong() == key) {
            delete ListBox2->takeItem(i);
            return;
        }
}

QString TFileMngr::ItemFileName(const QTreeWidgetItem *item)
{
    return item ? item->data(0, kNameRole).toString() : QString();
}

TJovFile *TFileMngr::ListedDocument(std::int64_t key) const
{
    if (!key)
        return nullptr;
    for (int i = 0; i < m_fileList->Count(); ++i)
        if (keyOf(m_fileList->JovFiles(i)) == key)
            return m_fileList->JovFiles(i);
    return nullptr;
}

TJovFile *TFileMngr::LastDocument() const
{
    const int n = m_fileList->Count();
    return n > 0 ? m_fileList->JovFiles(n - 1) : nullptr;
}

TJovFile *TFileMngr::SelectedDocument(bool openedFilesOnly) const
{
    QWidget *page = TeSPageControl1->currentWidget();
    if (page == OpenedFilePage) {
        const QTreeWidgetItem *item = ListBox1->currentItem();
        return item && item->isSelected()
                   ? ListedDocument(item->data(0, kDocumentRole).toLongLong())
                   : nullptr;
    }
    if (page == WorkspacePage && !openedFilesOnly) {
        const QListWidgetItem *item = ListBox2->currentItem();
        return item && item->isSelected() ? ListedDocument(item->data(kDocumentRole).toLongLong())
                                          : nullptr;
    }
    return nullptr;
}

// ---------------------------------------------------------------- opening

void TFileMngr::OpenDataFileButtonClick()
{
    QString fname;
    if (!PromptService::openFileDialog(
            QStringLiteral("Open QYFI/QYF Data File"), Orlixu::DataDirectory(),
            QStringLiteral("Jov Data Files (*.QYF);;All files (*)"), fname, this))
        return;
    OpenFromDialogOrShell(fname, true);
}

void TFileMngr::OpenFromDialogOrShell(const QString &fname, bool catchErrors)
{
    bool ok = false;
    if (catchErrors) {
        try {
            ok = m_fileList->Open(fname);
        } catch (const std::exception &) {
            ok = false;
        }
    } else {
        ok = m_fileList->Open(fname);
    }
    if (ok)
        AddOpenedFile(fname, LastDocument());
    else
        OfferRecovery(fname);
}

void TFileMngr::OfferRecovery(const QString &fname)
{
    TFileErr err = feOK;
    try {
        err = TFileList::IsJovFile(fname);
    } catch (const std::exception &) {
        return;
    }
    if (err != feFileDamaged)
        return;
    const QString question = fname + QStringLiteral("\r\ncould be a damaged file.\r\n") +
                             QStringLiteral("MAKE A COPY OF THE DAMAGED FILE BEFORE ATTEMPTING "
                                            "TO RECOVER IT\r\n") +
                             QStringLiteral("because Orlix will overwrite the damaged file.\r\n") +
                             QStringLiteral("Do you want to recover the file now?");
    if (PromptService::messageDlg(question, mtInformation, {mbYes, mbNo}, this) != mrYes)
        return;
    if (!filerecovdlg) {
        m_ownRecovdlg = std::make_unique<TFilerecovdlg>();
        filerecovdlg = m_ownRecovdlg.get();
    }
    filerecovdlg->damagedFile = fname;
    filerecovdlg->bRecoverySuccess = false;
    if (filerecovdlg->ShowModal(this) != QDialog::Accepted)
        return;
    if (!filerecovdlg->bRecoverySuccess) {
        PromptService::messageDlg(QStringLiteral("Recovery of \r\n") + fname +
                                      QStringLiteral("\r\nfailed."),
                                  mtError, {mbOK}, this);
        return;
    }
    if (m_fileList->Open(fname))
        AddOpenedFile(fname, LastDocument());
}

void TFileMngr::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // A listing of the search page ends with its window, as "Stop Display" ends it.
    m_searchPage->StopDisplayClick();
}

void TFileMngr::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (bInitialized)
        return;
    bInitialized = true;
    // Opened once this window is on the screen, so that the file's viewer
    // comes up after it, in front.
    QMetaObject::invokeMethod(this, &TFileMngr::OpenCommandLineFile, Qt::QueuedConnection);
}

void TFileMngr::OpenCommandLineFile()
{
    if (commandLineFile.isEmpty() || !QFileInfo(commandLineFile).isFile())
        return;
    const QString longName = GetFileLongName(QFileInfo(commandLineFile).absoluteFilePath());
    if (m_fileList->Open(longName))
        AddOpenedFile(longName, LastDocument());
}

// ---------------------------------------------------------------- buttons

void TFileMngr::CloseFileBtnClick()
{
    TJovFile *document = SelectedDocument(false);
    if (!document)
        return;
    const QString name = document->Filename();
    if (PromptService::messageDlg(QStringLiteral("Do you want to close the file\r\n") +
                                      fileNameOnly(name) + QStringLiteral(" ?"),
                                  mtInformation, {mbYes, mbNo}, this) != mrYes)
        return;
    // The item goes first, while its document still lives.
    RemoveItemOf(document);
    m_fileList->CloseFile(document);
}

void TFileMngr::newWorkspaceButtonClick()
{
    if (TeSPageControl1->currentWidget() != OpenedFilePage)
        return;
    TJovFile *document = SelectedDocument(true);
    if (!document) {
        if (ListBox1->topLevelItemCount() > 0)
            PromptService::messageDlg(
                QStringLiteral("Select a file from the \"Opened Files\" list"), mtInformation,
                {mbOK}, this);
        return;
    }
    const int templateCh = GetTemplateChIndex(*document, this);
    if (templateCh >= 0)
        NewWorkspace(document, templateCh);
}

void TFileMngr::TeSpeedButton1Click()
{
    if (!BatchTIFFDlg)
        BatchTIFFDlg = new TBatchTIFFDlg(*m_fileList, m_factory, this);
    BatchTIFFDlg->SetFolder(m_listModel->rootPath());
    execGuarded(this, *BatchTIFFDlg);
    UpdateFileView();
}

void TFileMngr::NewViewerClick()
{
    if (TJovFile *document = SelectedDocument(false))
        document->NewViewer();
}

void TFileMngr::NewOScopeClick()
{
    TJovFile *document = SelectedDocument(true);
    if (!document)
        return;
    if (document->AnalogChsCount() == 0)
        PromptService::messageDlg(QStringLiteral("No analog data in this file."), mtInformation,
                                  {mbOK}, this);
    else
        document->NewScope();
}

void TFileMngr::NewVideoWndClick()
{
    TJovFile *document = SelectedDocument(true);
    if (!document)
        return;
    if (!document->StreamingVideoEnabled())
        PromptService::messageDlg(QStringLiteral("No streaming video in this file."), mtInformation,
                                  {mbOK}, this);
    else
        document->NewVideoWnd();
}

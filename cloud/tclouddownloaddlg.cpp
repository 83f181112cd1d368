/*
 * Runs the cloud transfer dialog: a local pane that browses drives and folders, a cloud pane that
 * browses through a populator built for the connection, a transfers tab and a log tab. Local state
 * is FLocalPath and FLocalFiles; cloud state is FCloudFiles plus the populator's own container and
 * path. Each list item stores its map key under kKeyRole, so selections map back to entries. Every
 * window activation runs FormActivate, which resets both panes, replaces the logger, registers the
 * transfer listener and creates the populator. Transfer threads reach the dialog through that
 * listener and logger, whose GUI work is queued; finished jobs lead to one delayed refresh of both
 * panes.
 */
#include "cloud/tclouddownloaddlg.h"

#include "common/widgets/windowplacement.h"

#include "common/widgets/promptservice.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QTableWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// File systems that are not storage a user keeps data on.
bool isPseudoOrOptical(const QByteArray &type)
{
    // The type must match one of these names exactly, case included.
    static const QList<QByteArray> skipped = {
        "proc", "sysfs", "tmpfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs",
        "debugfs", "tracefs", "pstore", "bpf", "configfs", "fusectl", "mqueue", "hugetlbfs",
        "autofs", "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs", "overlay", "squashfs",
        "iso9660", "udf", "ramfs", "fuse.portal", "fuse.gvfsd-fuse"};
    return skipped.contains(type);
}

// Appends "/" to a non-empty path that lacks one. An empty path stays empty, which OpenLocalPath
// takes to mean the drive list.
QString withSlash(QString path)
{
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// Keeps the item's identity (its dictionary key) beside the shown text.
constexpr int kKeyRole = Qt::UserRole + 1;

} // namespace

void TCloudFileListWidget::dragEnterEvent(QDragEnterEvent *event)
{
    // accepts decides from the drag's source widget alone. If accepts is unset, every drag is
    // refused.
    if (accepts && accepts(event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TCloudFileListWidget::dragMoveEvent(QDragMoveEvent *event)
{
    // The same check runs while the drag moves, so the cursor keeps showing whether a drop would
    // be taken.
    if (accepts && accepts(event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TCloudFileListWidget::dropEvent(QDropEvent *event)
{
    // A drop is taken only when dropped is also set. It then runs dropped, which acts on the
    // current selections, not on the drag's data.
    if (accepts && accepts(event->source()) && dropped) {
        event->acceptProposedAction();
        dropped();
    } else {
        event->ignore();
    }
}

TCloudDownloadDlg::TCloudDownloadDlg(const QString &sessionName, const QString &accountName,
                                     const QString &accountKey, const QString &serviceName,
                                     QWidget *parent)
    : QDialog(parent),
      currentConnection(std::make_unique<TCloudConnection>(sessionName, accountName, accountKey,
                                                           StringToCloudType(serviceName)))
{
    setWindowTitle(tr("Cloud Download"));
    buildForm();
    // A single-shot timer that refreshes both panes. Starting it again before it fires pushes the
    // refresh back.
    m_delayedRefresh = new QTimer(this);
    m_delayedRefresh->setSingleShot(true);
    m_delayedRefresh->setInterval(1000);
    connect(m_delayedRefresh, &QTimer::timeout, this, [this] {
        RefreshCloudFiles();
        RefreshLocalFiles();
    });
    // Wrapped in a shared_ptr so the same object is given to AddListener and RemoveListener.
    m_listener = std::make_shared<std::function<void(TCloudTransferJob *)>>(
        [this](TCloudTransferJob *job) { TransferJobUpdated(job); });
}

TCloudDownloadDlg::~TCloudDownloadDlg()
{
    // After these two calls no transfer thread reaches this dialog: both take
    // the lock under which their calls into it are made.
    CloudTransferManager().RemoveListener(m_listener);
    if (FLogger)
        FLogger->detach();
}

TCloudConnectionType TCloudDownloadDlg::StringToCloudType(const QString &name)
{
    // Only the exact text "S3" selects S3. Any other name, empty included, selects Blob storage.
    return name == QLatin1String("S3") ? cctAmazon : cctAzure;
}

void TCloudDownloadDlg::buildForm()
{
    QStyle *st = style();
    auto *top = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    ManageButton = new QToolButton(this);
    ManageButton->setIcon(st->standardIcon(QStyle::SP_BrowserReload));
    ManageButton->setToolTip(tr("Refresh Local files and Cloud"));
    Label1 = new QLabel(this);
    Label1->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    bar->addWidget(ManageButton);
    bar->addWidget(Label1, 1);
    top->addLayout(bar);

    PageControl1 = new QTabWidget(this);
    top->addWidget(PageControl1, 1);

    auto *files = new QWidget;
    auto *panes = new QHBoxLayout(files);
    // Builds one pane: home and back buttons, a path field, and a list that drags, accepts drops
    // and asks for a custom menu. The widgets are handed out through the reference parameters.
    auto makePane = [&](QToolButton *&home, QToolButton *&back, QLineEdit *&field,
                        TCloudFileListWidget *&list, const QString &homeHint,
                        const QString &pathHint) {
        auto *box = new QVBoxLayout;
        auto *row = new QHBoxLayout;
        home = new QToolButton;
        home->setIcon(st->standardIcon(QStyle::SP_DirHomeIcon));
        home->setToolTip(homeHint);
        back = new QToolButton;
        back->setIcon(st->standardIcon(QStyle::SP_ArrowBack));
        back->setToolTip(tr("Back a Folder"));
        field = new QLineEdit;
        field->setToolTip(pathHint);
        row->addWidget(home);
        row->addWidget(back);
        row->addWidget(field, 1);
        list = new TCloudFileListWidget;
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setDragEnabled(true);
        list->setAcceptDrops(true);
        list->setDragDropMode(QAbstractItemView::DragDrop);
        list->setDefaultDropAction(Qt::CopyAction);
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        box->addLayout(row);
        box->addWidget(list, 1);
        return box;
    };
    auto *localBox = makePane(LocalHomeButton, LocalBackButton, LocalPathField, LocalFilesList,
                              tr("View Drive List"), tr("Local Path"));
    auto *folderRow = new QHBoxLayout;
    Edit1 = new QLineEdit;
    Button1 = new QPushButton(tr("Create Local Folder >"));
    folderRow->addWidget(Button1);
    folderRow->addWidget(Edit1, 1);
    localBox->addLayout(folderRow);
    auto *cloudBox = makePane(CloudHomeButton, CloudBackButton, CloudPathField, CloudFilesList,
                              tr("View Root Cloud Folder"), tr("Cloud Path"));
    BitBtn2 = new QPushButton(st->standardIcon(QStyle::SP_ArrowLeft), tr("Dowload from Cloud to Local Folder"));
    cloudBox->addWidget(BitBtn2);
    panes->addLayout(localBox, 1);
    panes->addLayout(cloudBox, 1);
    PageControl1->addTab(files, tr("Files"));

    // The headers are hidden because InitTransferTable writes the column titles as items in row 0.
    TransferGrid = new QTableWidget(2, 3);
    TransferGrid->verticalHeader()->hide();
    TransferGrid->horizontalHeader()->hide();
    TransferGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    TransferGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TransferGrid->horizontalHeader()->setStretchLastSection(true);
    PageControl1->addTab(TransferGrid, tr("Transfers"));

    auto *logPage = new QWidget;
    auto *logBox = new QVBoxLayout(logPage);
    LogMemo = new QPlainTextEdit;
    LogMemo->setReadOnly(true);
    LogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *logRow = new QHBoxLayout;
    EnableErrorLoggingCheck = new QCheckBox(tr("Enable Error Logging"));
    EnableErrorLoggingCheck->setChecked(true);
    EnableInfoLoggingCheck = new QCheckBox(tr("Enable Info Logging"));
    ClearLogButton = new QPushButton(tr("clear"));
    logRow->addWidget(EnableErrorLoggingCheck);
    logRow->addWidget(EnableInfoLoggingCheck);
    logRow->addStretch(1);
    logRow->addWidget(ClearLogButton);
    logBox->addWidget(LogMemo, 1);
    logBox->addLayout(logRow);
    PageControl1->addTab(logPage, tr("Log"));

    auto *bottom = new QHBoxLayout;
    BitBtn1 = new QPushButton(st->standardIcon(QStyle::SP_DialogCloseButton), tr("Close"));
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1);
    top->addLayout(bottom);

    LocalPopup = new QMenu(this);
    LocalPopup->addAction(tr("Refresh"), this, &TCloudDownloadDlg::RefreshLocalFiles);
    LocalPopup->addAction(tr("Upload"), this, &TCloudDownloadDlg::UploadSelected);
    cloudPopup = new QMenu(this);
    CloudDownloadItem = cloudPopup->addAction(tr("Download"), this, &TCloudDownloadDlg::DownloadSelectedFiles);
    DeleteItem = cloudPopup->addAction(tr("Delete"), this, &TCloudDownloadDlg::DeleteSelected);
    CreateContainerItem = cloudPopup->addAction(tr("Create Container"), this, &TCloudDownloadDlg::CreateContainerAsked);
    RefreshCloudItem = cloudPopup->addAction(tr("Refresh"), this, &TCloudDownloadDlg::RefreshCloudFiles);

    connect(ManageButton, &QToolButton::clicked, this, [this] {
        RefreshCloudFiles();
        RefreshLocalFiles();
    });
    connect(LocalHomeButton, &QToolButton::clicked, this, &TCloudDownloadDlg::LocalHome);
    connect(LocalBackButton, &QToolButton::clicked, this, &TCloudDownloadDlg::LocalBack);
    connect(CloudHomeButton, &QToolButton::clicked, this, &TCloudDownloadDlg::CloudHome);
    connect(CloudBackButton, &QToolButton::clicked, this, &TCloudDownloadDlg::CloudBack);
    connect(LocalPathField, &QLineEdit::returnPressed, this, &TCloudDownloadDlg::LocalPathEntered);
    connect(CloudPathField, &QLineEdit::returnPressed, this, &TCloudDownloadDlg::CloudPathEntered);
    connect(LocalFilesList, &QListWidget::itemDoubleClicked, this, &TCloudDownloadDlg::LocalDoubleClicked);
    connect(CloudFilesList, &QListWidget::itemDoubleClicked, this, &TCloudDownloadDlg::CloudDoubleClicked);
    connect(Button1, &QPushButton::clicked, this, &TCloudDownloadDlg::CreateLocalFolder);
    connect(BitBtn2, &QPushButton::clicked, this, &TCloudDownloadDlg::DownloadSelectedFiles);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ClearLogButton, &QPushButton::clicked, LogMemo, &QPlainTextEdit::clear);
    connect(LocalFilesList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { LocalPopup->popup(LocalFilesList->viewport()->mapToGlobal(at)); });
    connect(CloudFilesList, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        updateCloudPopup();
        cloudPopup->popup(CloudFilesList->viewport()->mapToGlobal(at));
    });
    // The local pane takes drops only from the cloud list while a populator exists, and a drop
    // downloads the selected cloud entries.
    LocalFilesList->accepts = [this](QObject *source) {
        return source == CloudFilesList && FPopulator != nullptr;
    };
    LocalFilesList->dropped = [this] { DownloadSelectedFiles(); };
    // A drop on the cloud pane uploads the selected local entries, as allowed by cloudAcceptsDrag.
    CloudFilesList->accepts = [this](QObject *source) { return cloudAcceptsDrag(source); };
    CloudFilesList->dropped = [this] { UploadSelected(); };

    KeepInPlacementArea(this, QSize(760, 420));
}

bool TCloudDownloadDlg::event(QEvent *e)
{
    // Every activation, including a return from another window, runs FormActivate and so resets
    // both panes.
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(e);
}

void TCloudDownloadDlg::FormActivate()
{
    // Stopped so that a pending refresh does not run against the state reset below.
    m_delayedRefresh->stop();
    // The old logger is detached before it is replaced, so its callbacks stop reaching this
    // dialog.
    if (FLogger)
        FLogger->detach();
    FLogger = std::make_shared<TCloudLogger>(
        [this](const QString &msg, TCloudLoggerType type) { LogHook(msg, type); },
        [this](const QString &msg) {
            // Shown on the GUI thread; the transfer thread does not wait for it.
            QMetaObject::invokeMethod(this, [this, msg] { PromptService::showMessage(msg, this); },
                                      Qt::QueuedConnection);
        });
    FLocalFiles.clear();
    FCloudFiles.clear();
    FLocalPath.clear();
    // The previous populator is released here; InitPopulator makes the new one at the end.
    FPopulator.reset();
    ShowDriveList();
    InitTransferTable();
    // One listener however often the dialog is activated.
    CloudTransferManager().AddListener(m_listener);
    InitPopulator();
}

void TCloudDownloadDlg::InitPopulator()
{
    FCloudFiles.clear();
    CloudFilesList->clear();
    // GetPopulator picks the populator for the connection. The logger is set before LoadRootFiles
    // so that the first listing's errors can be logged.
    FPopulator = GetPopulator(currentConnection.get());
    FPopulator->SetLogger(FLogger);
    FPopulator->LoadRootFiles(FCloudFiles);
    UpdateCloudFilesList();
}

void TCloudDownloadDlg::ShowDriveList()
{
    FLocalPath.clear();
    FLocalFiles.clear();
    // The file system root and the home folder are always listed first. Each has a trailing "/" so
    // duplicates are found by exact text.
    QStringList roots = {QStringLiteral("/"), withSlash(QDir::homePath())};
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        const QString root = withSlash(volume.rootPath());
        // A volume is skipped if it is invalid, not ready, already listed, of a pseudo or optical
        // file system, or not on a /dev/ device. A stick on /dev/sdb1 mounted at /media/u/STICK
        // adds "/media/u/STICK/".
        if (!volume.isValid() || !volume.isReady() || roots.contains(root)
            || isPseudoOrOptical(volume.fileSystemType()) || !volume.device().startsWith("/dev/"))
            continue;
        roots.append(root);
    }
    for (const QString &root : std::as_const(roots))
        FLocalFiles.insert(root, TLocalFile::Create(root, {}, lftDrive));
    UpdateLocalFilesList();
}

void TCloudDownloadDlg::OpenLocalPath(QString p)
{
    // An empty path, which is also what refreshing the drive list passes, shows the drives again.
    p = withSlash(p);
    if (p.isEmpty()) {
        ShowDriveList();
        return;
    }
    FLocalPath = p;
    FLocalFiles.clear();
    const QDir dir(p);
    // Files include hidden and system ones, while folders whose name starts with "." are left out.
    // Both are keyed by bare name.
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        FLocalFiles.insert(info.fileName(), TLocalFile::Create(info.fileName(), p, lftFile));
    for (const QFileInfo &info : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!info.fileName().startsWith(QLatin1Char('.')))
            FLocalFiles.insert(info.fileName(), TLocalFile::Create(info.fileName(), p, lftDirectory));
    }
    UpdateLocalFilesList();
}

void TCloudDownloadDlg::UpdateLocalFilesList()
{
    LocalPathField->setText(FLocalPath);
    LocalFilesList->clear();
    QStyle *st = style();
    QStringList folders, files;
    for (auto it = FLocalFiles.cbegin(); it != FLocalFiles.cend(); ++it)
        (it->FileType == lftFile ? files : folders).append(it.key());
    for (const QString &name : folders + files) {
        const TLocalFile &f = FLocalFiles[name];
        const QIcon icon = st->standardIcon(f.FileType == lftDrive       ? QStyle::SP_DriveHDIcon
                                            : f.FileType == lftDirectory ? QStyle::SP_DirIcon
                                                                         : QStyle::SP_FileIcon);
        auto *item = new QListWidgetItem(icon, name, LocalFilesList);
        item->setData(kKeyRole, name);
    }
}

void TCloudDownloadDlg::UpdateCloudFilesList()
{
    // Inside a container the field shows "[container]/path", which CloudPathEntered parses back;
    // at the top it shows the path alone.
    if (!FPopulator)
        CloudPathField->clear();
    else if (!FPopulator->GetContainer().isEmpty())
        CloudPathField->setText(QStringLiteral("[%1]/%2").arg(FPopulator->GetContainer(), FPopulator->GetPath()));
    else
        CloudPathField->setText(FPopulator->GetPath());
    CloudFilesList->clear();
    QStyle *st = style();
    QStringList folders, files;
    for (auto it = FCloudFiles.cbegin(); it != FCloudFiles.cend(); ++it)
        (it->FileType == cftFile ? files : folders).append(it.key());
    for (const QString &key : folders + files) {
        const TCloudFile &f = FCloudFiles[key];
        // Buckets and containers share the network drive icon.
        const QIcon icon = st->standardIcon(f.FileType == cftBucket      ? QStyle::SP_DriveNetIcon
                                            : f.FileType == cftContainer ? QStyle::SP_DriveNetIcon
                                            : f.FileType == cftFolder    ? QStyle::SP_DirIcon
                                                                         : QStyle::SP_FileIcon);
        auto *item = new QListWidgetItem(icon, key, CloudFilesList);
        item->setData(kKeyRole, key);
    }
}

void TCloudDownloadDlg::LocalBack()
{
    // At "/" or on the drive list, Back shows the drives.
    if (FLocalPath.isEmpty() || FLocalPath == QLatin1String("/")) {
        ShowDriveList();
        return;
    }
    // cleanPath resolves the "..", so "/home/u/docs/" gives "/home/u/". A path it cannot shorten
    // falls back to the drive list.
    const QString up = withSlash(QDir::cleanPath(FLocalPath + QStringLiteral("..")));
    if (up != FLocalPath)
        OpenLocalPath(up);
    else
        ShowDriveList();
}

void TCloudDownloadDlg::LocalDoubleClicked()
{
    // Uses the first selected entry in list order. Drives open their root path and folders their
    // full path; files do nothing.
    const QList<TLocalFile> selected = GetSelectedLocalFiles();
    if (selected.isEmpty())
        return;
    const TLocalFile &f = selected.first();
    if (f.FileType == lftDrive)
        OpenLocalPath(f.Name);
    else if (f.FileType == lftDirectory)
        OpenLocalPath(f.Path + f.Name + QLatin1Char('/'));
}

void TCloudDownloadDlg::LocalPathEntered()
{
    const QString typed = LocalPathField->text();
    // Only an existing directory is opened; other text stays in the field and nothing changes.
    if (!typed.isEmpty() && QFileInfo(typed).isDir())
        OpenLocalPath(typed);
}

void TCloudDownloadDlg::CreateLocalFolder()
{
    // Needs a current folder, not the drive list, and a name.
    if (FLocalPath.isEmpty() || Edit1->text().isEmpty())
        return;
    // mkpath creates every missing level, so "a/b" makes both. On failure nothing changes;
    // otherwise the name is cleared and the new folder opened.
    const QString dir = withSlash(FLocalPath + Edit1->text());
    if (!QDir().mkpath(dir))
        return;
    Edit1->clear();
    OpenLocalPath(dir);
}

void TCloudDownloadDlg::CloudHome()
{
    if (!FPopulator)
        return;
    FPopulator->LoadRootFiles(FCloudFiles);
    UpdateCloudFilesList();
}

void TCloudDownloadDlg::CloudBack()
{
    if (!FPopulator)
        return;
    QString path = FPopulator->GetPath();
    // At a container's top, Back returns to the root listing; at the root it does nothing.
    if (path.isEmpty()) {
        if (!FPopulator->GetContainer().isEmpty())
            CloudHome();
        return;
    }
    // The path is taken to end in one "/". "a/b/c/" becomes "a/b/c" and is cut after its last "/"
    // to "a/b/"; "a/" gives an empty path, the container's top.
    path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    OpenCloudPath(FPopulator->GetContainer(), slash < 0 ? QString() : path.left(slash + 1));
}

void TCloudDownloadDlg::CloudDoubleClicked()
{
    const QList<TCloudFile> selected = GetSelectedCloudFiles();
    if (selected.isEmpty() || !FPopulator)
        return;
    const TCloudFile &f = selected.first();
    // Buckets and containers open at their top, and folders at Path plus Name with no trailing
    // "/". Files do nothing.
    if (f.FileType == cftBucket || f.FileType == cftContainer)
        OpenCloudPath(f.Name, {});
    else if (f.FileType == cftFolder)
        OpenCloudPath(f.Container, f.Path + f.Name);
}

void TCloudDownloadDlg::CloudPathEntered()
{
    const QString text = CloudPathField->text();
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    // A leading "[" and a later "]" split the container from the path. "[photos]/2021/" gives
    // container "photos" and path "/2021/", leading "/" kept, which SetPath passes through
    // normalisedPath. Other text is a path with no container.
    if (text.startsWith(QLatin1Char('[')) && close > 0)
        OpenCloudPath(text.mid(1, close - 1), text.mid(close + 1));
    else
        OpenCloudPath({}, text);
}

void TCloudDownloadDlg::OpenCloudPath(const QString &container, const QString &path)
{
    if (!FPopulator)
        return;
    FPopulator->SetPath(container, path, FCloudFiles);
    UpdateCloudFilesList();
}

void TCloudDownloadDlg::RefreshCloudFiles()
{
    // Without a populator the cloud pane is emptied.
    if (FPopulator)
        FPopulator->GetCurrentFiles(FCloudFiles);
    else
        FCloudFiles.clear();
    UpdateCloudFilesList();
}

void TCloudDownloadDlg::RefreshLocalFiles()
{
    OpenLocalPath(FLocalPath);
}

QList<TLocalFile> TCloudDownloadDlg::GetSelectedLocalFiles() const
{
    QList<TLocalFile> out;
    for (int i = 0; i < LocalFilesList->count(); ++i) {
        const QListWidgetItem *item = LocalFilesList->item(i);
        // Entries are looked up by the key stored under kKeyRole. An item whose key is no longer
        // in the map is skipped.
        if (item->isSelected() && FLocalFiles.contains(item->data(kKeyRole).toString()))
            out.append(FLocalFiles.value(item->data(kKeyRole).toString()));
    }
    return out;
}

QList<TCloudFile> TCloudDownloadDlg::GetSelectedCloudFiles() const
{
    QList<TCloudFile> out;
    for (int i = 0; i < CloudFilesList->count(); ++i) {
        const QListWidgetItem *item = CloudFilesList->item(i);
        if (item->isSelected() && FCloudFiles.contains(item->data(kKeyRole).toString()))
            out.append(FCloudFiles.value(item->data(kKeyRole).toString()));
    }
    return out;
}

void TCloudDownloadDlg::updateCloudPopup()
{
    const bool populated = FPopulator != nullptr;
    const bool selected = !GetSelectedCloudFiles().isEmpty();
    RefreshCloudItem->setEnabled(populated);
    // Download needs text in the local path field as well as a selection. Create Container is
    // offered only at the top level, where neither container nor path is set.
    CloudDownloadItem->setEnabled(populated && selected && !LocalPathField->text().isEmpty());
    DeleteItem->setEnabled(populated && selected);
    CreateContainerItem->setEnabled(populated && FPopulator->GetContainer().isEmpty()
                                    && FPopulator->GetPath().isEmpty());
}

void TCloudDownloadDlg::DownloadSelectedFiles()
{
    // Downloads need a populator and a current local folder that exists. On the drive list
    // FLocalPath is empty, so nothing happens.
    if (!FPopulator || FLocalPath.isEmpty() || !QFileInfo(FLocalPath).isDir())
        return;
    const QList<TCloudFile> selected = GetSelectedCloudFiles();
    if (selected.isEmpty())
        return;
    const QString dest = withSlash(FLocalPath);
    // The batch object lives for the whole loop of DownloadFile calls.
    const TCloudPopulator::TDownloadBatch batch(FPopulator);
    int remembered = mrNone;
    for (const TCloudFile &f : selected) {
        // The place the download will write: a folder repeats its cloud path.
        const QString written = dest + (f.FileType == cftFolder ? f.Path : QString()) + f.Name;
        // A file conflicts with an existing file, and a folder or container with an existing
        // directory. For example, folder Path "docs/" and Name "img" downloaded into "/home/u/dl/"
        // checks "/home/u/dl/docs/img".
        const bool conflict = f.FileType == cftFile ? QFileInfo(written).isFile()
                                                    : QFileInfo(written).isDir();
        bool go = true;
        if (conflict) {
            // Yes to all and No to all are remembered for the rest of the selection; a plain Yes
            // or No answers one entry.
            if (remembered == mrYesToAll) {
                go = true;
            } else if (remembered == mrNoToAll) {
                go = false;
            } else {
                const QString question =
                    f.FileType == cftFile
                        ? tr("%1 already exists. Replace it?").arg(f.Name)
                        : tr("The folder '%1' already exists.\r\nAny file which already exists in it "
                             "will be replaced.\r\nDo you wish to continue?").arg(f.Name);
                remembered = PromptService::messageDlg(question, mtConfirmation,
                                                       {mbYes, mbNo, mbNoToAll, mbYesToAll}, this);
                go = remembered == mrYes || remembered == mrYesToAll;
            }
        }
        if (go)
            FPopulator->DownloadFile(f, dest);
    }
    // Refreshed once after the loop. Transfers that finish later refresh again through the delayed
    // timer.
    RefreshLocalFiles();
}

void TCloudDownloadDlg::UploadSelected()
{
    // Uploads need a container or bucket. At the top level the user is told, and nothing is sent.
    if (!FPopulator || FPopulator->GetContainer().isEmpty()) {
        PromptService::showMessage(tr("Select a destination container or bucket before uploading files."), this);
        return;
    }
    const QList<TLocalFile> selected = GetSelectedLocalFiles();
    for (const TLocalFile &f : selected)
        FPopulator->UploadFile(f, {});
    if (!selected.isEmpty())
        RefreshCloudFiles();
}

void TCloudDownloadDlg::DeleteSelected()
{
    const QList<TCloudFile> selected = GetSelectedCloudFiles();
    if (!FPopulator || selected.isEmpty())
        return;
    const QString question = selected.size() == 1
                                 ? tr("Are you sure you want to delete this file from the cloud?")
                                 : tr("Are you sure you want to delete these files from the cloud?");
    // Nothing is deleted unless Yes is chosen. Deletes then run one by one, and failures are only
    // logged by the populator.
    if (PromptService::messageDlg(question, mtConfirmation, {mbYes, mbNo}, this) != mrYes)
        return;
    for (const TCloudFile &f : selected)
        FPopulator->DeleteFile(f);
    RefreshCloudFiles();
}

void TCloudDownloadDlg::CreateContainerAsked()
{
    if (!FPopulator || !FPopulator->GetContainer().isEmpty() || !FPopulator->GetPath().isEmpty())
        return;
    // Only the prompt text depends on the cloud; the populator lower-cases the name.
    const bool azure = FPopulator->GetCloudType() == cctAzure;
    QString name;
    if (!PromptService::inputQuery(azure ? tr("Create Container") : tr("Create Bucket"),
                                   azure ? tr("Enter the container name") : tr("Enter the bucket name"),
                                   name, this)
        || name.isEmpty())
        return;
    // A failure shows one general message, and the details go to the log.
    if (FPopulator->CreateContainer(name))
        RefreshCloudFiles();
    else
        PromptService::showMessage(tr("Failed to create container."), this);
}

bool TCloudDownloadDlg::cloudAcceptsDrag(QObject *source) const
{
    // Only drags from the local list are accepted, and only with a populator and a current local
    // folder.
    if (source != LocalFilesList || !FPopulator || FLocalPath.isEmpty())
        return false;
    if (!FPopulator->GetContainer().isEmpty() || !FPopulator->GetPath().isEmpty())
        return true;
    // At the top level S3 has no bucket to upload into. Blob storage accepts plain files there,
    // but never folders or drives.
    if (FPopulator->GetCloudType() == cctAmazon)
        return false;
    const QList<TLocalFile> selected = GetSelectedLocalFiles();
    return !selected.isEmpty()
           && std::all_of(selected.cbegin(), selected.cend(),
                          [](const TLocalFile &f) { return f.FileType == lftFile; });
}

void TCloudDownloadDlg::InitTransferTable()
{
    // Always queued: the manager may be notifying under its listener lock, and
    // the job list is read under its own lock, never both at once.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QList<QStringList> rows;
            CloudTransferManager().ForEachJob([&rows](TCloudTransferJob *job) {
                rows.append({job->JobType() == tjtUPLOAD ? QStringLiteral("UPLOAD") : QStringLiteral("DOWNLOAD"),
                             job->ContainerName() + QLatin1Char('/') + job->FileName(), job->LocalFilePath()});
            });
            TransferGrid->clearContents();
            // Row 0 is the header row, and at least one row follows it even with no jobs.
            TransferGrid->setRowCount(std::max<qsizetype>(rows.size() + 1, 2));
            const QStringList heads = {tr("Type"), tr("Cloud File"), tr("Local File")};
            for (int c = 0; c < 3; ++c)
                TransferGrid->setItem(0, c, new QTableWidgetItem(heads[c]));
            for (int r = 0; r < rows.size(); ++r)
                for (int c = 0; c < 3; ++c)
                    TransferGrid->setItem(r + 1, c, new QTableWidgetItem(rows[r][c]));
            // The red label shows while any job is listed.
            Label1->setText(rows.isEmpty() ? QString() : tr("Transferring..."));
        },
        Qt::QueuedConnection);
}

void TCloudDownloadDlg::TransferJobUpdated(TCloudTransferJob *job)
{
    // Every job update rebuilds the table; only a finished job restarts the refresh timer.
    if (job->JobStatus() == tjsFINISHED) {
        // Restarted by every transfer that ends: one refresh a second after the last.
        QMetaObject::invokeMethod(m_delayedRefresh, qOverload<>(&QTimer::start), Qt::QueuedConnection);
    }
    InitTransferTable();
}

void TCloudDownloadDlg::LogHook(const QString &msg, TCloudLoggerType type)
{
    // Runs directly on the GUI thread and is queued from any other thread, so widgets are touched
    // only on the GUI thread.
    QMetaObject::invokeMethod(
        this,
        [this, msg, type] {
            // lastDownloadFolder follows the local path without its trailing "/", except for "/"
            // itself, so "/home/u/" becomes "/home/u".
            lastDownloadFolder = FLocalPath;
            if (lastDownloadFolder.size() > 1 && lastDownloadFolder.endsWith(QLatin1Char('/')))
                lastDownloadFolder.chop(1);
            // Errors follow the error check box; every other type follows the info check box.
            const bool shown = type == cltError ? EnableErrorLoggingCheck->isChecked()
                                                : EnableInfoLoggingCheck->isChecked();
            if (!shown)
                return;
            // Lines look like "[time][ERROR]: message", with the time in the locale's short
            // format.
            LogMemo->appendPlainText(QStringLiteral("[%1][%2]: %3")
                                         .arg(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat),
                                              type == cltError ? QStringLiteral("ERROR") : QStringLiteral("INFO"),
                                              msg));
        },
        QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

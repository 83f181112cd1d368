#include "shell/tbatchtiffdlg.h"

#include "common/widgets/elidedlabel.h"
#include "common/widgets/windowplacement.h"

#include "common/widgets/waitcursor.h"
#include "common/orlixu.h"
#include "common/widgets/modalscope.h"
#include "common/widgets/promptservice.h"
#include "datafile/ijovfilewindowfactory.h"
#include "datafile/tfilelist.h"
#include "datafile/tjovfile.h"
#include "viewer/tprogressform.h"

#include <QApplication>
#include <QCheckBox>
#include <QCollator>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Documents opened for the batch only: the batch reports their failures in
// its own box, so the document's error boxes stay silent.
class QuietFactory final : public IJovFileWindowFactory
{
public:
    explicit QuietFactory(IJovFileWindowFactory &real) : m_real(real) {}
    IJovFileWindow *NewViewer(TJovFile &, std::int32_t) override { return nullptr; }
    IJovFileWindow *NewScope(TJovFile &, std::int32_t) override { return nullptr; }
    IJovFileWindow *NewVideoWnd(TJovFile &, std::int32_t) override { return nullptr; }
    bool AppTerminates() const override { return m_real.AppTerminates(); }
    void ShowErrorBox(const QString &) override {}

private:
    IJovFileWindowFactory &m_real;
};

QString WithTIFExtension(const QString &name)
{
    const QFileInfo info(name);
    const QString base =
        info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
    const QString folder = info.path();
    return folder == QLatin1String(".") && !name.startsWith(QLatin1String("./"))
               ? base + QStringLiteral(".TIF")
               : QDir(folder).filePath(base + QStringLiteral(".TIF"));
}

} // namespace

TBatchTIFFDlg::TBatchTIFFDlg(TFileList &openFiles, IJovFileWindowFactory &factory, QWidget *parent)
    : QDialog(parent), m_openFiles(openFiles), m_factory(factory)
{
    setWindowTitle(tr("Export Data Files As TIFF Files"));
    m_treeModel = new QFileSystemModel(this);
    m_treeModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_treeModel->setRootPath(QDir::rootPath());
    m_listModel = new QFileSystemModel(this);
    m_listModel->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);

    ShellTreeView1 = new QTreeView(this);
    ShellTreeView1->setModel(m_treeModel);
    for (int c = 1; c < m_treeModel->columnCount(); ++c)
        ShellTreeView1->hideColumn(c);
    ShellTreeView1->setHeaderHidden(true);
    ShellListView1 = new QTreeView(this);
    ShellListView1->setModel(m_listModel);
    ShellListView1->setRootIsDecorated(false);
    ShellListView1->setItemsExpandable(false);
    ShellListView1->setSortingEnabled(true);
    ShellListView1->sortByColumn(0, Qt::AscendingOrder);
    ShellListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(ShellTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TBatchTIFFDlg::TreeFolderChanged);

    auto *split = new QSplitter(this);
    split->addWidget(ShellTreeView1);
    split->addWidget(ShellListView1);
    split->setStretchFactor(1, 2);
    m_split = split;
    connect(m_listModel, &QFileSystemModel::directoryLoaded, this, &TBatchTIFFDlg::FitListColumns);

    auto *channels = new QHBoxLayout;
    channels->addWidget(new QLabel(tr("Export imaging channels"), this));
    for (std::size_t c = 0; c < ChannelBoxes.size(); ++c) {
        ChannelBoxes[c] = new QCheckBox(tr("Ch %1").arg(c + 1), this);
        ChannelBoxes[c]->setChecked(true);
        channels->addWidget(ChannelBoxes[c]);
    }
    channels->addStretch(1);

    HintLabel = new QLabel(
        tr("Select files to export (use Shift or Ctrl key to select more than one file)"), this);
    ExportingLabel = new QLabel(tr("Exporting"), this);
    ExportingName = new ElidedLabel(this);
    ToLabel = new QLabel(tr("To"), this);
    ToName = new ElidedLabel(this);
    // File names, shown as they are.
    auto *lines = new QGridLayout;
    lines->addWidget(HintLabel, 0, 0, 1, 2);
    lines->addWidget(ExportingLabel, 1, 0);
    lines->addWidget(ExportingName, 1, 1);
    lines->addWidget(ToLabel, 2, 0);
    lines->addWidget(ToName, 2, 1);
    lines->setColumnStretch(1, 1);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ExportBtn = new QPushButton(tr("Export to TIFF"), this);
    AbortBtn = new QPushButton(tr("Abort"), this);
    CloseBtn = new QPushButton(tr("&Close"), this);
    connect(ExportBtn, &QPushButton::clicked, this, &TBatchTIFFDlg::ExportClick);
    connect(AbortBtn, &QPushButton::clicked, this, &TBatchTIFFDlg::AbortClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ProgressBar1, 1);
    buttons->addWidget(ExportBtn);
    buttons->addWidget(AbortBtn);
    buttons->addWidget(CloseBtn);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(channels);
    layout->addLayout(lines);
    layout->addLayout(buttons);
    SetSaving(false);
    KeepInPlacementArea(this, QSize(760, 480));
}

void TBatchTIFFDlg::SetFolder(const QString &folder)
{
    const QModelIndex index = m_treeModel->index(folder);
    if (index.isValid()) {
        ShellTreeView1->setCurrentIndex(index);
        ShellTreeView1->scrollTo(index);
    }
    ShellListView1->setRootIndex(m_listModel->setRootPath(folder));
}

QString TBatchTIFFDlg::Folder() const
{
    return m_listModel->rootPath();
}

void TBatchTIFFDlg::TreeFolderChanged()
{
    const QString folder = m_treeModel->filePath(ShellTreeView1->currentIndex());
    if (!folder.isEmpty() && folder != m_listModel->rootPath())
        ShellListView1->setRootIndex(m_listModel->setRootPath(folder));
}

void TBatchTIFFDlg::FitListColumns()
{
    // A folder's names, sizes, types and dates are shown whole once it has
    // been read (as the file manager shows them); the list takes from the
    // folder tree the room its columns need, as far as the tree keeps a quarter.
    const QAbstractItemView *list = ShellListView1;
    int needed =
        2 * ShellListView1->frameWidth() + ShellListView1->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < m_listModel->columnCount(); ++c) {
        ShellListView1->resizeColumnToContents(c);
        needed +=
            std::max(list->sizeHintForColumn(c), ShellListView1->header()->sectionSizeHint(c));
    }
    const QList<int> sizes = m_split->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    const int wanted = std::min(needed, total - total / 4);
    if (total > 0 && wanted > sizes.value(1))
        m_split->setSizes({total - wanted, wanted});
}

void TBatchTIFFDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FitListColumns();
    // The folder is read anew at every showing.
    const QString root = m_listModel->rootPath();
    m_listModel->setRootPath(QString());
    ShellListView1->setRootIndex(m_listModel->setRootPath(root));
}

void TBatchTIFFDlg::done(int result)
{
    if (bSaving)
        AbortClick();
    else
        QDialog::done(result);
}

void TBatchTIFFDlg::SetSaving(bool value)
{
    bSaving = value;
    HintLabel->setVisible(!value);
    for (QLabel *l : {ExportingLabel, static_cast<QLabel *>(ExportingName), ToLabel,
                      static_cast<QLabel *>(ToName)})
        l->setVisible(value);
    AbortBtn->setEnabled(value);
    if (value) {
        ExportingName->clear();
        ToName->clear();
    } else {
        ProgressBar1->setValue(0);
    }
}

void TBatchTIFFDlg::ExportClick()
{
    const QModelIndex root = ShellListView1->rootIndex();
    QItemSelectionModel *selection = ShellListView1->selectionModel();
    std::vector<QModelIndex> items;
    const int rows = m_listModel->rowCount(root);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex index = m_listModel->index(r, 0, root);
        if (selection->isRowSelected(r, root))
            items.push_back(index);
    }
    // The list's own order, as it sorts by name: folders first, then names
    // compared naturally without regard to case.
    QCollator natural;
    natural.setNumericMode(true);
    natural.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(items.begin(), items.end(), [&](const QModelIndex &a, const QModelIndex &b) {
        const bool da = m_listModel->isDir(a), db = m_listModel->isDir(b);
        if (da != db)
            return da;
        return natural.compare(m_listModel->fileName(a), m_listModel->fileName(b)) < 0;
    });
    if (items.empty())
        return;
    SetSaving(true);
    bAbort = false;
    auto hourglass = std::make_unique<WaitCursor>();
    const ModalScope scope(this);
    const int total = int(items.size());
    int k = 1;
    for (const QModelIndex &index : items) {
        QString name = m_listModel->fileName(index);
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".QYF");
        ExportingName->setText(name);
        ToName->setText(WithTIFExtension(m_listModel->fileName(index)));
        ProgressBar1->setValue(int(std::lround(100.0 * k / total)));
        ExportingName->repaint();
        ToName->repaint();
        if (!ConvertFile(m_listModel->filePath(index))) {
            hourglass.reset();
            PromptService::messageDlg(
                QStringLiteral("Error converting %1 to TIFF file.").arg(ExportingName->text()),
                mtError, {mbOK}, this);
            hourglass = std::make_unique<WaitCursor>();
        }
        scope.pump();
        ++k;
        if (bAbort)
            break;
    }
    SetSaving(false);
    const QString folder = m_listModel->rootPath();
    m_listModel->setRootPath(QString());
    ShellListView1->setRootIndex(m_listModel->setRootPath(folder));
}

bool TBatchTIFFDlg::ConvertFile(const QString &path)
{
    // Declared first: a document made here goes before the factory it was made with.
    QuietFactory quiet(m_factory);
    try {
        TJovFilePtr own;
        TJovFile *document = nullptr;
        const int listed = m_openFiles.IndexOf(path);
        if (listed >= 0 && m_openFiles.JovFiles(listed) &&
            !m_openFiles.JovFiles(listed)->IsWorkspace()) {
            document = m_openFiles.JovFiles(listed);
        } else {
            if (!QFileInfo(path).isFile())
                return false;
            own = MakeJovFilePtr(TJovFile::CreateSimple(path, quiet));
            if (!own->OpenedOK())
                return false;
            document = own.get();
        }
        TScanningChsEnabled chs{};
        for (std::size_t c = 0; c < chs.size(); ++c)
            chs[c] = document->GetScanningChsEnabled(int(c)) && ChannelBoxes[c]->isChecked();
        const std::int32_t last = document->FrameCount() - 1;
        std::int32_t framesPerFile = 0;
        const int n = document->FindNumberOfTIFFfiles(true, chs, 0, last, framesPerFile);
        if (n > 1) {
            ToName->setText(QString::number(n) + QStringLiteral(" TIF files"));
            if (Orlixu::VerboseTIFF())
                PromptService::messageDlg(QFileInfo(document->Filename()).fileName() +
                                              QStringLiteral(" will be converted into ") +
                                              QString::number(n) + QStringLiteral(" TIFF files."),
                                          mtInformation, {mbOK}, this);
        }
        if (n > 0) {
            // The progress window around this file only; its Cancel ends the batch too.
            TProgressRun run(document, this);
            if (!run)
                return false;
            IProgress &progress = run.Start(std::max(1, framesPerFile));
            document->MakeTIFF(WithTIFExtension(path), true, chs, 0, last);
            if (progress.Cancelled())
                bAbort = true;
        }
        return true;
    } catch (...) {
        return false;
    }
}

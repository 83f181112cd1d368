#include "shell/tfolderviewwatch.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QStyle>
#include <QTreeView>

#include <utility>

namespace {

// Icons by kind only: no look-up of each file's type whenever a folder is read.
class KindIcons : public QAbstractFileIconProvider
{
public:
    QIcon icon(IconType type) const override
    {
        switch (type) {
        case Drive:
            return standard(QStyle::SP_DriveHDIcon);
        case Folder:
            return standard(QStyle::SP_DirIcon);
        default:
            return standard(QStyle::SP_FileIcon);
        }
    }
    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return icon(Drive);
        return icon(info.isDir() ? Folder : File);
    }

private:
    static QIcon standard(QStyle::StandardPixmap which)
    {
        return QApplication::style() ? QApplication::style()->standardIcon(which) : QIcon();
    }
};

} // namespace

TFolderViewWatch::TFolderViewWatch(QTreeView *tree, QFileSystemModel *treeModel, QTreeView *list,
                                   QFileSystemModel *listModel, QObject *parent)
    : QObject(parent), m_tree(tree), m_treeModel(treeModel), m_listModel(listModel),
      m_icons(std::make_unique<KindIcons>())
{
    setObjectName(QStringLiteral("FolderViewWatch"));
    for (QFileSystemModel *model : {treeModel, listModel}) {
        model->setOption(QFileSystemModel::DontWatchForChanges);
        model->setIconProvider(m_icons.get());
    }
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(kCoalesceMs);
    connect(&m_coalesce, &QTimer::timeout, this, &TFolderViewWatch::readChangedFolders);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this,
            &TFolderViewWatch::folderChanged);
    connect(tree, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        m_expanded.insert(m_treeModel->filePath(index));
        syncWatches();
    });
    connect(tree, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        m_expanded.remove(m_treeModel->filePath(index));
        syncWatches();
    });
    connect(listModel, &QFileSystemModel::rootPathChanged, this, &TFolderViewWatch::syncWatches);
    Q_UNUSED(list);
    syncWatches();
}

TFolderViewWatch::~TFolderViewWatch()
{
    // A model that outlives this object must not keep a provider that is gone.
    for (QFileSystemModel *model : {m_treeModel.data(), m_listModel.data()})
        if (model && model->iconProvider() == m_icons.get())
            model->setIconProvider(nullptr);
}

QStringList TFolderViewWatch::watchedFolders() const
{
    QStringList folders = m_watcher.directories();
    folders.sort();
    return folders;
}

bool TFolderViewWatch::shownInTree(const QModelIndex &index) const
{
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        if (!m_tree->isExpanded(p))
            return false;
    return index.isValid() && m_tree->isExpanded(index);
}

void TFolderViewWatch::syncWatches()
{
    if (m_reading)
        return;
    QSet<QString> wanted;
    for (const QString &path : std::as_const(m_expanded))
        if (!path.isEmpty() && shownInTree(m_treeModel->index(path)))
            wanted.insert(path);
    const QString listed = m_listModel->rootPath();
    if (!listed.isEmpty() && listed != QLatin1String("."))
        wanted.insert(listed);
    const QStringList watched = m_watcher.directories();
    QStringList gone;
    for (const QString &path : watched)
        if (!wanted.contains(path))
            gone << path;
    if (!gone.isEmpty())
        m_watcher.removePaths(gone);
    QStringList added;
    for (const QString &path : std::as_const(wanted))
        if (!watched.contains(path))
            added << path;
    if (!added.isEmpty())
        m_watcher.addPaths(added);
}

void TFolderViewWatch::folderChanged(const QString &path)
{
    m_changed.insert(path);
    // The first change of a burst starts the interval; later ones join it.
    if (!m_coalesce.isActive())
        m_coalesce.start();
}

void TFolderViewWatch::readChangedFolders()
{
    const QSet<QString> changed = std::exchange(m_changed, {});
    m_reading = true;
    for (const QString &path : changed) {
        if (path == m_listModel->rootPath()) {
            // Leaving the folder and coming back makes the model read it again;
            // the list keeps its root index, selection and scroll position.
            m_listModel->setRootPath(QString());
            m_listModel->setRootPath(path);
        }
        if (m_expanded.contains(path)) {
            // The same for a folder of the tree, whose model shows every drive.
            m_treeModel->setRootPath(path);
            m_treeModel->setRootPath(QString());
            m_treeModel->fetchMore(m_treeModel->index(path));
        }
    }
    m_reading = false;
    // A folder that went away is no longer watched; one that came back is again.
    syncWatches();
}

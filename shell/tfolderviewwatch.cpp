#include "shell/tfolderviewwatch.h"

#include <QApplication>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <utility>

namespace {

// Icons and type names by kind and suffix only, icons made once: whenever a
// folder is read again, no file's type is looked up in the MIME database and no
// new icon is decoded.
class KindIcons : public QAbstractFileIconProvider
{
public:
    KindIcons()
    {
        if (QStyle *style = QApplication::style()) {
            m_drive = style->standardIcon(QStyle::SP_DriveHDIcon);
            m_folder = style->standardIcon(QStyle::SP_DirIcon);
            m_file = style->standardIcon(QStyle::SP_FileIcon);
        }
    }
    QIcon icon(IconType type) const override
    {
        switch (type) {
        case Drive:
            return m_drive;
        case Folder:
            return m_folder;
        default:
            return m_file;
        }
    }
    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return m_drive;
        return info.isDir() ? m_folder : m_file;
    }
    QString type(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return QStringLiteral("Drive");
        if (info.isDir())
            return QStringLiteral("Folder");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("File")
                                : QStringLiteral("%1 File").arg(suffix.toUpper());
    }

private:
    QIcon m_drive;
    QIcon m_folder;
    QIcon m_file;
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
    QStringList folders;
    for (const auto &[path, watcher] : m_watchers)
        if (!watcher->directories().isEmpty())
            folders << path;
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
    for (auto it = m_watchers.begin(); it != m_watchers.end();)
        it = wanted.contains(it->first) ? std::next(it) : m_watchers.erase(it);
    for (const QString &path : std::as_const(wanted)) {
        std::unique_ptr<QFileSystemWatcher> &watcher = m_watchers[path];
        if (watcher && !watcher->directories().isEmpty())
            continue;
        // A folder that went away is watched again once it is back.
        watcher = std::make_unique<QFileSystemWatcher>();
        connect(watcher.get(), &QFileSystemWatcher::directoryChanged, this,
                &TFolderViewWatch::folderChanged);
        watcher->addPath(path);
    }
}

void TFolderViewWatch::folderChanged(const QString &path)
{
    // The first change of a burst starts the interval. Until it ends the
    // folder is not watched at all, so that the kernel queues no event of the
    // storm for us and none is read: whatever else changes in it is read with
    // the rest, and a storm of changes costs little more than one. The watch
    // goes after this signal has been delivered.
    m_changed.insert(path);
    QMetaObject::invokeMethod(
        this,
        [this, path] {
            if (const auto it = m_watchers.find(path); it != m_watchers.end() && m_changed.contains(path))
                it->second->removePath(path);
        },
        Qt::QueuedConnection);
    if (!m_coalesce.isActive()) {
        const bool storm = m_sinceRead.isValid() && m_sinceRead.elapsed() < m_interval;
        m_interval = storm ? std::min(2 * m_interval, kMaxCoalesceMs) : kCoalesceMs;
        m_coalesce.start(m_interval);
    }
}

void TFolderViewWatch::readChangedFolders()
{
    const QSet<QString> changed = std::exchange(m_changed, {});
    // Watched again before they are read, so that no later change goes unseen.
    syncWatches();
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
    syncWatches();
    m_sinceRead.restart();
}

#pragma once
// TFolderViewWatch: keeps the file manager's folder view current at little
// cost. Only the folders the view shows are watched (the folder tree's expanded
// folders and the folder whose contents the list shows); a burst of changes is
// taken together, at most once a second, and only the folders that changed
// are read again. The two file-system models do no watching of their own.

#include <QAbstractFileIconProvider>
#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QElapsedTimer>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <map>
#include <memory>

class QFileSystemModel;
class QModelIndex;
class QTreeView;

class TFolderViewWatch : public QObject
{
    Q_OBJECT
public:
    // Changes within this many milliseconds are taken together. While a
    // folder keeps changing (a change comes within an interval of the last
    // read) the interval doubles up to kMaxCoalesceMs; a quiet interval brings
    // it back.
    static constexpr int kCoalesceMs = 1000;
    static constexpr int kMaxCoalesceMs = 4000;

    TFolderViewWatch(QTreeView *tree, QFileSystemModel *treeModel, QTreeView *list,
                     QFileSystemModel *listModel, QObject *parent);
    ~TFolderViewWatch() override;

    // The folders watched now, sorted.
    QStringList watchedFolders() const;

private:
    void syncWatches();
    void folderChanged(const QString &path);
    void readChangedFolders();
    bool shownInTree(const QModelIndex &index) const;

    QTreeView *m_tree;
    QPointer<QFileSystemModel> m_treeModel;
    QPointer<QFileSystemModel> m_listModel;
    std::unique_ptr<QAbstractFileIconProvider> m_icons;
    // One watcher a folder, so that a folder waiting to be read goes unwatched alone.
    std::map<QString, std::unique_ptr<QFileSystemWatcher>> m_watchers;
    QTimer m_coalesce;
    int m_interval = kCoalesceMs;
    QElapsedTimer m_sinceRead; // since the last read of changed folders
    QSet<QString> m_expanded; // folders expanded in the tree (their parents may not be)
    QSet<QString> m_changed;
    bool m_reading = false; // folders being read again: the watches are set afterwards
};

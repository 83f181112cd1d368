#pragma once
// TSearchIndexer: keeps the desktop-search index in step with the data files
// on disk. A walk goes through the data folders and the folders data files
// were opened from, recursively ("*.qyf" in any letter case; no links to
// folders, no other file systems, no hidden folders), in small slices on the
// calling thread so that it never overlaps the program's own opens. Files
// whose size and modification time are unchanged are not read again; vanished
// files lose their row; unreadable ones keep a row with path and extension
// only, stale, so that the next walk reads them again; a file that changed
// while it was read stays stale. A data file that the program has open (and so
// holds exclusively) is read through the open document's storage.

#include "platform/search/searchindex.h"
#include "platform/storage/storage.h"

#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

class QTimer;

class TSearchIndexer : public QObject
{
    Q_OBJECT
public:
    explicit TSearchIndexer(QObject *parent = nullptr);
    ~TSearchIndexer() override;

    // The index file in the user's data folder ($XDG_DATA_HOME/orlix); an
    // index left in the folder of earlier versions moves there first.
    static QString DefaultIndexFile();
    // The index's property columns: the canonical names, in table order.
    static QStringList Columns();
    // The name the result list shows beside the path.
    static QString CreatedOnName() { return QStringLiteral("Tavrin.Orlix.CreatedOn"); }

    bool Open(const QString &indexFile, QString &error);
    orlix::search::SearchIndex &Index() { return *m_index; }
    QString IndexFile() const { return m_index->fileName(); }

    // The storage of the open document of a canonical path, or null when no document has
    // it open; an empty function (the default) looks nothing up.
    using OpenStorageLookup = std::function<std::shared_ptr<IStorage>(const QString &path)>;
    void SetOpenStorageLookup(OpenStorageLookup lookup) { m_openStorage = std::move(lookup); }

    // The folders a walk starts from; AddFolder adds one for the rest of the run.
    void SetFolders(const QStringList &folders) { m_folders = folders; }
    void AddFolder(const QString &folder);
    QStringList Folders() const { return m_folders; }

    // Starts a walk unless one runs; slices run from the event loop.
    void StartWalk();
    bool IsWalking() const { return m_walking; }
    // Does at most maxItems folders or files of the running walk; true when
    // the walk has ended. Used by the slices and by tests.
    bool Step(int maxItems);
    // Runs the whole walk now.
    void WalkNow();

    // Reads one data file into its row (path: canonical).
    bool IndexFile(const QString &path, QString &error);
    // Marks the rows of paths stale in one transaction, reading nothing; an
    // empty list leaves the index untouched.
    bool MarkStale(const QStringList &paths, QString &error);
    // Reads every stale row's file again.
    bool RefreshStale(QString &error);

signals:
    void walkStarted();
    void walkFinished();

private:
    void beginWalk();
    void finishWalk();
    struct PendingFile
    {
        QString path;
        qint64 size;
        qint64 mtimeNs;
    };
    void listFolder(const QString &folder, qint64 fileSystem);
    void examineFile(const PendingFile &file);
    bool indexFile(const QString &path, qint64 size, qint64 mtimeNs, QString &error);
    void slice();

    std::unique_ptr<orlix::search::SearchIndex> m_index;
    OpenStorageLookup m_openStorage;
    QStringList m_folders;
    QTimer *m_timer = nullptr;
    bool m_walking = false;
    struct PendingFolder
    {
        QString path;
        qint64 fileSystem;
    };
    QList<PendingFolder> m_pendingFolders;
    QList<PendingFile> m_pendingFiles;
    QSet<QString> m_seen;
    QSet<QString> m_seenFolders;
    QHash<QString, orlix::search::SearchEntry> m_known;
};

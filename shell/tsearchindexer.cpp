#include "shell/tsearchindexer.h"

#include "platform/search/filesystemid.h"
#include "propertyhandler/qyfipropnames.h"
#include "propertyhandler/qyfpropertyreader.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

using orlix::search::SearchRow;

namespace {

// How long one slice of a walk may hold the event loop.
constexpr int kSliceMs = 15;

int columnOf(const GUID &fmtid)
{
    // Keyed by the format id's first 32 bits, which differ across the table;
    // the whole id is still compared, and a miss falls back to a full scan.
    static const QHash<quint32, int> byFirstWord = [] {
        QHash<quint32, int> h;
        for (std::size_t i = 0; i < QYFIPropCount; ++i)
            h.insert(QYFIPropFMTIDs[i].Data1, int(i));
        return h;
    }();
    const int i = byFirstWord.value(fmtid.Data1, -1);
    if (i >= 0 && QYFIPropFMTIDs[std::size_t(i)] == fmtid)
        return i;
    for (std::size_t k = 0; k < QYFIPropCount; ++k)
        if (QYFIPropFMTIDs[k] == fmtid)
            return int(k);
    return -1;
}

// Texts, numbers and Booleans; other types have no column value.
QVariant searchValue(const orlix::PropVariant &v)
{
    switch (v.vt) {
    case orlix::VT_I2:
    case orlix::VT_I4:
    case orlix::VT_UI4:
    case orlix::VT_I8:
        return QVariant::fromValue<qint64>(v.intVal);
    case orlix::VT_BOOL:
        return QVariant::fromValue<qint64>(v.intVal != 0 ? 1 : 0);
    case orlix::VT_R8:
        return v.dblVal;
    case orlix::VT_LPSTR:
    case orlix::VT_LPWSTR:
        return QString::fromStdU16String(v.strVal);
    default:
        return {};
    }
}

bool isDataFile(const QString &name)
{
    return name.endsWith(QLatin1String(".qyf"), Qt::CaseInsensitive);
}

} // namespace

TSearchIndexer::TSearchIndexer(QObject *parent)
    : QObject(parent), m_index(std::make_unique<orlix::search::SearchIndex>(Columns())),
      m_timer(new QTimer(this))
{
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &TSearchIndexer::slice);
}

TSearchIndexer::~TSearchIndexer()
{
    if (m_walking)
        m_index->rollback();
}

QString TSearchIndexer::DefaultIndexFile()
{
    // The user's one data folder of the program, beside the blog drafts and
    // the class registry.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString folder = data + QLatin1String("/orlix");
    QDir().mkpath(folder);
    const QString file = folder + QLatin1String("/searchindex.db");
    // Earlier versions kept the index in a folder of its own: it moves once,
    // with its write-ahead log; the shared-memory file is made again.
    const QString oldFolder = data + QLatin1String("/Orlix");
    const QString oldFile = oldFolder + QLatin1String("/searchindex.db");
    if (!QFileInfo::exists(file) && QFileInfo(oldFile).isFile() && QFile::rename(oldFile, file)) {
        QFile::rename(oldFile + QLatin1String("-wal"), file + QLatin1String("-wal"));
        QFile::remove(oldFile + QLatin1String("-shm"));
        QDir().rmdir(oldFolder);
    }
    return file;
}

QStringList TSearchIndexer::Columns()
{
    QStringList names;
    for (std::u16string_view n : QYFIPropNames)
        names << QString::fromUtf16(n.data(), qsizetype(n.size()));
    return names;
}

bool TSearchIndexer::Open(const QString &indexFile, QString &error)
{
    return m_index->open(indexFile, error);
}

void TSearchIndexer::AddFolder(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (!canonical.isEmpty() && !m_folders.contains(canonical))
        m_folders << canonical;
}

void TSearchIndexer::StartWalk()
{
    if (m_walking || !m_index->isOpen())
        return;
    beginWalk();
    m_timer->start();
}

void TSearchIndexer::WalkNow()
{
    if (!m_walking && m_index->isOpen())
        beginWalk();
    while (m_walking && !Step(1000)) {
    }
}

void TSearchIndexer::beginWalk()
{
    QString error;
    m_known = m_index->entries(error);
    m_seen.clear();
    m_seenFolders.clear();
    m_pendingFiles.clear();
    m_pendingFolders.clear();
    for (const QString &folder : m_folders) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty())
            m_pendingFolders.append({canonical, orlix::search::fileSystemId(canonical)});
    }
    m_walking = true;
    emit walkStarted();
}

void TSearchIndexer::slice()
{
    QElapsedTimer clock;
    clock.start();
    while (m_walking && clock.elapsed() < kSliceMs)
        if (Step(16))
            break;
    if (!m_walking)
        m_timer->stop();
}

bool TSearchIndexer::Step(int maxItems)
{
    if (!m_walking)
        return true;
    QString error;
    // One transaction per step: rows of a step reach the disk together.
    const bool inTransaction = m_index->begin(error);
    for (int done = 0; done < maxItems; ++done) {
        if (!m_pendingFiles.isEmpty()) {
            examineFile(m_pendingFiles.takeLast());
        } else if (!m_pendingFolders.isEmpty()) {
            const PendingFolder folder = m_pendingFolders.takeLast();
            listFolder(folder.path, folder.fileSystem);
        } else {
            finishWalk();
            break;
        }
    }
    if (inTransaction && !m_index->commit(error))
        m_index->rollback();
    if (!m_walking) {
        emit walkFinished();
        return true;
    }
    return false;
}

void TSearchIndexer::listFolder(const QString &folder, qint64 fileSystem)
{
    if (m_seenFolders.contains(folder))
        return;
    m_seenFolders.insert(folder);
    // Walked folders are canonical and links to folders are never followed,
    // so an entry's path is canonical unless the entry is a link itself.
    QDirIterator it(folder, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden |
                                QDir::System);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        const orlix::search::FileStat entry = orlix::search::statPath(path, false);
        if (entry.isDir) {
            if (!name.startsWith(u'.') && entry.device == fileSystem)
                m_pendingFolders.append({path, fileSystem});
        } else if (isDataFile(name)) {
            QString canonical = path;
            orlix::search::FileStat target = entry;
            if (entry.isLink) {
                canonical = QFileInfo(path).canonicalFilePath();
                target = orlix::search::statPath(canonical);
                if (canonical.isEmpty() || target.isDir)
                    continue;
            }
            if (!target.exists || m_seen.contains(canonical))
                continue;
            m_seen.insert(canonical);
            m_pendingFiles.append({canonical, target.size, target.mtimeNs});
        }
    }
}

void TSearchIndexer::examineFile(const PendingFile &file)
{
    const auto known = m_known.constFind(file.path);
    if (known != m_known.constEnd() && !known->stale && known->size == file.size &&
        known->mtime == file.mtimeNs)
        return;
    QString error;
    indexFile(file.path, file.size, file.mtimeNs, error);
}

void TSearchIndexer::finishWalk()
{
    QString error;
    for (auto it = m_known.constBegin(); it != m_known.constEnd(); ++it)
        if (!m_seen.contains(it.key()) && !QFileInfo::exists(it.key()))
            m_index->remove(it.key(), error);
    m_known.clear();
    m_seen.clear();
    m_seenFolders.clear();
    m_walking = false;
}

bool TSearchIndexer::IndexFile(const QString &path, QString &error)
{
    const orlix::search::FileStat before = orlix::search::statPath(path);
    if (!before.exists || before.isDir)
        return m_index->remove(path, error);
    return indexFile(path, before.size, before.mtimeNs, error);
}

bool TSearchIndexer::indexFile(const QString &path, qint64 size, qint64 mtimeNs, QString &error)
{
    SearchRow row;
    row.path = path;
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    row.extension = dot > slash ? path.mid(dot) : QString();
    row.size = size;
    row.mtime = mtimeNs;
    std::vector<QYFHeldProperty> held;
    // The program's own documents hold their files exclusively: an open one is read
    // through the document's storage, which sees what the document has written.
    const std::shared_ptr<IStorage> open = m_openStorage ? m_openStorage(path) : nullptr;
    const HRESULT hr = open ? readQYFHeldProperties(open, QYFIPropCount, held)
                            : readQYFHeldProperties(path.toStdU16String(), QYFIPropCount, held);
    if (SUCCEEDED(hr)) {
        row.values.resize(QYFIPropCount);
        for (const QYFHeldProperty &h : held)
            if (const int c = columnOf(h.fmtid); c >= 0)
                row.values[c] = searchValue(h.value);
    }
    // Unread (held by another program, unreadable now) or changed while it was read: what
    // the row holds is not the file's, and the next walk reads it again.
    const orlix::search::FileStat after = orlix::search::statPath(path);
    row.stale = FAILED(hr) || after.size != size || after.mtimeNs != mtimeNs;
    return m_index->put(row, error);
}

bool TSearchIndexer::MarkStale(const QStringList &paths, QString &error)
{
    if (paths.isEmpty())
        return true;
    QStringList canonical;
    for (const QString &p : paths) {
        const QString c = QFileInfo(p).canonicalFilePath();
        canonical << (c.isEmpty() ? QFileInfo(p).absoluteFilePath() : c);
    }
    return m_index->markStale(canonical, error);
}

bool TSearchIndexer::RefreshStale(QString &error)
{
    const QStringList stale = m_index->stalePaths(error);
    if (!error.isEmpty())
        return false;
    bool ok = m_index->begin(error);
    for (const QString &path : stale)
        ok = IndexFile(path, error) && ok;
    if (!m_index->commit(error)) {
        m_index->rollback();
        return false;
    }
    return ok;
}

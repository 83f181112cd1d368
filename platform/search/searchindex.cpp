#include "platform/search/searchindex.h"

#include "platform/search/sqlitehandle_p.h"

#include <QFile>

#include <sqlite3.h>

namespace orlix::search {

using detail::Statement;

namespace {

const char *const kFixedColumns[] = {"path", "extension", "size", "mtime", "stale"};
constexpr int kFixedCount = 5;

bool prepare(sqlite3 *db, const QString &sql, Statement &st, QString &error)
{
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &st.stmt, nullptr) != SQLITE_OK) {
        error = detail::lastError(db);
        return false;
    }
    return true;
}

} // namespace

SearchIndex::SearchIndex(QStringList columns) : m_columns(std::move(columns)) {}

SearchIndex::~SearchIndex() { close(); }

void SearchIndex::close()
{
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool SearchIndex::exec(const char *sql, QString &error)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        error = message ? QString::fromUtf8(message) : detail::lastError(m_db);
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool SearchIndex::layoutMatches()
{
    Statement st;
    QString error;
    if (!prepare(m_db, QStringLiteral("PRAGMA user_version"), st, error) ||
        sqlite3_step(st.stmt) != SQLITE_ROW || sqlite3_column_int(st.stmt, 0) != kSchemaVersion)
        return false;
    Statement info;
    if (!prepare(m_db, QStringLiteral("PRAGMA table_info(items)"), info, error))
        return false;
    QStringList names;
    while (sqlite3_step(info.stmt) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info.stmt, 1)));
    QStringList wanted;
    for (const char *c : kFixedColumns)
        wanted << QLatin1String(c);
    wanted += m_columns;
    if (names != wanted)
        return false;
    Statement check;
    return prepare(m_db, QStringLiteral("PRAGMA quick_check"), check, error) &&
           sqlite3_step(check.stmt) == SQLITE_ROW &&
           qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(check.stmt, 0)), "ok") == 0;
}

bool SearchIndex::create(QString &error)
{
    QString sql = QStringLiteral("CREATE TABLE items (path TEXT PRIMARY KEY NOT NULL, "
                                 "extension TEXT, size INTEGER, mtime INTEGER, "
                                 "stale INTEGER NOT NULL DEFAULT 0");
    // No declared type: each value keeps the type the data file gives it.
    for (const QString &c : m_columns)
        sql += QLatin1String(", ") + quoteIdentifier(c);
    sql += QLatin1String(") WITHOUT ROWID; PRAGMA user_version = ") +
           QString::number(kSchemaVersion) + u';';
    return exec(sql.toUtf8().constData(), error);
}

bool SearchIndex::open(const QString &file, QString &error)
{
    close();
    m_file = file;
    m_rebuilt = false;
    const QByteArray name = QFile::encodeName(file);
    // synchronous=NORMAL: a power cut may lose the last rows written, never
    // the file's consistency, and the next walk writes them again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (sqlite3_open_v2(name.constData(), &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(m_db, 2000);
            sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
            QString ignored;
            int objects = -1;
            {
                Statement count;
                if (prepare(m_db, QStringLiteral("SELECT count(*) FROM sqlite_master"), count,
                            ignored) &&
                    sqlite3_step(count.stmt) == SQLITE_ROW)
                    objects = sqlite3_column_int(count.stmt, 0);
            }
            if (objects == 0) {
                if (exec("PRAGMA journal_mode=WAL", error) && exec("PRAGMA synchronous=NORMAL", error) &&
                    create(error))
                    return true;
            } else if (layoutMatches() && exec("PRAGMA journal_mode=WAL", ignored) &&
                       exec("PRAGMA synchronous=NORMAL", ignored)) {
                return true;
            }
        }
        // Damaged, foreign or of another layout: start again from nothing.
        close();
        if (attempt == 0) {
            for (const char *suffix : {"", "-wal", "-shm", "-journal"})
                QFile::remove(file + QLatin1String(suffix));
            m_rebuilt = true;
        }
    }
    if (error.isEmpty())
        error = QStringLiteral("The search index %1 could not be created.").arg(file);
    return false;
}

bool SearchIndex::begin(QString &error) { return exec("BEGIN IMMEDIATE", error); }
bool SearchIndex::commit(QString &error) { return exec("COMMIT", error); }
void SearchIndex::rollback()
{
    QString ignored;
    exec("ROLLBACK", ignored);
}

bool SearchIndex::put(const SearchRow &row, QString &error)
{
    if (!m_db) {
        error = QStringLiteral("The search index is not open.");
        return false;
    }
    if (!m_insert) {
        QString sql = QStringLiteral("INSERT OR REPLACE INTO items VALUES (?");
        for (int i = 1; i < kFixedCount + m_columns.size(); ++i)
            sql += QLatin1String(", ?");
        sql += u')';
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                               &m_insert, nullptr) != SQLITE_OK) {
            error = detail::lastError(m_db);
            return false;
        }
    }
    sqlite3_stmt *st = m_insert;
    sqlite3_reset(st);
    // Unbound parameters are NULL: only the values a row holds are bound.
    sqlite3_clear_bindings(st);
    detail::bindValue(st, 1, row.path);
    detail::bindValue(st, 2, row.extension);
    sqlite3_bind_int64(st, 3, row.size);
    sqlite3_bind_int64(st, 4, row.mtime);
    sqlite3_bind_int(st, 5, row.stale ? 1 : 0);
    for (int c = 0; c < m_columns.size() && c < row.values.size(); ++c)
        if (row.values[c].isValid())
            detail::bindValue(st, kFixedCount + 1 + c, row.values[c]);
    const bool ok = sqlite3_step(st) == SQLITE_DONE;
    if (!ok)
        error = detail::lastError(m_db);
    sqlite3_reset(st);
    return ok;
}

bool SearchIndex::remove(const QString &path, QString &error)
{
    if (!m_db) {
        error = QStringLiteral("The search index is not open.");
        return false;
    }
    Statement st;
    if (!prepare(m_db, QStringLiteral("DELETE FROM items WHERE path = ?"), st, error))
        return false;
    detail::bindValue(st.stmt, 1, path);
    if (sqlite3_step(st.stmt) != SQLITE_DONE) {
        error = detail::lastError(m_db);
        return false;
    }
    return true;
}

bool SearchIndex::markStale(const QStringList &paths, QString &error)
{
    if (paths.isEmpty())
        return true;
    if (!m_db) {
        error = QStringLiteral("The search index is not open.");
        return false;
    }
    if (!begin(error))
        return false;
    Statement st;
    if (!prepare(m_db, QStringLiteral("UPDATE items SET stale = 1 WHERE path = ?"), st, error)) {
        rollback();
        return false;
    }
    for (const QString &path : paths) {
        sqlite3_reset(st.stmt);
        detail::bindValue(st.stmt, 1, path);
        if (sqlite3_step(st.stmt) != SQLITE_DONE) {
            error = detail::lastError(m_db);
            rollback();
            return false;
        }
    }
    if (!commit(error)) {
        rollback();
        return false;
    }
    return true;
}

QHash<QString, SearchEntry> SearchIndex::entries(QString &error) const
{
    QHash<QString, SearchEntry> out;
    Statement st;
    if (!m_db ||
        !prepare(m_db, QStringLiteral("SELECT path, size, mtime, stale FROM items"), st, error))
        return out;
    while (sqlite3_step(st.stmt) == SQLITE_ROW)
        out.insert(detail::columnValue(st.stmt, 0).toString(),
                   {sqlite3_column_int64(st.stmt, 1), sqlite3_column_int64(st.stmt, 2),
                    sqlite3_column_int(st.stmt, 3) != 0});
    return out;
}

QStringList SearchIndex::stalePaths(QString &error) const
{
    QStringList out;
    Statement st;
    if (!m_db || !prepare(m_db, QStringLiteral("SELECT path FROM items WHERE stale <> 0 ORDER BY path"),
                          st, error))
        return out;
    while (sqlite3_step(st.stmt) == SQLITE_ROW)
        out << detail::columnValue(st.stmt, 0).toString();
    return out;
}

bool SearchIndex::row(const QString &path, SearchRow &out, QString &error) const
{
    Statement st;
    if (!m_db || !prepare(m_db, QStringLiteral("SELECT * FROM items WHERE path = ?"), st, error))
        return false;
    detail::bindValue(st.stmt, 1, path);
    if (sqlite3_step(st.stmt) != SQLITE_ROW)
        return false;
    out = SearchRow{};
    out.path = detail::columnValue(st.stmt, 0).toString();
    out.extension = detail::columnValue(st.stmt, 1).toString();
    out.size = sqlite3_column_int64(st.stmt, 2);
    out.mtime = sqlite3_column_int64(st.stmt, 3);
    out.stale = sqlite3_column_int(st.stmt, 4) != 0;
    for (int c = 0; c < m_columns.size(); ++c)
        out.values << detail::columnValue(st.stmt, kFixedCount + c);
    return true;
}

QStringList SearchIndex::queryNames() const
{
    return QStringList{QLatin1String(kPathName), QLatin1String(kExtensionName)} + m_columns;
}

SearchQueryTranslator SearchIndex::translator(const QString &resultName) const
{
    QStringList sqlColumns{QStringLiteral("path"), QStringLiteral("extension")};
    sqlColumns += m_columns;
    const QStringList names = queryNames();
    int result = 0;
    for (int i = 0; i < names.size(); ++i)
        if (names[i] == resultName)
            result = i;
    return SearchQueryTranslator(names, sqlColumns, QLatin1String(kTable), result);
}

} // namespace orlix::search

/*
 * Keeps one row per indexed path in an SQLite table named items: five fixed columns, path as key,
 * then one column without a declared type for each name given to the constructor. open checks the
 * schema version, the exact column list and the file's integrity; on damage or a differing layout
 * it deletes the file and its side files and builds it afresh once, while any other failure leaves
 * the file untouched. put reuses one prepared insert until close, markStale marks many paths in a
 * single transaction, and the readers prepare a statement on each call.
 */
#include "platform/search/searchindex.h"

#include "platform/search/sqlitehandle_p.h"

#include <QFile>

#include <sqlite3.h>

#include <cstring>

namespace orlix::search {

using detail::Statement;

namespace {

// The order must match create's CREATE TABLE and the positions that put binds and row reads;
// kFixedCount is their count.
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

// May be called on an index that is already closed: finalizing a null statement does nothing and
// the null handle is skipped.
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
        // sqlite3_exec's own message is preferred; sqlite3_free accepts the null left when there
        // is none.
        error = message ? QString::fromUtf8(message) : detail::lastError(m_db);
        sqlite3_free(message);
        return false;
    }
    return true;
}

namespace {

// Damage is what a rebuild mends; every other failure (a full disk, a file
// that cannot be opened or written, an I/O error) leaves the file as it is.
bool isDamage(int code)
{
    // Extended codes keep the primary code in the low byte: SQLITE_CORRUPT_VTAB, 267, masks to 11,
    // SQLITE_CORRUPT.
    code &= 0xFF;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// SQLite's text, with the system's reason where one lies behind it ("disk I/O error
// (No space left on device)").
QString failureText(sqlite3 *db)
{
    QString text = detail::lastError(db);
    // sqlite3_system_errno gives 0 when no system call failed, and a null handle also gives 0, so
    // then no reason is appended.
    if (const int err = db ? sqlite3_system_errno(db) : 0)
        text += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(err)));
    return text;
}

} // namespace

// Matches only when the version, the column names in order and quick_check all agree; Differs
// tells open to rebuild, Unreadable to leave the file alone.
SearchIndex::Layout SearchIndex::checkLayout(QString &error)
{
    // A statement that cannot run is damage or a failure, by its code.
    const auto unreadable = [&] {
        error = failureText(m_db);
        return isDamage(sqlite3_extended_errcode(m_db)) ? Layout::Differs : Layout::Unreadable;
    };
    Statement st;
    if (!prepare(m_db, QStringLiteral("PRAGMA user_version"), st, error) ||
        sqlite3_step(st.stmt) != SQLITE_ROW)
        return unreadable();
    // A file written under another schema version is rebuilt without its columns being looked at.
    if (sqlite3_column_int(st.stmt, 0) != kSchemaVersion)
        return Layout::Differs;
    Statement info;
    if (!prepare(m_db, QStringLiteral("PRAGMA table_info(items)"), info, error))
        return unreadable();
    QStringList names;
    int rc;
    while ((rc = sqlite3_step(info.stmt)) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info.stmt, 1)));
    if (rc != SQLITE_DONE)
        return unreadable();
    QStringList wanted;
    for (const char *c : kFixedColumns)
        wanted << QLatin1String(c);
    wanted += m_columns;
    // Names are compared in order, so a column added, removed, renamed or moved in the
    // constructor's list means Differs; with columns {"title"}, wanted is path, extension, size,
    // mtime, stale, title.
    if (names != wanted)
        return Layout::Differs;
    Statement check;
    if (!prepare(m_db, QStringLiteral("PRAGMA quick_check"), check, error) ||
        sqlite3_step(check.stmt) != SQLITE_ROW)
        return unreadable();
    // quick_check answers a single row "ok" when it finds nothing; otherwise the first row
    // describes a problem.
    return qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(check.stmt, 0)), "ok") == 0
               ? Layout::Matches
               : Layout::Differs;
}

bool SearchIndex::create(QString &error)
{
    // With path as the primary key of a WITHOUT ROWID table, rows are stored by path and put's
    // INSERT OR REPLACE overwrites a path's earlier row.
    QString sql = QStringLiteral("CREATE TABLE items (path TEXT PRIMARY KEY NOT NULL, "
                                 "extension TEXT, size INTEGER, mtime INTEGER, "
                                 "stale INTEGER NOT NULL DEFAULT 0");
    // No declared type: each value keeps the type the data file gives it.
    for (const QString &c : m_columns)
        sql += QLatin1String(", ") + quoteIdentifier(c);
    // Both statements run in the single sqlite3_exec call that exec makes.
    sql += QLatin1String(") WITHOUT ROWID; PRAGMA user_version = ") +
           QString::number(kSchemaVersion) + u';';
    return exec(sql.toUtf8().constData(), error);
}

SearchIndex::Layout SearchIndex::tryOpen(const QByteArray &name, QString &error)
{
    const auto failure = [&] {
        error = failureText(m_db);
        return m_db && isDamage(sqlite3_extended_errcode(m_db)) ? Layout::Differs
                                                                : Layout::Unreadable;
    };
    // SQLITE_OPEN_CREATE makes an empty file when none exists, which shows below as zero objects;
    // a handle may be set even when opening fails, so failure reads its code only when m_db is
    // set.
    if (sqlite3_open_v2(name.constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK)
        return failure();
    // A locked file is retried for up to 2000 ms before a statement fails as busy.
    sqlite3_busy_timeout(m_db, 2000);
    // Defensive mode turns off SQL features that can corrupt the file, such as writing to the
    // schema directly.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // A read-write open may fall back to read-only when the file's permissions forbid writing;
    // that is reported as Unreadable, so open never deletes such a file.
    if (sqlite3_db_readonly(m_db, "main") == 1) {
        error = QStringLiteral("The file cannot be written.");
        return Layout::Unreadable;
    }
    int objects = -1;
    {
        // Finished before the journal mode changes, which no open read may span.
        Statement count;
        QString ignored;
        if (!prepare(m_db, QStringLiteral("SELECT count(*) FROM sqlite_master"), count, ignored) ||
            sqlite3_step(count.stmt) != SQLITE_ROW)
            return failure();
        objects = sqlite3_column_int(count.stmt, 0);
    }
    // A brand-new or empty file skips the checks and gets its table only after the journal mode is
    // set; a file holding any object must match exactly.
    if (objects != 0) {
        const Layout layout = checkLayout(error);
        if (layout != Layout::Matches)
            return layout;
    }
    // synchronous=NORMAL: a power cut may lose the last rows written, never
    // the file's consistency, and the next walk writes them again.
    if (!exec("PRAGMA journal_mode=WAL", error) || !exec("PRAGMA synchronous=NORMAL", error) ||
        (objects == 0 && !create(error)))
        return failure();
    return Layout::Matches;
}

bool SearchIndex::open(const QString &file, QString &error)
{
    close();
    m_file = file;
    // Tells the caller afterwards whether the old index was thrown away.
    m_rebuilt = false;
    error.clear();
    const QByteArray name = QFile::encodeName(file);
    // Two attempts at most: a first Differs deletes the files and sets m_rebuilt, the second
    // builds a new file; if that too differs, the loop ends and open fails.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Layout layout = tryOpen(name, error);
        if (layout == Layout::Matches)
            return true;
        close();
        // A full disk, a file that cannot be written, an I/O error: the index
        // stays as it is, for a later run.
        if (layout == Layout::Unreadable) {
            error = QStringLiteral("The search index %1 cannot be updated: %2").arg(file, error);
            return false;
        }
        // Damaged, foreign or of another layout: start again from nothing.
        if (attempt == 0) {
            // WAL mode leaves -wal and -shm beside the file and rollback mode leaves -journal; all
            // are removed so no old log is applied to the new file.
            for (const char *suffix : {"", "-wal", "-shm", "-journal"})
                QFile::remove(file + QLatin1String(suffix));
            m_rebuilt = true;
        }
    }
    // error can still be empty here, because checkLayout sets it only when a statement fails, not
    // when the version or columns merely differ.
    if (error.isEmpty())
        error = QStringLiteral("The search index %1 could not be created.").arg(file);
    return false;
}

// IMMEDIATE takes the write lock at once, so a file busy past the timeout fails at begin rather
// than partway through the writes.
bool SearchIndex::begin(QString &error) { return exec("BEGIN IMMEDIATE", error); }
bool SearchIndex::commit(QString &error) { return exec("COMMIT", error); }
// Errors are dropped, such as when no transaction is open.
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
    // Prepared on the first put and kept until close; it holds kFixedCount plus one placeholder
    // per column, seven for two columns.
    if (!m_insert) {
        QString sql = QStringLiteral("INSERT OR REPLACE INTO items VALUES (?");
        // Starts at 1 because the literal above already holds the first placeholder.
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
    // Values past the last column are ignored and missing or invalid ones stay NULL; column c
    // binds to parameter 6 + c.
    for (int c = 0; c < m_columns.size() && c < row.values.size(); ++c)
        if (row.values[c].isValid())
            detail::bindValue(st, kFixedCount + 1 + c, row.values[c]);
    const bool ok = sqlite3_step(st) == SQLITE_DONE;
    if (!ok)
        error = detail::lastError(m_db);
    // Reset again so the statement stays inactive between calls.
    sqlite3_reset(st);
    return ok;
}

// Deleting a path that is not in the index still succeeds.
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

// All or nothing: a failing path rolls back those already marked, while paths not in the index
// match no row and are passed over without error.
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
    // A COMMIT that fails may leave the transaction open, so it is rolled back.
    if (!commit(error)) {
        rollback();
        return false;
    }
    return true;
}

// On a closed index, or a failure while stepping, the rows read so far are returned and error is
// left untouched; it is set only when preparing fails.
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

// Returns false both when the path is absent and when the index is closed, leaving error
// untouched; only a failed prepare fills error.
bool SearchIndex::row(const QString &path, SearchRow &out, QString &error) const
{
    Statement st;
    if (!m_db || !prepare(m_db, QStringLiteral("SELECT * FROM items WHERE path = ?"), st, error))
        return false;
    detail::bindValue(st.stmt, 1, path);
    if (sqlite3_step(st.stmt) != SQLITE_ROW)
        return false;
    // Reset first, because values is appended to below and would otherwise keep the caller's
    // earlier entries.
    out = SearchRow{};
    out.path = detail::columnValue(st.stmt, 0).toString();
    out.extension = detail::columnValue(st.stmt, 1).toString();
    out.size = sqlite3_column_int64(st.stmt, 2);
    out.mtime = sqlite3_column_int64(st.stmt, 3);
    out.stale = sqlite3_column_int(st.stmt, 4) != 0;
    // SELECT * yields the table's order, which checkLayout or create ensured is the fixed columns
    // followed by m_columns.
    for (int c = 0; c < m_columns.size(); ++c)
        out.values << detail::columnValue(st.stmt, kFixedCount + c);
    return true;
}

// The names a query may use: path and extension under their query names, then the extra columns;
// size, mtime and stale are not offered.
QStringList SearchIndex::queryNames() const
{
    return QStringList{QLatin1String(kPathName), QLatin1String(kExtensionName)} + m_columns;
}

SearchQueryTranslator SearchIndex::translator(const QString &resultName) const
{
    // Kept parallel to queryNames, so each query name and its SQL column share an index.
    QStringList sqlColumns{QStringLiteral("path"), QStringLiteral("extension")};
    sqlColumns += m_columns;
    const QStringList names = queryNames();
    int result = 0;
    // The last match wins and an unknown name leaves 0, the path; with columns {"title"},
    // resultName "title" gives 2.
    for (int i = 0; i < names.size(); ++i)
        if (names[i] == resultName)
            result = i;
    return SearchQueryTranslator(names, sqlColumns, QLatin1String(kTable), result);
}

} // namespace orlix::search

/*
 * Runs statements built by SearchQueryTranslator::toSql against the index file over its own
 * read-only SQLite connection. open sets limits and registers a collation and a like function that
 * fold case by Unicode's rules. It also installs an authorizer that allows only reading the items
 * table and calling like, and a progress handler that polls the stop flag. check and run share
 * prepareBound, which refuses anything but one read-only statement whose ? count equals its
 * bindings. run then steps that statement and hands each row's first two columns to the callback.
 */
#include "platform/search/searchreader.h"

#include "platform/search/searchindex.h"
#include "platform/search/sqlitehandle_p.h"

#include <QFile>

#include <cstring>
#include <string>

namespace orlix::search {

namespace {

// A text as SQLite hands it over, case-folded by Unicode's rules.
QString folded(const void *utf8, int bytes)
{
    return QString::fromUtf8(static_cast<const char *>(utf8), bytes).toCaseFolded();
}

// SQLite collation callback: both sides are folded, compared exactly, and the result is clamped to
// -1, 0 or 1.
int compareFolded(void *, int aBytes, const void *a, int bBytes, const void *b)
{
    const int order = QString::compare(folded(a, aBytes), folded(b, bBytes), Qt::CaseSensitive);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// LIKE on whole characters: % any run of them, _ exactly one. One pass that moves back only
// to just after the last %, so a pattern costs at most its length times the text's.
bool likeMatches(const std::u32string &pattern, const std::u32string &text)
{
    // Example: pattern a%c on abc. The a matches; % records starP 1 and starT 1; b fails against
    // c, so p returns to 2 and t to 2; c then matches and the pattern ends, giving true. An empty
    // pattern matches only an empty text.
    std::size_t p = 0, t = 0;
    std::size_t starP = std::u32string::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == U'%') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && (pattern[p] == U'_' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (starP != std::u32string::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'%')
        ++p;
    return p == pattern.size();
}

// like(pattern, text), which "text LIKE pattern" calls; NULL when either is NULL.
void likeFolded(sqlite3_context *context, int, sqlite3_value **args)
{
    const unsigned char *pattern = sqlite3_value_text(args[0]);
    const int patternBytes = sqlite3_value_bytes(args[0]);
    const unsigned char *text = sqlite3_value_text(args[1]);
    const int textBytes = sqlite3_value_bytes(args[1]);
    // Setting no result makes the call return NULL.
    if (!pattern || !text)
        return;
    sqlite3 *db = sqlite3_context_db_handle(context);
    // The pattern's byte length is checked against the connection's limit, set to 1024 in open,
    // before any folding work.
    if (patternBytes > sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
        sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    // Both sides are folded and widened to UTF-32, so % and _ step over whole code points rather
    // than UTF-16 halves.
    const std::u32string p = folded(pattern, patternBytes).toStdU32String();
    const std::u32string t = folded(text, textBytes).toStdU32String();
    sqlite3_result_int(context, likeMatches(p, t) ? 1 : 0);
}

// Reading the items table and calling LIKE: nothing else may happen.
int authorize(void *, int action, const char *a, const char *b, const char *, const char *)
{
    // For SQLITE_READ, a is the table name; for SQLITE_FUNCTION, b is the function name. A denied
    // action makes prepare fail, which prepareBound reports as an error.
    switch (action) {
    case SQLITE_SELECT:
        return SQLITE_OK;
    case SQLITE_READ:
        return a && std::strcmp(a, kTable) == 0 ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_FUNCTION:
        return b && sqlite3_stricmp(b, "like") == 0 ? SQLITE_OK : SQLITE_DENY;
    default:
        return SQLITE_DENY;
    }
}

} // namespace

SearchReader::SearchReader() = default;
SearchReader::~SearchReader() { close(); }

void SearchReader::close()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

int SearchReader::progress(void *self)
{
    // A nonzero return makes SQLite interrupt the running statement, and sqlite3_step then returns
    // SQLITE_INTERRUPT.
    return static_cast<SearchReader *>(self)->m_stop.load() ? 1 : 0;
}

bool SearchReader::open(const QString &indexFile, QString &error)
{
    // Any earlier connection is closed and the stop flag is cleared, so a stop from an earlier use
    // does not cut this one short.
    close();
    m_stop.store(false);
    const QByteArray name = QFile::encodeName(indexFile);
    if (sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open can still hand back a handle, so the message is read from it before close
        // frees it.
        error = detail::lastError(m_db);
        close();
        return false;
    }
    // Waits up to two seconds on a lock held by another connection before failing as busy.
    sqlite3_busy_timeout(m_db, 2000);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_limit(m_db, SQLITE_LIMIT_SQL_LENGTH, 256 * 1024);
    sqlite3_limit(m_db, SQLITE_LIMIT_EXPR_DEPTH, 1000);
    // Allows 512 variables, above the at most one ? per leaf condition that a parsed query binds.
    sqlite3_limit(m_db, SQLITE_LIMIT_VARIABLE_NUMBER, 2 * kMaxConditions);
    sqlite3_limit(m_db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 1024);
    sqlite3_limit(m_db, SQLITE_LIMIT_COMPOUND_SELECT, 1);
    sqlite3_limit(m_db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(m_db, SQLITE_LIMIT_FUNCTION_ARG, 3);
    // The collation and like must both be registered before any statement is prepared; if either
    // fails, the connection is closed.
    if (sqlite3_create_collation_v2(m_db, kFoldCollation, SQLITE_UTF8, nullptr, compareFolded,
                                    nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(m_db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   likeFolded, nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = detail::lastError(m_db);
        close();
        return false;
    }
    sqlite3_set_authorizer(m_db, authorize, nullptr);
    // Progress is polled every 1000 virtual machine steps, with this object as the handler's
    // argument.
    sqlite3_progress_handler(m_db, 1000, progress, this);
    return true;
}

namespace {

bool prepareBound(sqlite3 *db, const SqlStatement &statement, detail::Statement &st,
                  QString &error)
{
    if (!db) {
        error = QStringLiteral("The search index is not open.");
        return false;
    }
    const QByteArray utf8 = statement.sql.toUtf8();
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &st.stmt, &tail) != SQLITE_OK) {
        error = detail::lastError(db);
        return false;
    }
    // Empty SQL leaves stmt null and text after the first statement leaves tail non-empty; both
    // are refused, as is a ? count that differs from the bindings or a statement that would write.
    if (!st.stmt || (tail && *tail) ||
        sqlite3_bind_parameter_count(st.stmt) != statement.bindings.size() ||
        !sqlite3_stmt_readonly(st.stmt)) {
        error = QStringLiteral("The statement is not one read-only query with every value bound.");
        return false;
    }
    // Parameters are numbered from 1, so binding i goes to parameter i + 1.
    for (int i = 0; i < statement.bindings.size(); ++i)
        if (detail::bindValue(st.stmt, i + 1, statement.bindings[i]) != SQLITE_OK) {
            error = detail::lastError(db);
            return false;
        }
    return true;
}

} // namespace

bool SearchReader::check(const SqlStatement &statement, QString &error)
{
    // Prepares and binds only, so a query can be validated, authorizer included, without reading
    // any row.
    detail::Statement st;
    return prepareBound(m_db, statement, st, error);
}

SearchReader::Outcome
SearchReader::run(const SqlStatement &statement,
                  const std::function<void(const QString &, const QString &)> &row, QString &error)
{
    detail::Statement st;
    if (!prepareBound(m_db, statement, st, error))
        return Outcome::Failed;
    for (;;) {
        // The flag is also checked before each step, so a stop set while the callback runs ends
        // the loop before the next row.
        if (m_stop.load())
            return Outcome::Interrupted;
        const int rc = sqlite3_step(st.stmt);
        if (rc == SQLITE_DONE)
            return Outcome::Done;
        if (rc == SQLITE_INTERRUPT)
            return Outcome::Interrupted;
        if (rc != SQLITE_ROW) {
            error = detail::lastError(m_db);
            return Outcome::Failed;
        }
        // Column 0 is the path and column 1 the result column, the order in which toSql selects
        // them.
        row(detail::columnValue(st.stmt, 0).toString(), detail::columnValue(st.stmt, 1).toString());
    }
}

} // namespace orlix::search
